/* The public header compiles as C, with the same layouts. */
#include <stddef.h>

#include "camwarn/camwarn.h"

_Static_assert(sizeof(CamPointEntry) == 18, "point entry");
_Static_assert(sizeof(CameraEntry) == 56, "camera entry");
_Static_assert(sizeof(CamQuery) == 20, "query");
_Static_assert(sizeof(CamAlert) == 7, "alert");
_Static_assert(offsetof(SfDrivDb, cameras) == 17, "database");

size_t camwarn_c_sizes(void) { return sizeof(SfDrivDb) + sizeof(crc32_tab); }
