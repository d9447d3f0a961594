/*
 * Sets up the board first, then returns RecordMain's result as exit status.
 */
#include "board/board.h"
#include "roadrec/record_main.h"

int main(int argc, char** argv) {
  BoardInit();
  return RecordMain(argc, argv);
}
