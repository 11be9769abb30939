// The stand-in back end's code generator (CompilerBackend.cpp), which the
// back end's entry point (CompilerBackendEntry.cpp) hands out. A new object
// per call, freed by its release. Any thread.
#pragma once
#include "platform/metasl/CompilerBackend.h"

quarn::CodeGenerator* newStandInGenerator();
