// Test build only: the process-wide state of the plug-in, for its tests
// (found with dlsym in the loaded plug-in).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct GazewatchTestState {
  int has_head;
  uint32_t nodes;  // counted along the links
  uint32_t perclos_time;
  uint32_t perclos_prev_t;
  uint32_t detect_error_cnt;
  int has_dicts;
  int has_work;
  const void* work;
} GazewatchTestState;

typedef struct GazewatchTestNode {
  uint8_t eye[2];
  uint32_t step;
} GazewatchTestNode;

// Fills *out and the first room nodes (oldest first); the node count.
typedef int (*GazewatchTestStateFn)(GazewatchTestState* out, GazewatchTestNode* nodes, uint32_t room);
#define GAZEWATCH_TEST_STATE_SYMBOL "gazewatch_test_state"

#ifdef __cplusplus
}  // extern "C"
#endif
