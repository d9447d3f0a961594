// roadui: the GUI program.
#include "roadui/gui.h"

int main(int argc, char** argv) { return GuiMain(argc, argv); }
