// The scripted kit. Each entry checks its arguments as the real kit does and
// reads the image's last luma byte, so that a short image shows under ASan.
#include "pfid_fake.h"

#include <string.h>

#include <deque>
#include <mutex>

#include "libpfid/pfid.h"

#define PFID_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// One instance serves both the control functions and the kit entries, and each of them takes lock,
// because a test may script or read it while the streaming thread is inside a kit call. current
// holds the frame picked by the last detection, so that the parts and gaze calls after it answer
// for the same picture.
struct Fake {
  std::mutex lock;
  std::deque<pfid_fake_frame> script;
  pfid_fake_frame fallback = pfid_fake_no_face();
  pfid_fake_frame current = pfid_fake_no_face();
  int32_t work_rc = 0;
  uint32_t work_size = 4096;
  int32_t init_rc = 0;
  bool initialised = false;
  pfid_fake_counts counts{};
  pfid_fake_seen seen{};
  // Volatile, so that the image and dictionary reads added into it are not optimised away. Its
  // value means nothing and a reset leaves it alone.
  volatile uint8_t sink = 0;
};

// Allocated on first use and never deleted, so that it outlives any code that still calls the kit
// while the process exits.
Fake& F() {
  static Fake* f = new Fake;
  return *f;
}

// The caller holds the lock and has checked c for null. The two search pairs are flattened into
// one array, the face pair at 0 and 1, the eye pair at 2 and 3.
void SeeConfig(Fake& f, const pfid_config* c) {
  f.seen.width = c->width;
  f.seen.height = c->height;
  f.seen.detect_mode = c->detect_mode;
  f.seen.min_face_width = c->min_face_width;
  f.seen.max_faces = c->max_faces;
  f.seen.eye_refine = c->eye_refine;
  f.seen.rotation = c->rotation;
  f.seen.search[0] = c->face_search.scale_x10;
  f.seen.search[1] = c->face_search.alt_scale_x10;
  f.seen.search[2] = c->eye_search.scale_x10;
  f.seen.search[3] = c->eye_search.alt_scale_x10;
  f.seen.dict_count = c->dict_count;
}

// Called with the lock held. The image is recorded before its tag and size are judged, so a test
// can see what a refused call was given. An image smaller than the configured size passes, a
// larger one does not.
int SeeImage(Fake& f, const pfid_config* c, const pfid_image* img) {
  if (!c || !img || !img->address) return PFID_ERR_ARG;
  f.seen.image_tag = img->tag;
  f.seen.image_address = img->address;
  f.seen.image_width = img->width;
  f.seen.image_height = img->height;
  f.seen.image_time_stamp = img->time_stamp;
  if (img->tag != PFID_IMAGE_GREY || img->width == 0 || img->height == 0 || img->width > c->width ||
      img->height > c->height)
    return PFID_ERR_IMAGE;
  const auto* luma = static_cast<const uint8_t*>(img->address);
  // For 64x48 the last index is 3071. The size_t cast keeps the product from wrapping in 32 bits.
  f.sink = uint8_t(f.sink + luma[0] + luma[size_t(img->width) * img->height - 1]);
  return PFID_OK;
}

}  // namespace

// The fields are cleared one by one because the mutex in Fake cannot be assigned. With initialised
// dropped, detection answers PFID_ERR_NOT_INIT until the next successful PFID2800002.
void pfid_fake_reset(void) {
  Fake& f = F();
  std::lock_guard<std::mutex> lk(f.lock);
  f.script.clear();
  f.fallback = f.current = pfid_fake_no_face();
  f.work_rc = 0;
  f.work_size = 4096;
  f.init_rc = 0;
  f.initialised = false;
  f.counts = {};
  f.seen = {};
}

// The frames are copied, so the caller's array may be a temporary that dies right after the call.
void pfid_fake_push(const pfid_fake_frame* frame, uint32_t n) {
  Fake& f = F();
  std::lock_guard<std::mutex> lk(f.lock);
  for (uint32_t i = 0; i < n; ++i) f.script.push_back(frame[i]);
}

// Takes effect at the next detection that finds the script empty; parts and gaze calls for the
// picture in hand still answer from current.
void pfid_fake_set_default(const pfid_fake_frame* frame) {
  Fake& f = F();
  std::lock_guard<std::mutex> lk(f.lock);
  f.fallback = *frame;
}

void pfid_fake_set_work_size(int32_t rc, uint32_t size) {
  Fake& f = F();
  std::lock_guard<std::mutex> lk(f.lock);
  f.work_rc = rc;
  f.work_size = size;
}

void pfid_fake_set_init_rc(int32_t rc) {
  Fake& f = F();
  std::lock_guard<std::mutex> lk(f.lock);
  f.init_rc = rc;
}

void pfid_fake_counts_get(pfid_fake_counts* out) {
  Fake& f = F();
  std::lock_guard<std::mutex> lk(f.lock);
  *out = f.counts;
}

void pfid_fake_seen_get(pfid_fake_seen* out) {
  Fake& f = F();
  std::lock_guard<std::mutex> lk(f.lock);
  *out = f.seen;
}

pfid_fake_frame pfid_fake_face(void) {
  pfid_fake_frame fr{};
  fr.faces = 1;
  fr.a0 = fr.a1 = 100;
  fr.b0 = fr.b1 = 50;
  fr.direction = PFID_DIR_RIGHT;
  fr.fill = 0x5a;
  return fr;
}

