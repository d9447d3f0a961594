/* Speed-camera database library: loads a camera database file, indexes it on
 * a grid over the covered area and finds the cameras and parking zones ahead
 * of the vehicle. One database and one vehicle per process; not thread-safe.
 *
 * Usable from C and C++. Every structure here is packed, as the callers lay
 * them out. */
#ifndef CAMWARN_CAMWARN_H
#define CAMWARN_CAMWARN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define CAMWARN_API __attribute__((visibility("default")))
#else
#define CAMWARN_API
#endif

/* Results of sfDriv_init. */
#define CAMWARN_LOADED 0
#define CAMWARN_ALREADY_LOADED 252
#define CAMWARN_NO_TABLES 253  /* the tables cannot be allocated */
#define CAMWARN_BAD_FILE 254   /* length, CRC, magic or counts wrong */
#define CAMWARN_NO_FILE 255    /* cannot be examined, opened, read, or buffered */

/* Result of sfDriv_release when nothing is loaded. */
#define CAMWARN_NOT_LOADED 255

#pragma pack(push, 1)

/* One point in memory: degrees north and east, heading 0-359. 18 bytes. */
typedef struct CamPointEntry {
  double lat;
  double lon;
  uint16_t heading;
} CamPointEntry;

/* One camera in memory: kind letter (T, S, A, B raise alerts), the value
 * reported with the alert, and its points P1 (the camera), P2 and P3 (the
 * approach, P3 farthest). 56 bytes. */
typedef struct CameraEntry {
  uint8_t kind;
  uint8_t value;
  CamPointEntry p[3];
} CameraEntry;

/* The database in memory. The tables are sorted by latitude band and, within
 * a band, by longitude (warning points likewise; parking points stay in file
 * order). A table of count 0 has a null pointer. */
typedef struct SfDrivDb {
  uint8_t loaded;
  uint32_t version;
  uint32_t n_cameras;
  uint32_t n_warnings;
  uint32_t n_parking;
  CameraEntry* cameras;
  CamPointEntry* warnings;
  CamPointEntry* parking;
} SfDrivDb;

/* One GPS fix. 20 bytes. */
typedef struct CamQuery {
  uint8_t valid;    /* camera check: any non-zero value; parking check: exactly 1 */
  double lon;       /* degrees east */
  double lat;       /* degrees north */
  uint16_t heading; /* whole degrees, 0-359 */
  uint8_t speed;    /* km/h */
} CamQuery;

/* The answer to one fix. 7 bytes. */
typedef struct CamAlert {
  uint32_t code;     /* CAMWARN_ALERT_* */
  uint8_t value;     /* the camera's value for codes 1-4, else 0 */
  uint16_t distance; /* metres, saturated at 65535 */
} CamAlert;

#pragma pack(pop)

/* Alert codes. */
#define CAMWARN_ALERT_NONE 0
#define CAMWARN_ALERT_T 1
#define CAMWARN_ALERT_S 2
#define CAMWARN_ALERT_A 3
#define CAMWARN_ALERT_B 4
#define CAMWARN_ALERT_WARNING 5
#define CAMWARN_ALERT_PARKING 6
#define CAMWARN_ALERT_PASSED 7
#define CAMWARN_ALERT_GIVEN_UP 8

/* The loaded database (all zero while nothing is loaded). */
CAMWARN_API extern SfDrivDb sfdriv_db;

/* The table of the standard reflected CRC-32 (polynomial 0xEDB88320). */
CAMWARN_API extern const uint32_t crc32_tab[256];

/* Loads the database file at a board path. info, when not NULL, receives
 * {version, cameras, warning points, parking points} of the database in
 * memory on CAMWARN_LOADED and CAMWARN_ALREADY_LOADED. */
CAMWARN_API int sfDriv_init(const char* path, uint32_t* info);

/* Frees the database: 0, or CAMWARN_NOT_LOADED. */
CAMWARN_API int sfDriv_release(void);

/* The CRC-32 of IEEE 802.3 over length bytes. */
CAMWARN_API uint32_t host_crc32(uint32_t length, const uint8_t* data);

/* Follows the cameras and warning points ahead for one fix. -1 while nothing
 * is loaded (alert untouched), else 0 with the alert written. */
CAMWARN_API int sfDriv_speedcam_check(const CamQuery* query, CamAlert* alert);

/* Tells whether the vehicle stands in a parking zone. -1 while nothing is
 * loaded (alert untouched), else 0 with the alert written. */
CAMWARN_API int sfDriv_parking_check(const CamQuery* query, CamAlert* alert);

/* Picks one of count candidates of the last search: its index (0-based). */
CAMWARN_API int SearchRealCamera(int count);

#ifdef __cplusplus
}
#endif

#endif /* CAMWARN_CAMWARN_H */
