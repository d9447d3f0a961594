// The kit's entry points over one process-wide context. Every call holds the
// kit's lock; OpenCV works on the caller's thread only.
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

#include <opencv2/core.hpp>

#include "common/record_layout.h"
#include "context.h"
#include "eyes.h"
#include "faces.h"
#include "kit_log.h"
#include "libpfid/pfid.h"
#include "work.h"

// The result structs cross a C interface, so their sizes are part of the contract: a changed field
// stops the build here instead of shifting what callers read.
static_assert(sizeof(pfid_face_result) == 64, "the face result is 64 bytes");
static_assert(sizeof(pfid_gaze) == 88, "the gaze part is 88 bytes");
static_assert(sizeof(pfid_parts_result) == 1624, "the parts-and-gaze result is 1,624 bytes");
BB_AT(pfid_parts_result, angle, 88);
BB_AT(pfid_parts_result, yaw, 92);
BB_AT(pfid_parts_result, pitch, 96);
BB_AT(pfid_parts_result, measure, 100);
BB_AT(pfid_parts_result, direction, 116);
BB_AT(pfid_parts_result, face, 124);
BB_AT(pfid_parts_result, more, 212);
BB_AT(pfid_face_result, faces, 4);
#if UINTPTR_MAX == 0xffffffffu
// These structs hold pointers, so the numbers apply only where a pointer takes 4 bytes. A
// pfid_dict is a kind, a data pointer and a size, 4 bytes each, hence 12.
BB_SIZE(pfid_config, 124);
BB_AT(pfid_config, work, 8);
BB_AT(pfid_config, dicts, 16);
BB_AT(pfid_config, detect_mode, 24);
BB_AT(pfid_config, min_face_width, 28);
BB_AT(pfid_config, max_faces, 32);
BB_AT(pfid_config, eye_refine, 36);
BB_AT(pfid_config, face_search, 44);
BB_AT(pfid_config, eye_search, 52);
BB_SIZE(pfid_dict, 12);
BB_SIZE(pfid_image, 20);
#endif

// C linkage keeps the exported names unmangled, and default visibility exports them even when the
// library is built with hidden symbols.
#define PFID_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using pfid::kLog;

// Guards g_ctx and what it points to, including the face that one call leaves for the next.
// PFID2800001 does without it because it touches only its arguments.
std::mutex g_lock;
std::unique_ptr<pfid::Context> g_ctx;

// Rounds up to the next multiple of 64: 0x1001 becomes 0x1040, and an aligned address stays. Up to
// 63 bytes are lost, which LayoutFor covers with its extra kAlign.
uint8_t* AlignedWork(void* work) {
  auto p = reinterpret_cast<uintptr_t>(work);
  return reinterpret_cast<uint8_t*>((p + 63) & ~uintptr_t(63));
}

// Checks the image against the configuration; the grey plane as a matrix.
int ImageMat(const pfid_config* cfg, const pfid_image* img, const char* caller, cv::Mat* out) {
  if (!cfg || !img) {
    kLog.Print(-1, "%s: null configuration or image\n", caller);
    return PFID_ERR_ARG;
  }
  // Reads g_ctx, so the caller must already hold g_lock. Once this function returns PFID_OK,
  // callers may dereference g_ctx.
  if (!g_ctx) {
    kLog.Print(-1, "%s: the kit is not initialised\n", caller);
    return PFID_ERR_NOT_INIT;
  }
  if (!cfg->work) {
    kLog.Print(-1, "%s: no work buffer\n", caller);
    return PFID_ERR_ARG;
  }
  // The work buffer was sized from the configuration, so a larger image would run past it. At
  // least 2 pixels a side leaves the half-size copy at least 1. The matrix made below wraps the
  // caller's pixels without copying, with rows packed at img->width bytes.
  if (img->tag != PFID_IMAGE_GREY || !img->address || img->width < 2 || img->height < 2 ||
      img->width > cfg->width || img->height > cfg->height) {
    kLog.Print(-1, "%s: image tag 0x%x, %ux%u at %p does not fit the configuration's %ux%u\n", caller, img->tag,
               img->width, img->height, img->address, cfg->width, cfg->height);
    return PFID_ERR_IMAGE;
  }
  *out = cv::Mat(int(img->height), int(img->width), CV_8U, const_cast<void*>(img->address));
  return PFID_OK;
}

// Runs f and turns OpenCV and standard exceptions into PFID_ERR_INTERNAL, since they must not
// travel through the C interface to the caller.
template <typename F>
int Guarded(const char* caller, F f) {
  try {
    return f();
  } catch (const cv::Exception& e) {
    kLog.Print(-1, "%s: %s\n", caller, e.what());
  } catch (const std::exception& e) {
    kLog.Print(-1, "%s: %s\n", caller, e.what());
  }
  return PFID_ERR_INTERNAL;
}

}  // namespace

