// Fuzz target of the OBJ reader: any bytes are read or refused with a message.
#include "platform/meshio/ObjMesh.h"
#include "platform/testing/FuzzInput.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TUtils::ObjMesh mesh;
  std::string error;
  const bool ok = TUtils::readObjMesh(TUtils::writeFuzzInput(data, size, "mesh.obj"), mesh, error);
  if (!ok && error.empty()) std::abort();  // a refusal always says why
  if (ok && mesh.faces.empty()) std::abort();
  for (int index : mesh.faces)
    if (index < 0 || size_t(index) >= mesh.vertices.size()) std::abort();
  return 0;
}
