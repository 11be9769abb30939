// LobeFrame is header-only; this file keeps the library non-empty until its
// first compiled class lands, and checks the header compiles on its own.
#include "shading/brdflib/LobeFrame.h"
