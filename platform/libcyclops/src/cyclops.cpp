// The camera engine on the project's camera library: the query's knots to
// km/h, the library's alert codes to camera types, and the database's own
// header for the country code.
#include "libcyclops/libcyclops.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "camwarn/camwarn.h"
#include "common/record_layout.h"

BB_SIZE(CyclopsQuery, 20);
BB_AT(CyclopsQuery, longitude, 1);
BB_AT(CyclopsQuery, latitude, 9);
BB_AT(CyclopsQuery, course, 17);
BB_AT(CyclopsQuery, speed, 19);
BB_SIZE(CyclopsResult, 94);
BB_AT(CyclopsResult, camType, 4);
BB_AT(CyclopsResult, limit, 8);
BB_AT(CyclopsResult, distance, 9);
BB_SIZE(CyclopsDbInfo, 12);
BB_AT(CyclopsDbInfo, code, 2);
BB_AT(CyclopsDbInfo, speedUnit, 4);
BB_AT(CyclopsDbInfo, version, 8);
static_assert(sizeof(CamQuery) == sizeof(CyclopsQuery), "the two queries share one layout");

namespace {

constexpr long kCodeOffset = 20;  // country (2) and code (2) in the header
constexpr double kKmhPerKnot = 1.852;

// Bytes 20-23 of the file; zeros when they cannot be read.
void ReadCodes(const char* path, CyclopsDbInfo* info) {
  const std::string file = BoardPath(path);
  FILE* fp = fopen(file.c_str(), "rb");
  if (!fp) return;
  char codes[4] = {0, 0, 0, 0};
  if (fseek(fp, kCodeOffset, SEEK_SET) == 0 && fread(codes, 1, sizeof(codes), fp) == sizeof(codes)) {
    memcpy(info->country, codes, 2);
    memcpy(info->code, codes + 2, 2);
  }
  fclose(fp);
}

uint8_t KnotsToKmh(uint8_t knots) {
  const double kmh = knots * kKmhPerKnot;
  return kmh >= 255.0 ? 255 : static_cast<uint8_t>(kmh);
}

// The camera type of an alert code, or -1 for no camera.
int TypeOf(uint32_t code) {
  switch (code) {
    case CAMWARN_ALERT_T: return CYCLOPS_SPOT_CHECK_FIXED;
    case CAMWARN_ALERT_S: return CYCLOPS_SPOT_CHECK_REDLIGHT_FIXED;
    case CAMWARN_ALERT_A:
    case CAMWARN_ALERT_B: return CYCLOPS_AVERAGE;
    case CAMWARN_ALERT_WARNING: return CYCLOPS_SPOT_CHECK_TEMPORARY;
    default: return -1;
  }
}

}  // namespace

extern "C" int cyclops_init(const char* path, const char* workdir, CyclopsDbInfo* info) {
  (void)workdir;
  uint32_t loaded[4] = {0, 0, 0, 0};
  const int rc = sfDriv_init(path, loaded);
  if (rc != CAMWARN_LOADED && rc != CAMWARN_ALREADY_LOADED) return rc;
  if (info) {
    memset(info, 0, sizeof(*info));
    ReadCodes(path, info);
    info->speedUnit = 0;
    info->version = static_cast<int32_t>(loaded[0]);
  }
  return 0;
}

extern "C" int cyclops_speedcam_check(const CyclopsQuery* query, CyclopsResult* result) {
  if (result) memset(result, 0, sizeof(*result));
  if (!query || !result) return -1;
  CamQuery q;
  q.valid = query->valid;
  q.lon = query->longitude;
  q.lat = query->latitude;
  q.heading = static_cast<uint16_t>(query->course % 360);
  q.speed = KnotsToKmh(query->speed);
  CamAlert alert;
  memset(&alert, 0, sizeof(alert));
  if (sfDriv_speedcam_check(&q, &alert) != 0) return -1;
  const int type = TypeOf(alert.code);
  if (type < 0) return 0;
  result->numCams = 1;
  result->camType = type;
  result->limit = alert.value;
  result->distance = alert.distance;
  return 0;
}

extern "C" int cyclops_release(void) { return sfDriv_release(); }
