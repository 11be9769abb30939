/*
 * Keeps a normal and index triples for each triangle of the sphere; the corners serve only to
 * compute the normal and are not stored.
 */
#include "lights/sphere/SphereLightMesh.h"

namespace TUtils {

SphereLightMesh::SphereLightMesh(int segments, int records, int faces, int normals)
    : segments(segments), records(records), firstCount(faces), normalCount(normals),
      vertices{Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0)} {
  // A negative count would become a huge size_t, so it is raised to 0 before the cast.
  faceNormals.reserve(size_t(faces > 0 ? faces : 0));
  uvwFaces.reserve(size_t(records > 0 ? records : 0));
  normalFaces.reserve(size_t(records > 0 ? records : 0));
}

bool SphereLightMesh::appendTriangle(const Vector c[3]) {
  if (int(uvwFaces.size()) + 3 > records) return false;
  const int t = int(faceNormals.size());
  faceNormals.push_back(normalize(crossf(c[1] - c[0], c[2] - c[0])));
  for (int k = 0; k < 3; k++) {
    uvwFaces.push_back(k);
    normalFaces.push_back(t);
  }
  return true;
}

}  // namespace TUtils
