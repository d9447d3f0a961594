// The GUI message ids (requests and user events, one number space) and their
// names for log lines.
#pragma once

#include <cstdint>

enum GUI_MSG_ID : int32_t {
#define BB_GUI_MSG(name, value) name = value,
#include "roadui/gui_msg_id_list.h"
#undef BB_GUI_MSG
};

// The name of an id ("GUI_MSG_ID_UI_ENTER_SETTING" for 311), or
// "GUI_MSG_ID_UNKNOWN" for a number without a name.
const char* GuiMsgIdName(int32_t id);
bool GuiMsgIdKnown(int32_t id);
