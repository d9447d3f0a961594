/*
 * Passes the command line to ClipmendMain and returns its exit status.
 */
#include "clipmend/repair.h"

int main(int argc, char** argv) { return clipmend::ClipmendMain(argc, argv); }
