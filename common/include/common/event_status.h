// The event a recording is in: the eventStatus word of ROADCTL_INFO and of
// ROADREC_INFO, and the kind of an event start.
#pragma once

#include <cstdint>

enum EVENT_STATUS : int32_t {
  EVENT_STATUS_NONE = 0,
  EVENT_STATUS_GSENSOR = 1,
  EVENT_STATUS_MOTION = 2,
  EVENT_STATUS_MANUAL = 3,
};
