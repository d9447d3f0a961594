// The tests' scripted face-analysis kit: the kit's five entry points
// (libpfid/pfid.h) answering from a script, one entry a detection call, plus
// the counts and what the caller handed over. Shared, so that the test and
// the plug-in it loads see one script.
#pragma once

#include <stdint.h>

#define PFID_FAKE_API __attribute__((visibility("default")))

#ifdef __cplusplus
extern "C" {
#endif

// What one frame's detection, parts and gaze calls answer.
typedef struct pfid_fake_frame {
  int32_t detect_rc;  // PFID2800006's result
  uint32_t faces;     // faces found (the result's first word)
  int32_t parts_rc, gaze_rc;
  int32_t a0, b0, a1, b1;  // the eye measures
  int32_t angle;
  int32_t direction;  // the kit's direction code
  uint8_t fill;       // the byte the parts block is filled with around the named fields
} pfid_fake_frame;

typedef struct pfid_fake_counts {
  uint32_t work_size, init, detect, parts, gaze;
} pfid_fake_counts;

// What the caller handed over last.
typedef struct pfid_fake_seen {
  uint32_t width, height, detect_mode, min_face_width, max_faces, eye_refine, rotation;
  uint32_t search[4];    // the pairs at 44 and 52
  uint32_t dict_count;
  uint32_t dict_size[4], dict_kind[4];  // at the last initialisation
  const void* work;      // the work buffer at the last initialisation
  uint32_t image_tag, image_width, image_height, image_time_stamp;
  const void* image_address;
  uint32_t gaze_opts[3];
} pfid_fake_seen;

// Forgets the script and the counts; the default answer: no face; work size 4096; init 0.
PFID_FAKE_API void pfid_fake_reset(void);
// Appends the n frames to the script; detection calls past its end answer the default.
PFID_FAKE_API void pfid_fake_push(const pfid_fake_frame* frame, uint32_t n);
PFID_FAKE_API void pfid_fake_set_default(const pfid_fake_frame* frame);
// PFID2800001's result and size, PFID2800002's result (0: the real rule:
// PFID_ERR_DICT unless all four dictionaries are there).
PFID_FAKE_API void pfid_fake_set_work_size(int32_t rc, uint32_t size);
PFID_FAKE_API void pfid_fake_set_init_rc(int32_t rc);
PFID_FAKE_API void pfid_fake_counts_get(pfid_fake_counts* out);
PFID_FAKE_API void pfid_fake_seen_get(pfid_fake_seen* out);

// A frame with a face: open eyes (a 100, b 50), angle 0, direction 2, fill 0x5a.
PFID_FAKE_API pfid_fake_frame pfid_fake_face(void);
// A frame without a face.
PFID_FAKE_API pfid_fake_frame pfid_fake_no_face(void);

#ifdef __cplusplus
}  // extern "C"
#endif
