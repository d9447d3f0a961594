// The posts to the state machine (private type 100).
#include "roadctl/posts/app_posts.h"

#include <cstring>

#include "common/process.h"
#include "common/records_net.h"
#include "libcomponent/libcomponent.h"
#include "roadctl/posts/app_log_module.h"
#include "roadctl/posts/post_records.h"

namespace {

// A post whose payload is a zeroed block of block_size bytes that starts with
// length bytes of data; param2 is length.
int PostCopy(const char* fn, int32_t type, int32_t id, const void* data, size_t length, size_t block_size) {
  // Both outcomes of the send leave the block out of this function's hands, so nothing here frees
  // it after SystemMessageSend.
  void* payload = bbMemAlloc(block_size);
  // Running out of memory gives 0, the same result as a failed post; only the log tells the two
  // apart.
  if (!payload) {
    AppLogModule().Print(-1, "%s: no memory for the %zu-byte payload of %d\n", fn, block_size, id);
    return 0;
  }
  // Zeroing first supplies the terminating NUL for names: "a.mp4" has length 5 in a block of 6, so
  // the sixth byte stays 0 while param2 says 5.
  memset(payload, 0, block_size);
  if (length) memcpy(payload, data, length);
  // A post that fails frees the payload itself.
  return SystemMessageSend(type, id, 0, static_cast<int32_t>(length), payload) > 0 ? 1 : 0;
}

// A file name with its NUL, or a bare post without a name.
int PostName(const char* fn, int32_t id, const char* name) {
  // A null name and an empty one differ: null posts no payload, while "" posts a one-byte block
  // holding just the NUL, with param2 0.
  if (!name) return SystemMessageSend(APP_MSG_TYPE_UI, id, 0, 0, nullptr) > 0 ? 1 : 0;
  size_t length = strlen(name);
  return PostCopy(fn, APP_MSG_TYPE_UI, id, name, length, length + 1);
}

}  // namespace

int AppUiCommand(int32_t id) {
  AppLogModule().Print(3, "APP_MSG_TYPE_UI - %d\n", id);
  // Hands back the raw result of SystemMessageSend, where the posts that carry a payload reduce it
  // to 1 or 0.
  return SystemMessageSend(APP_MSG_TYPE_UI, id, 0, 0, nullptr);
}

int AppUiParamCommand(int32_t id, int32_t p) {
  AppLogModule().Print(3, "APP_MSG_TYPE_UI param - %d, %d\n", id, p);
  return SystemMessageSend(APP_MSG_TYPE_UI, id, p, 0, nullptr);
}

int AppUi2ParamCommand(int32_t id, int32_t p1, int32_t p2) {
  AppLogModule().Print(3, "APP_MSG_TYPE_UI param - %d, %d, %d\n", id, p1, p2);
  return SystemMessageSend(APP_MSG_TYPE_UI, id, p1, p2, nullptr);
}

int AppUiSDStatusCommand(int32_t id, const SDCARD_MASSAGE& status) {
  AppLogModule().Print(3, "APP_MSG_TYPE_UI sd status - %d, sd1:%x, sd2:%x\n", id, static_cast<unsigned>(status.sd1Status),
           static_cast<unsigned>(status.sd2Status));
  // The record is copied into the block before the send, so the caller's own may go away once this
  // returns.
  return PostCopy("AppUiSDStatusCommand", APP_MSG_TYPE_UI, id, &status, sizeof(status), sizeof(status));
}

int AppUiGpsRMCCommand(int32_t id, const GPS_GPRMC& fix) {
  AppLogModule().Print(3, "APP_MSG_TYPE_UI GPS RMC - %d\n", id);
  return PostCopy("AppUiGpsRMCCommand", APP_MSG_TYPE_UI, id, &fix, sizeof(fix), sizeof(fix));
}

int AppUiSpeedCamCommand(int32_t id, const SPEEDCAM_INFO& camera) {
  AppLogModule().Print(3, "APP_MSG_TYPE_UI gps - %d\n", id);
  return PostCopy("AppUiSpeedCamCommand", APP_MSG_TYPE_UI, id, &camera, sizeof(camera), sizeof(camera));
}

int AppUiRecDoneCommand(int32_t id, const char* name) {
  // The null is replaced for the log only, since printing null with %s is undefined; PostName
  // still receives the null.
  AppLogModule().Print(3, "APP_MSG_TYPE_UI RecDone:%d, filename:%s\n", id, name ? name : "");
  return PostName("AppUiRecDoneCommand", id, name);
}

int AppUiFirmUpCommand(int32_t id, const char* name) {
  AppLogModule().Print(3, "APP_MSG_TYPE_UI Firm Up:%d, filename:%s\n", id, name ? name : "");
  return PostName("AppUiFirmUpCommand", id, name);
}

int AppUiNetConfigCommand(int32_t id, const NETDEVICE_CONFIG* config) {
  AppLogModule().Print(3, "APP_MSG_TYPE_UI Net Config:%d\n", id);
  if (!config) return SystemMessageSend(APP_MSG_TYPE_UI, id, 0, 0, nullptr) > 0 ? 1 : 0;
  // The block is one zero byte longer than the record, but param2 carries the record's size
  // without it.
  return PostCopy("AppUiNetConfigCommand", APP_MSG_TYPE_UI, id, config, sizeof(*config), sizeof(*config) + 1);
}
