// Fuzz target of the .trsh reader: any bytes are read or refused with one
// line; a file read holds only what can be walked.
#include "platform/testing/FuzzInput.h"
#include "sh/ShFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TUtils::ShFile file;
  std::string failure;
  const bool ok = file.read(TUtils::writeFuzzInput(data, size, "input.trsh").c_str(), failure);
  if (!ok) {
    if (failure.empty() || failure.find('\n') != std::string::npos || file.numObjects() != 0) std::abort();
    return 0;
  }
  if (file.numObjects() != file.header.numObjects) std::abort();
  const size_t perFunction = size_t(file.header.numCoeffs) * size_t(file.header.numChannels);
  volatile float sum = 0;
  for (int i = 0; i < file.numObjects(); i++) {
    const TUtils::ShFileObject& o = file.object(i);
    if (o.numFunctions <= 0 || !o.coefficients) std::abort();
    // Every value and every forest node is there to be touched.
    const size_t n = size_t(o.numFunctions) * perFunction;
    sum = sum + o.coefficients[0] + o.coefficients[n - 1];
    for (int r = 0; r < o.forest.roots.count(); r++) {
      int at = -1;
      TUtils::QuadForestNode node = o.forest.roots[r];
      while (node.isInterior()) {
        if (node.firstChild() <= at || node.firstChild() + node.numChildren() > o.forest.nodes.count()) std::abort();
        at = node.firstChild() + node.numChildren() - 1;
        node = o.forest.nodes[at];
      }
      for (int c = 0; c < 3; c++)
        if (node.value[c] < 0 || node.value[c] >= o.numFunctions) std::abort();
    }
  }
  return 0;
}
