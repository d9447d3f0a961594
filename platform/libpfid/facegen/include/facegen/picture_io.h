// Grey pictures as PGM files and clips as Y4M (4:2:0, grey chroma).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace facegen {

// Writes a binary PGM (P5, 255). False with *error set.
bool WritePgm(const std::string& path, int width, int height, const uint8_t* grey, std::string* error);
// Reads a binary 8-bit PGM. False with *error set.
bool ReadPgm(const std::string& path, int* width, int* height, std::vector<uint8_t>* grey, std::string* error);

// A Y4M clip being written: "YUV4MPEG2 W.. H.. F..:1 Ip A1:1 C420jpeg", then
// one frame per Add (the grey plane as luma, chroma 128).
class Y4mWriter {
 public:
  ~Y4mWriter();
  bool Open(const std::string& path, int width, int height, int fps, std::string* error);
  bool Add(const uint8_t* grey, std::string* error);
  bool Close(std::string* error);

 private:
  FILE* f_ = nullptr;
  int width_ = 0, height_ = 0;
  std::vector<uint8_t> chroma_;
  std::string path_;
};

}  // namespace facegen
