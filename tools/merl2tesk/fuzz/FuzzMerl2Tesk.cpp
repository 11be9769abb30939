// Fuzz target of the MERL-layout reader: any bytes as a file are parsed and,
// when accepted, tiled; a refused file leaves a message naming it.
#include "tools/merl2tesk/MerlFile.h"

#include <cstdint>
#include <cstdlib>

using namespace TUtils;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MerlBRDF brdf;
  std::string error;
  if (!parseMerl(data, size, "fuzz.binary", brdf, error)) {
    if (error.find("fuzz.binary") == std::string::npos) std::abort();
    return 0;
  }
  // Small accepted files only: the tiled image is as large as the data.
  if (brdf.cellCount() <= 4096) merlToTiles(brdf);
  return 0;
}
