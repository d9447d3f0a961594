// Test build only: what the tests read of the process-wide state.
#include "gazewatch_test_hooks.h"

#include "gazewatch_state.h"

// Takes no lock while it walks the list, so no frame may run in another thread meanwhile.
extern "C" __attribute__((visibility("default"))) int gazewatch_test_state(GazewatchTestState* out,
                                                                           GazewatchTestNode* nodes, uint32_t room) {
  GazeProcess& g = Gaze();
  out->has_head = g.queue.perclosK != nullptr;
  out->nodes = 0;
  out->perclos_time = g.queue.perclosTime;
  out->perclos_prev_t = g.queue.perclosPrevT;
  out->detect_error_cnt = g.detect_error_cnt;
  out->has_dicts = g.dicts != nullptr;
  out->has_work = g.pfid_config.work != nullptr;
  out->work = g.pfid_config.work;
  for (EyeStateNode* n = g.queue.perclosK ? g.queue.perclosK->next : nullptr; n; n = n->next) {
    // Nodes past room are counted but not copied: with room 2 and 5 nodes queued, two are filled
    // in and 5 is returned. A null array just counts.
    if (out->nodes < room && nodes) nodes[out->nodes] = GazewatchTestNode{{n->eye[0], n->eye[1]}, n->step};
    ++out->nodes;
  }
  return int(out->nodes);
}
