#pragma once
#include <cstddef>

namespace TUtils {

struct PreparedMesh;

// Bytes held by the arrays of a smoothed mesh's prepared mesh; absent arrays add nothing.
size_t estimateMeshMemory(const PreparedMesh& mesh);

}  // namespace TUtils
