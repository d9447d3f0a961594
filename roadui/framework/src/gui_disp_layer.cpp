// The display driver "/dev/disp": opened at start-up, closed at shut-down,
// and its layer configuration requests.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/board_file.h"
#include "gui_display_state.h"
#include "roadui/gui_display.h"

namespace {

constexpr unsigned long kDispLayerSetConfig = 0x47;
constexpr unsigned long kDispLayerGetConfig = 0x48;

// The driver's argument block: screen 0, the configuration, one layer.
int LayerRequest(int fd, unsigned long request, disp_layer_config* config) {
  unsigned long args[4] = {0, reinterpret_cast<unsigned long>(config), 1, 0};
  return ioctl(fd, request, args);
}

}  // namespace

int GuiDispLayerInit() {
  GuiDisplayState& d = GuiDisplay();
  if (d.dispFd >= 0) return d.dispFd;
  d.dispFd = BoardOpen("/dev/disp", O_RDWR | O_CLOEXEC);  // the player started later inherits none
  if (d.dispFd < 0) fprintf(stderr, "Can't open /dev/disp(%s)\n", strerror(errno));
  return d.dispFd;
}

void GuiDispLayerDeInit() {
  GuiDisplayState& d = GuiDisplay();
  if (d.dispFd >= 0) close(d.dispFd);
  d.dispFd = -1;
}

int __GuiDispLayerGetConfig(int fd, disp_layer_config* config) { return LayerRequest(fd, kDispLayerGetConfig, config); }

int __GuiDispLayerSetConfig(int fd, disp_layer_config* config) { return LayerRequest(fd, kDispLayerSetConfig, config); }