pfid_fake_frame pfid_fake_no_face(void) { return pfid_fake_frame{}; }

// The call is counted before its arguments are checked, so refused calls show in the counts too.
// The size is written even when the scripted result is a failure.
PFID_EXPORT int PFID2800001(const pfid_config* cfg, uint32_t* size) {
  Fake& f = F();
  std::lock_guard<std::mutex> lk(f.lock);
  ++f.counts.work_size;
  if (!cfg || !size || cfg->width == 0 || cfg->height == 0) return PFID_ERR_ARG;
  SeeConfig(f, cfg);
  *size = f.work_size;
  return f.work_rc;
}

PFID_EXPORT int PFID2800002(pfid_config* cfg) {
  Fake& f = F();
  std::lock_guard<std::mutex> lk(f.lock);
  ++f.counts.init;
  // Dropped before any check, so an initialisation that fails at whatever step leaves the kit
  // refusing detection, even if an earlier one had succeeded.
  f.initialised = false;
  if (!cfg || !cfg->work) return PFID_ERR_ARG;
  SeeConfig(f, cfg);
  f.seen.work = cfg->work;
  if (!cfg->dicts || cfg->dict_count != 4) return PFID_ERR_DICT;
  for (uint32_t i = 0; i < 4; ++i) {
    const pfid_dict& d = cfg->dicts[i];
    // Recorded before the entry is judged, so the one that causes PFID_ERR_DICT is visible. The
    // entries after it keep the values of an earlier initialisation.
    f.seen.dict_size[i] = d.size;
    f.seen.dict_kind[i] = d.kind;
    if (!d.data || d.size == 0) return PFID_ERR_DICT;
    // Every byte is read, as the real kit parses them.
    const auto* b = static_cast<const uint8_t*>(d.data);
    for (uint32_t k = 0; k < d.size; ++k) f.sink = uint8_t(f.sink + b[k]);
  }
  // Comes after the dictionary checks: a scripted failure is returned only when work buffer and
  // dictionaries were all handed over.
  if (f.init_rc != 0) return f.init_rc;
  f.initialised = true;
  return PFID_OK;
}

PFID_EXPORT int PFID2800006(pfid_config* cfg, const pfid_image* image, uint32_t, pfid_face_result* result) {
  Fake& f = F();
  std::lock_guard<std::mutex> lk(f.lock);
  ++f.counts.detect;
  if (!result) return PFID_ERR_ARG;
  // Zeroed before the remaining checks, so a refused call leaves no faces from the frame before.
  memset(result, 0, sizeof *result);
  if (!f.initialised) return PFID_ERR_NOT_INIT;
  if (int rc = SeeImage(f, cfg, image)) return rc;
  // Reached only once the image has passed, so a refused image uses up no script entry. Detection
  // is the only call that advances the script.
  if (f.script.empty()) {
    f.current = f.fallback;
  } else {
    f.current = f.script.front();
    f.script.pop_front();
  }
  // The entry is used up all the same; the next detection takes the one after it.
  if (f.current.detect_rc != 0) {
    result->count = 0;
    return f.current.detect_rc;
  }
  result->count = f.current.faces;
  // The count above is the scripted number as it stands, while the boxes stop at PFID_MAX_FACES.
  // The x of each box is 100 plus its index.
  for (uint32_t i = 0; i < f.current.faces && i < PFID_MAX_FACES; ++i)
    result->faces[i] = pfid_face{{int32_t(100 + i), 80, 200, 220}, 7};
  return PFID_OK;
}

PFID_EXPORT int PFID2800007(pfid_config* cfg, const pfid_image* image, pfid_parts_result* result) {
  Fake& f = F();
  std::lock_guard<std::mutex> lk(f.lock);
  ++f.counts.parts;
  if (!result) return PFID_ERR_ARG;
  // Filling the whole block first lets a test tell the bytes the kit named from those it left
  // alone, and check that the caller copies both.
  memset(result, f.current.fill, sizeof *result);
  if (int rc = SeeImage(f, cfg, image)) return rc;
  result->face = pfid_box{100, 80, 200, 220};
  return f.current.parts_rc;
}

// Writes over the block that the parts call filled and does not clear it, so the fill and the face
// box survive around the fields set here. The values are written even when the scripted gaze_rc is
// a failure.
PFID_EXPORT int PFID2800030(pfid_config* cfg, const pfid_image* image, uint32_t o0, uint32_t o1, uint32_t o2,
                            pfid_parts_result* result) {
  Fake& f = F();
  std::lock_guard<std::mutex> lk(f.lock);
  ++f.counts.gaze;
  f.seen.gaze_opts[0] = o0;
  f.seen.gaze_opts[1] = o1;
  f.seen.gaze_opts[2] = o2;
  if (!result) return PFID_ERR_ARG;
  if (int rc = SeeImage(f, cfg, image)) return rc;
  const pfid_fake_frame& c = f.current;
  result->angle = c.angle;
  // Yaw repeats the scripted angle and pitch is fixed, so a test can predict both from one number.
  result->yaw = c.angle;
  result->pitch = -3;
  result->measure[0] = pfid_eye_measure{c.a0, c.b0};
  result->measure[1] = pfid_eye_measure{c.a1, c.b1};
  result->direction = c.direction;
  return c.gaze_rc;
}
