// roadplay: the playback program, started by the GUI.
#include "roadplay/player.h"

int main(int argc, char** argv) { return PlayerMain(argc, argv); }
