/*
 * Keeps the recent eye states as a linked list behind a head node, with a running sum of their
 * time steps. eye_record takes a frame through it: it drops old nodes, works out the new step and
 * appends it with eye_push. eye_pop returns the step it removed and leaves the sum to its caller.
 */
#include "eye_queue.h"

#include "gazewatch_state.h"

EyeStateNode* createNode(EyeStateNode* prev, uint8_t eye0, uint8_t eye1, uint32_t step) {
  auto* n = static_cast<EyeStateNode*>(JNX_Calloc(1, sizeof(EyeStateNode), GW_MODULE, __func__));
  if (!n) {
    GW_TRACE(0, "no memory for a node\n");
    return nullptr;
  }
  n->eye[0] = eye0;
  n->eye[1] = eye1;
  n->step = step;
  n->prev = prev;
  if (prev) prev->next = n;
  return n;
}

EyeStateNode* finalNode(EyeStateNode* head) {
  EyeStateNode* n = head;
  while (n && n->next) n = n->next;
  return n;
}

bool eye_push(EyeQueue* q, uint8_t eye0, uint8_t eye1, uint32_t step) {
  if (!q->perclosK) return false;
  if (!createNode(finalNode(q->perclosK), eye0, eye1, step)) return false;
  ++q->nodes;
  return true;
}

uint32_t eye_pop(EyeQueue* q) {
  EyeStateNode* n = q->perclosK ? q->perclosK->next : nullptr;
  if (!n) {
    GW_TRACE(2, "queue is empty !!!\n");
    return 0;
  }
  q->perclosK->next = n->next;
  if (n->next) n->next->prev = q->perclosK;
  uint32_t step = n->step;
  JNX_Free(n, GW_MODULE, __func__);
  if (q->nodes) --q->nodes;
  if (!q->perclosK->next) GW_TRACE(2, "Now, Queue is empty !!! \n");
  return step;
}

// The head and perclosTime stay as they are; callers zero the sum themselves.
void eye_queue_delete(EyeQueue* q) {
  while (q->perclosK && q->perclosK->next) eye_pop(q);
  q->nodes = 0;
}

void eye_record(EyeQueue* q, uint8_t eye0, uint8_t eye1, uint32_t ts) {
  if (q->perclosTime > kEyeHistoryMs) {
    uint32_t old = eye_pop(q);
    q->perclosTime = old > q->perclosTime ? 0 : q->perclosTime - old;
  }
  // Still time stamps add no time: bound the nodes all the same.
  if (q->nodes >= kEyeMaxNodes) {
    uint32_t old = eye_pop(q);
    q->perclosTime = old > q->perclosTime ? 0 : q->perclosTime - old;
  }
  // The first frame, and a time stamp behind the previous one, count no time.
  uint32_t step = 0;
  // The signed difference holds across a wrap of the clock: from 0xFFFFFFF0 to 0x10 the step is 32
  // ms.
  if (q->perclosPrevT != 0 && int32_t(ts - q->perclosPrevT) > 0) step = ts - q->perclosPrevT;
  q->perclosTime += step;
  q->perclosPrevT = ts;
  eye_push(q, eye0, eye1, step);
}
