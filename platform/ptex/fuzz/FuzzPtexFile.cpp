// Fuzz target of the Ptex reader: every face of any bytes is read whole, or
// the file is refused with a message.
#include "platform/ptex/PtexReadAll.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  if (!Ptex::readAllFaces(data, size, error, "fuzz.ptx") && error.empty()) std::abort();
  return 0;
}
