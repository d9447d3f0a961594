// The simulated display's video layers, shared by the programs that show
// pictures (player, display sink) and the simulator that composes the panel.
//
// Under a board root layer N (0-15) is the file "/sim/display/layerN": a
// 64-byte header, then height rows of stride bytes of XRGB8888 pixels (one
// little-endian word 0xXXRRGGBB each). A writer maps the file and changes it
// under a sequence lock: the sequence word is odd while it writes. A reader
// copies the layer and retries when the word was odd or changed meanwhile.
// On the board there are no layer files: a writer opens nothing.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

constexpr uint32_t kBoardLayerMagic = 0x4c595644;  // "DVYL" in the file
constexpr uint32_t kBoardLayerVersion = 1;
constexpr uint32_t kBoardLayerXrgb8888 = 1;
constexpr int kBoardLayerCount = 16;
constexpr int kBoardLayerMaxSide = 4096;
// The panel without a frame-buffer description.
constexpr int kBoardPanelWidth = 800;
constexpr int kBoardPanelHeight = 480;

struct BoardLayerHeader {
  uint32_t magic;
  uint32_t version;
  uint32_t width;
  uint32_t height;
  uint32_t stride;   // bytes per row
  uint32_t format;   // kBoardLayerXrgb8888
  int32_t win_x;     // where the picture is shown on the panel, scaled
  int32_t win_y;
  int32_t win_w;
  int32_t win_h;
  int32_t zorder;    // higher lies above
  uint32_t enable;   // 1 shown
  uint32_t rotation; // degrees, kept for the board's panel (not applied)
  uint32_t frames;   // pictures written
  uint32_t seq;      // odd while a writer changes the layer
  uint32_t reserved;
};
static_assert(sizeof(BoardLayerHeader) == 64, "layer header layout");

// Board path of layer n.
std::string BoardLayerPath(int n);

// The panel's size: from the simulator's frame-buffer description
// "/sim/fb0" ("800 480 32") of a host root ("" for the process's own board
// root) when there is one, else 800 x 480.
void BoardPanelSize(const std::string& root, int* width, int* height);

// One layer kept mapped by its writer.
class BoardLayerWriter {
 public:
  BoardLayerWriter() = default;
  ~BoardLayerWriter();
  BoardLayerWriter(const BoardLayerWriter&) = delete;
  BoardLayerWriter& operator=(const BoardLayerWriter&) = delete;

  // Maps layer n for pictures of width x height; a file of another size or
  // magic is laid out anew (zero pixels, disabled). 1; 0 on the board (no
  // layers, every call after it does nothing); -1 on failure (logged).
  int Open(int n, int width, int height);
  void Close();
  bool IsOpen() const { return header_ != nullptr; }

  // A picture: rows of width pixels, stride bytes apart. The frame counter
  // moves; window, order and enable stay. 1, or 0 when not open.
  int Write(const uint32_t* pixels, size_t stride);
  // The placement on the panel.
  int SetWindow(int x, int y, int w, int h, int zorder, bool enable, int rotation);
  int SetEnable(bool enable);

  // Between Begin and End the layer reads as being written (tests of the
  // lock); pixels() is the mapped picture.
  void Begin();
  void End(bool picture);
  uint32_t* pixels();

 private:
  BoardLayerHeader* header_ = nullptr;
  void* map_ = nullptr;
  size_t map_size_ = 0;
};

// A copy of a layer as one consistent picture.
struct BoardLayer {
  BoardLayerHeader header = {};
  std::vector<uint32_t> pixels;  // width x height, rows without padding
};

// Reads layer n of a host root ("" for the process's own board root). 1; 0
// when there is no such layer file or it is not a layer; -1 when no
// consistent copy was had within the tries.
int BoardReadLayer(const std::string& root, int n, BoardLayer* layer, int tries = 1000);
