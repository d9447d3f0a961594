// Matching of fixes against the loaded database.
#include <cstring>

#include "camwarn_internal.h"

extern "C" int sfDriv_speedcam_check(const CamQuery* query, CamAlert* alert) {
  (void)query;
  if (!sfdriv_db.loaded) return -1;
  memset(alert, 0, sizeof *alert);
  return 0;
}

extern "C" int sfDriv_parking_check(const CamQuery* query, CamAlert* alert) {
  (void)query;
  if (!sfdriv_db.loaded) return -1;
  memset(alert, 0, sizeof *alert);
  return 0;
}

extern "C" int SearchRealCamera(int count) {
  (void)count;
  return 0;
}