// Tells the caller how many bytes cfg->work needs for this image size; the other entry points
// derive the same layout again from cfg, so width and height must not grow afterwards.
PFID_EXPORT int PFID2800001(const pfid_config* cfg, uint32_t* size) {
  if (!cfg || !size) {
    kLog.Print(-1, "PFID2800001: null configuration or size\n");
    return PFID_ERR_ARG;
  }
  // The total fits 32 bits: at the largest size, 8192x8192, it is about 117 million bytes.
  pfid::WorkLayout l = pfid::LayoutFor(cfg->width, cfg->height);
  if (!l.total) {
    kLog.Print(-1, "PFID2800001: image size %ux%u is not taken (1 to %u a side)\n", cfg->width, cfg->height,
               pfid::kMaxSide);
    *size = 0;
    return PFID_ERR_ARG;
  }
  *size = uint32_t(l.total);
  return PFID_OK;
}

// Has to succeed before the detection and eye calls, which otherwise return PFID_ERR_NOT_INIT.
// Calling it again replaces the dictionaries and forgets the last face.
PFID_EXPORT int PFID2800002(pfid_config* cfg) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_ctx.reset();  // a failed initialisation leaves no context
  if (!cfg || !cfg->work || !pfid::LayoutFor(cfg->width, cfg->height).total) {
    kLog.Print(-1, "PFID2800002: no configuration, no work buffer or an image size not taken\n");
    return PFID_ERR_ARG;
  }
  return Guarded("PFID2800002", [&] {
    cv::setNumThreads(1);  // the caller's thread only: no pool competing with the pipeline's threads
    std::unique_ptr<pfid::Context> ctx = pfid::ParseDictionaries(cfg->dicts, cfg->dict_count);
    if (!ctx) return PFID_ERR_DICT;
    // Installed only after all dictionaries have parsed, so g_ctx is either complete or null.
    g_ctx = std::move(ctx);
    kLog.Print(1, "PFID2800002: initialised for %ux%u, detect mode %u, faces from %u pixels\n", cfg->width,
               cfg->height, cfg->detect_mode, cfg->min_face_width);
    return PFID_OK;
  });
}

// Detects faces and remembers the largest in the context, where PFID2800007 picks it up.
PFID_EXPORT int PFID2800006(pfid_config* cfg, const pfid_image* image, uint32_t /*flags*/, pfid_face_result* result) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (!result) {
    kLog.Print(-1, "PFID2800006: null result\n");
    return PFID_ERR_ARG;
  }
  *result = pfid_face_result{};
  // Cleared ahead of the image checks, so a rejected image cannot leave an earlier frame's face in
  // use.
  if (g_ctx) g_ctx->have_face = false;
  cv::Mat grey;
  if (int rc = ImageMat(cfg, image, "PFID2800006", &grey)) return rc;
  return Guarded("PFID2800006", [&] {
    pfid::DetectFaces(*g_ctx, grey, *cfg, AlignedWork(cfg->work), pfid::LayoutFor(cfg->width, cfg->height), result);
    return PFID_OK;
  });
}

// Places the eye regions from the remembered face, not from a new detection, so it belongs after
// PFID2800006 on the same frame.
PFID_EXPORT int PFID2800007(pfid_config* cfg, const pfid_image* image, pfid_parts_result* result) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (!result) {
    kLog.Print(-1, "PFID2800007: null result\n");
    return PFID_ERR_ARG;
  }
  // Wipes the whole result, measures and gaze included; FindEyeRegions relies on eyes_found
  // starting at 0, because it only sets bits.
  std::memset(result, 0, sizeof *result);
  cv::Mat grey;
  if (int rc = ImageMat(cfg, image, "PFID2800007", &grey)) return rc;
  if (!g_ctx->have_face) {
    kLog.Print(-1, "PFID2800007: the last detection found no face\n");
    return PFID_ERR_NO_FACE;
  }
  return Guarded("PFID2800007", [&] {
    pfid::FindEyeRegions(*g_ctx, grey, *cfg, g_ctx->last_face, cfg->eye_refine != 0, result);
    return PFID_OK;
  });
}

// Here result is input as well as output: its eye regions come from PFID2800007. That is why it is
// not cleared, unlike in the other calls.
PFID_EXPORT int PFID2800030(pfid_config* cfg, const pfid_image* image, uint32_t, uint32_t, uint32_t,
                           pfid_parts_result* result) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (!result) {
    kLog.Print(-1, "PFID2800030: null result\n");
    return PFID_ERR_ARG;
  }
  cv::Mat grey;
  if (int rc = ImageMat(cfg, image, "PFID2800030", &grey)) return rc;
  return Guarded("PFID2800030", [&] {
    pfid::MeasureEyes(*g_ctx, grey, AlignedWork(cfg->work), pfid::LayoutFor(cfg->width, cfg->height), result);
    return PFID_OK;
  });
}
