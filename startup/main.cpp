/*
 * Passes on the arguments without the program name, so zero means no switches.
 */
#include "startup/startup.h"

int main(int argc, char** argv) { zarn::start(argc - 1, argv + 1); }
