// Every record that crosses a process boundary.
#pragma once

#include "common/records_net.h"
#include "common/records_player.h"
#include "common/records_roadctl.h"
#include "common/records_roadrec.h"
#include "common/records_userdata.h"
#include "common/wire_tm.h"
