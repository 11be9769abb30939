/*
 * Starts the probe and passes its exit status on.
 */
#include "tools/mslprobe/MslProbe.h"

int main(int argc, char** argv) { return quarn::runMslProbe(argc, argv); }
