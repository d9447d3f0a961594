/*
 * Holds the process-wide state records and hands out pointers or references to them, so callers
 * share the same objects and see each other's changes. The getters don't lock: a caller that
 * touches the record information has to take its mutex itself. An expired timer is turned into a
 * UI message that carries the timer's id, which leaves the work to the receiver of that message.
 */
#include "roadctl/app_state.h"

#include "common/process.h"
#include "libcomponent/libcomponent.h"
#include "roadctl/app.h"
#include "roadctl/posts/app_msg_ids.h"

namespace {

ROADCTL_INFO g_info;
ROADREC_INFO g_record;
StreamInfo g_stream;
std::mutex g_record_lock;
AppPrivateState g_private;

}  // namespace

ROADCTL_INFO* GetBlackBoxAppInfo() { return &g_info; }

ROADREC_INFO* AppGetRecordInfo() { return &g_record; }

std::mutex& AppRecordInfoMutex() { return g_record_lock; }

StreamInfo* AppGetStreamInfo() { return &g_stream; }

AppPrivateState& AppGetPrivateState() { return g_private; }

int AppTimerCallback(int timerId) {
  SystemMessageSend(APP_MSG_TYPE_UI, APP_MSG_ID_UI_TIMER, timerId, 0, nullptr);
  return 1;
}
