// A camera clip: a YUV4MPEG2 file of 4:2:0 pictures, read a frame at a time.
//
// The header is parsed strictly: the signature, a width and a height of 1 to
// 4096, and a chroma tag that means 4:2:0 ("C420jpeg", "C420mpeg2",
// "C420paldv" or none); other tags are skipped. Every frame starts with a
// "FRAME" line; a truncated last frame is left out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pvxcap {

class Y4mClip {
 public:
  Y4mClip() = default;
  ~Y4mClip();
  Y4mClip(const Y4mClip&) = delete;
  Y4mClip& operator=(const Y4mClip&) = delete;

  // Opens and indexes the clip at a board path. false with *error set.
  bool Open(const std::string& path, std::string* error);
  void Close();
  bool is_open() const { return fd_ >= 0; }

  int width() const { return width_; }
  int height() const { return height_; }
  size_t frames() const { return offsets_.size(); }
  // Bytes of one picture: Y, then U and V of (w + 1) / 2 x (h + 1) / 2.
  size_t frame_bytes() const { return frame_bytes_; }

  // Picture i (0-based) into out. false on a read failure.
  bool ReadFrame(size_t i, std::vector<uint8_t>* out) const;

 private:
  int fd_ = -1;
  int width_ = 0;
  int height_ = 0;
  size_t frame_bytes_ = 0;
  std::vector<int64_t> offsets_;  // of each picture's data
};

}  // namespace pvxcap
