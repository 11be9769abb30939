// A shared object that matches the plug-in mask but exports no getLibDesc.
extern "C" int testNoLibDescMarker() { return 1; }
