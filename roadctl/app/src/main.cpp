// roadctl: the controller program.
#include "roadctl/app.h"

int main(int argc, char** argv) { return AppMain(argc, argv); }
