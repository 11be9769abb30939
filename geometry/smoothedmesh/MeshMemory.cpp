/*
 * Sums the prepared mesh's array sizes from its element counts and fixed bytes per element,
 * counting just the arrays that are present.
 */
#include "geometry/smoothedmesh/MeshMemory.h"

#include "geometry/smoothedmesh/PreparedMesh.h"

namespace TUtils {

size_t estimateMeshMemory(const PreparedMesh& mesh) {
  // A negative count becomes 0 here, because converting it to size_t would give a huge number.
  size_t vertices = size_t(mesh.numVertices > 0 ? mesh.numVertices : 0);
  size_t faces = size_t(mesh.numFaces > 0 ? mesh.numFaces : 0);
  size_t total = 0;
  if (mesh.vertices) total += vertices * 12;
  for (const Vector* array : mesh.vertexArrays)
    if (array) total += vertices * 12;
  if (mesh.faceArray12a) total += faces * 12;
  if (mesh.faceArray4a) total += faces * 4;
  if (mesh.faceArray12b) total += faces * 12;
  if (mesh.faceArray4b) total += faces * 4;
  if (mesh.edges && mesh.numEdges > 0) total += size_t(mesh.numEdges) * 52;
  if (mesh.items && mesh.numItems > 0) total += size_t(mesh.numItems) * 4;
  return total;
}

}  // namespace TUtils
