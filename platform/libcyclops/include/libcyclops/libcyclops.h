/* The speed-camera engine as the controller calls it: initialised with a
 * database file, asked once per fix for the camera ahead, released. This
 * stand-in answers from the project's camera library (libcamwarn) on a
 * camera database as `camdb make` writes it.
 *
 * Usable from C and C++; every record is packed, little-endian. */
#ifndef LIBCYCLOPS_LIBCYCLOPS_H
#define LIBCYCLOPS_LIBCYCLOPS_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

/* One fix. 20 bytes; all zero without a fix. */
typedef struct CyclopsQuery {
  uint8_t valid;    /* 1 with a fix */
  double longitude; /* degrees, negative west */
  double latitude;  /* degrees, negative south */
  uint16_t course;  /* whole degrees */
  uint8_t speed;    /* whole knots, low 8 bits */
} CyclopsQuery;

/* The answer to one fix. 94 bytes; the fields after distance are unused. */
typedef struct CyclopsResult {
  int32_t numCams;  /* cameras found; 0 none */
  int32_t camType;  /* 0-6; 7 or more is no camera */
  uint8_t limit;    /* speed limit of the camera */
  int32_t distance; /* metres */
  uint8_t reserved[81];
} CyclopsResult;

/* What the database says of itself. 12 bytes. */
typedef struct CyclopsDbInfo {
  char country[2]; /* two-letter country code, zeros for none */
  char code[2];    /* two further code characters */
  int32_t speedUnit;
  int32_t version;
} CyclopsDbInfo;

#pragma pack(pop)

/* Camera types of CyclopsResult.camType. */
#define CYCLOPS_SPOT_CHECK_FIXED 0
#define CYCLOPS_SPOT_CHECK_TEMPORARY 1
#define CYCLOPS_MOBILE 2
#define CYCLOPS_AVERAGE 3
#define CYCLOPS_SPOT_CHECK_REDLIGHT 4
#define CYCLOPS_SPOT_CHECK_VARIABLE 5
#define CYCLOPS_SPOT_CHECK_REDLIGHT_FIXED 6

/* Loads the database at the board path; workdir is accepted and unused.
 * 0 and info filled, or the camera library's code. */
int cyclops_init(const char* path, const char* workdir, CyclopsDbInfo* info);

/* The camera ahead of one fix into result (zeroed first). 0, or -1 with
 * nothing loaded. */
int cyclops_speedcam_check(const CyclopsQuery* query, CyclopsResult* result);

/* Frees the database: 0, or the camera library's code when nothing was
 * loaded. */
int cyclops_release(void);

#ifdef __cplusplus
}
#endif

#endif /* LIBCYCLOPS_LIBCYCLOPS_H */
