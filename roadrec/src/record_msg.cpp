/*
 * Turns a message id into its name, with cases expanded from one shared list.
 */
#include "roadrec/record_msg.h"

const char* RecordMsgIdName(int32_t id) {
  switch (id) {
#define BB_RECORD_MSG_CASE(name, value) \
  case value:                           \
    return #name;
    BB_RECORD_MSG_IDS(BB_RECORD_MSG_CASE)
#undef BB_RECORD_MSG_CASE
    default:
      return "RECORD_MSG_ID_UNKNOWN";
  }
}
