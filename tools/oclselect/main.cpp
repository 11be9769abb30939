// oclselect: the window program that chooses the OpenCL devices of the GPU
// render server. It takes no arguments of its own.
#include "tools/oclselect/wxOCLSelectApp.h"

wxIMPLEMENT_APP_NO_MAIN(TUtils::wxOCLSelectApp);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
