// Path text helpers of the board layer (public in board/board_path.h).
#pragma once

#include "board/board_path.h"
