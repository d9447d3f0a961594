// One frame through the "dsmfilter" plug-in: the kit's detection, parts and
// gaze on the luma plane in place, the driver's state, the eye-state history,
// the data callback, the cache flush and the push.
#include <string.h>

#include "gazewatch_state.h"
#include "libion/ion.h"

namespace {

int32_t DriverState(const DsmFrameResult& r, const pfid_parts_result& parts, uint8_t* eye0, uint8_t* eye1) {
  bool closed0 = DsmEyeClosed(r.eye0_a, r.eye0_b);
  bool closed1 = DsmEyeClosed(r.eye1_a, r.eye1_b);
  *eye0 = closed0 ? DSM_EYE_CLOSED : DSM_EYE_OPEN;
  *eye1 = closed1 ? DSM_EYE_CLOSED : DSM_EYE_OPEN;
  if (closed0 && closed1) return DSM_STATE_EYES_CLOSED;
  if (r.angle >= -9 && r.angle <= 9) return DSM_STATE_AHEAD;
  return parts.direction;
}

// Runs the kit on one image; the driver state and eye states.
int32_t Analyse(GazeInstance* self, const pfid_image& image, DsmFrameResult* r, uint8_t* eye0, uint8_t* eye1) {
  GazeProcess& g = Gaze();
  pfid_face_result faces;
  memset(&faces, 0, sizeof faces);
  int rc;
  {
    std::lock_guard<std::mutex> lk(g.lock);
    rc = PFID2800006(&g.pfid_config, &image, 0, &faces);
  }
  *eye0 = *eye1 = DSM_EYE_UNKNOWN;
  if (rc != 0) {
    GW_TRACE(0, "Call: PFID_FaceDetection %d (faces %u)\n", rc, faces.count);
    return DSM_STATE_NO_FACE;
  }
  if (faces.count == 0) {
    if (++g.detect_error_cnt > kGazeReinitAfter) {
      {
        std::lock_guard<std::mutex> lk(g.lock);
        pvx_pfid_reinit(self, 0);
      }
      GW_TRACE(1, "%u frames without a face: the kit starts again\n", g.detect_error_cnt);
      g.detect_error_cnt = 0;
      eye_queue_delete(&g.queue);
      g.queue.perclosTime = 0;
    }
    return DSM_STATE_NO_FACE;
  }
  pfid_parts_result parts;
  memset(&parts, 0, sizeof parts);
  rc = PFID2800007(&g.pfid_config, &image, &parts);
  if (rc != 0) GW_TRACE(0, "Call: PFID_FacePartsDetection %d \n", rc);
  rc = PFID2800030(&g.pfid_config, &image, 0, 0, 0, &parts);
  if (rc != 0) GW_TRACE(0, "Call: PFID_GazeDetection %d \n", rc);
  static_assert(sizeof r->face == sizeof faces - 4, "the face boxes");
  memcpy(r->face, reinterpret_cast<const uint8_t*>(&faces) + 4, sizeof r->face);
  memcpy(reinterpret_cast<uint8_t*>(r) + 72, &parts, 292 - 72);
  static_assert(sizeof r->kit_block == sizeof parts, "the kit's block");
  memcpy(r->kit_block, &parts, sizeof parts);
  if (g.detect_error_cnt > 0) --g.detect_error_cnt;
  return DriverState(*r, parts, eye0, eye1);
}

}  // namespace

int eyeguard_buf_sync(void*, pvx_buffer* buffer) {
  int count = pvx_buffer_get_memcnt(buffer);
  if (count < 1) {
    GW_TRACE(0, "Invalid input buffer\n");
    return -1;
  }
  for (int i = 0; i < count; ++i) {
    const pvx_memory* m = pvx_buffer_get_memory(buffer, i);
    if (m) ion_flushCache(m->addr, m->size);
  }
  return 0;
}

int pvx_eyeguard_chain(void* instance, pvx_buffer* buffer) {
  auto* self = static_cast<GazeInstance*>(instance);
  GazeProcess& g = Gaze();
  DsmFrameResult record;
  // The whole record: nothing of an earlier frame (or of the stack) shows.
  memset(&record, 0, sizeof record);
  if (!g.dicts || !g.pfid_config.work || g.owner != self) {
    // Not passed on: the caller's reference takes the buffer back to its pool.
    GW_TRACE(0, "PFID already released!\n");
    return 0;
  }
  const pvx_memory* mem = pvx_buffer_get_memory(buffer, 0);
  if (mem && mem->addr) {
    pfid_image image{PFID_IMAGE_GREY, mem->addr, self->width, self->height, pvx_buffer_get_timestamp(buffer)};
    record.time_stamp = image.time_stamp;
    record.second_word = pvx_buffer_get_sequence(buffer);
    uint8_t eye0 = DSM_EYE_UNKNOWN, eye1 = DSM_EYE_UNKNOWN;
    if (uint64_t(mem->size) < uint64_t(self->width) * self->height) {
      // The kit would read past the memory.
      GW_TRACE(0, "frame %u: %u bytes, less than a %ux%u luma plane\n", record.second_word, mem->size, self->width,
               self->height);
      record.state = DSM_STATE_NO_FACE;
    } else {
      record.state = Analyse(self, image, &record, &eye0, &eye1);
    }
    eye_record(&g.queue, eye0, eye1, record.time_stamp);
    if (self->callback) self->callback(instance, self->callback_user, &record, buffer);
  }
  if (!pvx_buffer_get_sync(buffer)) pvx_buffer_set_sync(buffer, eyeguard_buf_sync, instance);
  pvx_buffer_sync(buffer);
  return pvx_plugin_push_buffer(instance, buffer);
}
