// PFID face-analysis kit: faces, eye regions, eye openness and gaze on the
// grey (luma) plane of a camera frame.
//
// Use: fill a pfid_config (width, height, the dictionaries, detect mode and
// minimum face width), ask PFID2800001 for the work size, allocate that much,
// put it in `work` and call PFID2800002. Then, per frame: PFID2800006 (faces),
// and when it found one PFID2800007 (eye regions) and PFID2800030 (openness
// and gaze) on the same image.
//
// The kit keeps one process-wide context: the parsed dictionaries and the
// largest face of the last detection. Each PFID2800002 replaces it (a failed
// one leaves none); there is no release call, and a new initialisation frees
// what the old one held. The image is read in place during a call and never
// kept. The work buffer is the kit's scratch memory during a call (the
// half-size copy and the eye crops), so a frame allocates none of its own.
// Calls are serialised inside the kit.
//
// Coordinates are pixels of the full-size image, x to the right, y down.
// Yaw is negative when the driver looks to his left (the image's right, for a
// camera facing him), pitch negative when he looks up. Results: 0 success,
// a negative PFID_ERR_ code otherwise.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  PFID_OK = 0,
  PFID_ERR_ARG = -1,       // a null pointer or a value out of range
  PFID_ERR_NOT_INIT = -2,  // no successful PFID2800002
  PFID_ERR_DICT = -3,      // a dictionary is missing or cannot be parsed
  PFID_ERR_IMAGE = -4,     // the image record does not fit the configuration
  PFID_ERR_NO_FACE = -5,   // parts or gaze without a face from the last detection
  PFID_ERR_INTERNAL = -6,  // the image library failed
};

// Dictionary kinds.
enum {
  PFID_DICT_FACE = 1,       // face cascade (Haar, OpenCV's new cascade format)
  PFID_DICT_EYE = 2,        // eye cascade
  PFID_DICT_FACE_ALT = 3,   // second face cascade (LBP), tried when the first finds nothing
  PFID_DICT_GAZE = 5,       // gaze parameters (YAML, see below)
};

// Image tag: an 8-bit grey plane, rows packed (stride = width).
#define PFID_IMAGE_GREY 0x10000u

// Detect mode 1 searches faces on a half-size copy (faster); any other value
// at full size.
#define PFID_DETECT_HALF 1u

// Face and eye search steps, in tenths: 11 makes each window 1.1 times the
// one before. The second search runs when the first finds nothing: for faces
// the second face cascade, for eyes a search over the face's whole upper
// half on that side. 0 takes the default; others are brought into 11 to 30.
typedef struct pfid_search {
  uint32_t scale_x10;      // the first search (11 when 0)
  uint32_t alt_scale_x10;  // the second search (13 when 0)
} pfid_search;

// One dictionary: its bytes as read from its file, owned by the caller. A
// null or empty entry counts as missing.
typedef struct pfid_dict {
  const void* data;
  uint32_t size;
  uint32_t kind;
} pfid_dict;

// The configuration, laid out as on the 32-bit board (124 bytes there).
typedef struct pfid_config {
  uint32_t width;           //  0: the largest image width
  uint32_t height;          //  4: the largest image height
  void* work;               //  8: the work buffer (PFID2800001's size)
  uint32_t dict_count;      // 12: entries in dicts
  pfid_dict* dicts;         // 16
  uint32_t rotation;        // 20: 0, upright faces (the only kind searched)
  uint32_t detect_mode;     // 24: PFID_DETECT_HALF or full size
  uint32_t min_face_width;  // 28: smallest face searched, pixels (0: the cascade's window)
  uint32_t max_faces;       // 32: boxes given in the face result, 1 to PFID_MAX_FACES (0: all)
  uint32_t eye_refine;      // 36: 1: eye regions are centred on the eye cascade's finds
  uint32_t reserved40;      // 40
  pfid_search face_search;  // 44
  pfid_search eye_search;   // 52
  uint32_t reserved60[16];  // 60
} pfid_config;

// The image handed to the kit for one frame.
typedef struct pfid_image {
  uint32_t tag;         // PFID_IMAGE_GREY
  const void* address;  // the grey plane, width x height bytes
  uint32_t width;
  uint32_t height;
  uint32_t time_stamp;  // milliseconds (not used by the kit)
} pfid_image;

typedef struct pfid_box {
  int32_t x, y, width, height;
} pfid_box;

// A face: its box and how many overlapping hits made it.
typedef struct pfid_face {
  pfid_box box;
  int32_t hits;
} pfid_face;

#define PFID_MAX_FACES 3

