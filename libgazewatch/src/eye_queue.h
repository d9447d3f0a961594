// The one-minute history of eye states: a doubly linked list behind a head
// node, oldest first, with the sum of its time steps.
#pragma once

#include <stdint.h>

struct EyeStateNode {
  uint8_t eye[2];  // first, second eye: 1 open, 0 closed, 2 unknown
  uint32_t step;   // ms since the frame before
  EyeStateNode* prev;
  EyeStateNode* next;
};

struct EyeQueue {
  EyeStateNode* perclosK = nullptr;  // the head node (no eye states of its own)
  uint32_t perclosTime = 0;          // sum of the queued steps, ms
  uint32_t perclosPrevT = 0;         // the previous frame's time stamp (0: none yet)
  uint32_t nodes = 0;
};

// History kept: steps above this sum drop the oldest node, one per frame.
inline constexpr uint32_t kEyeHistoryMs = 59999;
// At most this many nodes (a minute at 120 frames/s), whatever the steps.
inline constexpr uint32_t kEyeMaxNodes = 7200;

EyeStateNode* createNode(EyeStateNode* prev, uint8_t eye0, uint8_t eye1, uint32_t step);
EyeStateNode* finalNode(EyeStateNode* head);
// Appends after the last node; false without a head or memory.
bool eye_push(EyeQueue* q, uint8_t eye0, uint8_t eye1, uint32_t step);
// Unlinks and frees the oldest node: its step, or 0 when there was none.
uint32_t eye_pop(EyeQueue* q);
// Pops until the queue is empty.
void eye_queue_delete(EyeQueue* q);
// One frame at time stamp ts: drops what is past the history, appends the step.
void eye_record(EyeQueue* q, uint8_t eye0, uint8_t eye1, uint32_t ts);