// PFID2800006's result: the number of faces given, then their boxes, largest
// first (64 bytes; bytes 4-63 are the boxes).
typedef struct pfid_face_result {
  uint32_t count;
  pfid_face faces[PFID_MAX_FACES];
} pfid_face_result;

// Direction codes of the gaze: the larger of yaw and pitch decides.
enum {
  PFID_DIR_LEFT = 1,   // yaw < 0
  PFID_DIR_RIGHT = 2,  // yaw >= 0 (also when looking straight ahead)
  PFID_DIR_UP = 3,     // pitch < 0
  PFID_DIR_DOWN = 4,   // pitch > 0
};

// What the gaze measure saw of one eye.
typedef struct pfid_eye_gaze {
  int32_t iris_x_x16, iris_y_x16;  // iris centre, sixteenths of a pixel
  int32_t open_x_x16, open_y_x16;  // centre of the eye opening (iris and white)
  int32_t open_width, open_height; // the opening's extent
  int32_t iris_area;               // pixels of the iris-and-pupil blob
  int32_t dark_level, white_level; // the thresholds used
  int32_t used;                    // 1 when this eye's offsets went into the gaze
} pfid_eye_gaze;

// The 88-byte gaze part.
typedef struct pfid_gaze {
  pfid_eye_gaze eye[2];
  int32_t yaw_x10, pitch_x10;  // tenths of a degree
} pfid_gaze;

// One eye's openness measures: a = the eye region's width, b = the height of
// its largest dark (iris and pupil) component; both 0 when the region is not
// wholly inside the image.
typedef struct pfid_eye_measure {
  int32_t a;
  int32_t b;
} pfid_eye_measure;

// The parts-and-gaze result (1,624 bytes), written by PFID2800007 and
// PFID2800030. Eye 0 is the eye on the image's left (the driver's right eye).
// A caller's frame record that takes the first 220 bytes at its offset 72
// finds the gaze part at 72, the angle at 160, yaw and pitch at 164 and 168,
// the eye measures at 172-184 and the direction code at 188.
typedef struct pfid_parts_result {
  pfid_gaze gaze;                 //    0: 88 bytes
  int32_t angle;                  //   88: the larger of yaw and pitch (degrees, signed)
  int32_t yaw;                    //   92: degrees
  int32_t pitch;                  //   96: degrees
  pfid_eye_measure measure[2];    //  100: eye 0 a, b; eye 1 a, b
  int32_t direction;              //  116: PFID_DIR_
  uint32_t eyes_found;            //  120: bit n: eye n's region was centred by the eye cascade
  pfid_box face;                  //  124: the face the parts belong to
  pfid_box eye[2];                //  140: the eye regions
  pfid_box iris[2];               //  172: the iris blobs' boxes (zero when not measured)
  int32_t reserved[2];            //  204
  uint8_t more[1412];             //  212: unused, zero
} pfid_parts_result;

// Work size for cfg->width x cfg->height. 0 and *size > 0, or PFID_ERR_ARG.
int PFID2800001(const pfid_config* cfg, uint32_t* size);
// Initialisation: parses the four dictionaries (kinds 1, 2, 3, 5, each once)
// from their bytes and replaces the context. Fails with PFID_ERR_DICT when one
// is missing or does not parse, PFID_ERR_ARG without a work buffer.
int PFID2800002(pfid_config* cfg);
// Face detection on the grey image. flags: 0. Fills *result (count 0 when
// there is no face) and keeps the largest face for the parts.
int PFID2800006(pfid_config* cfg, const pfid_image* image, uint32_t flags, pfid_face_result* result);
// Eye regions of the last detection's largest face, in the upper half of its
// box. Clears *result first.
int PFID2800007(pfid_config* cfg, const pfid_image* image, pfid_parts_result* result);
// Eye measures and gaze on the eye regions in *result (from PFID2800007).
// opt0 to opt2: 0.
int PFID2800030(pfid_config* cfg, const pfid_image* image, uint32_t opt0, uint32_t opt1, uint32_t opt2,
                pfid_parts_result* result);

#ifdef __cplusplus
}  // extern "C"
#endif

// The gaze dictionary (kind 5) is OpenCV YAML with these keys (all needed):
//   dark_threshold  0..1: a pixel is dark below min + t * (median - min) of the region
//   white_threshold 0..1: white above median + t * (max - median)
//   closed_ratio    b / a below which an eye counts as closed for the gaze
//   yaw_scale, pitch_scale   degrees per unit of offset (offset: iris against
//                   the opening's centre, in opening half-widths)
//   eye_x, eye_y    the left eye region's centre in the face box (fractions of
//                   its width and height; the right one is mirrored)
//   eye_width, eye_height   the region's size (fractions, at most 0.5)
