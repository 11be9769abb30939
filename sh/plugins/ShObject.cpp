/*
 * Prepares a collected mesh for the bake: vertex normals are summed from the face corners, then
 * the per-point arrays are sized and zeroed.
 */
#include "sh/plugins/ShObject.h"

namespace TUtils {

void ShObject::computeVertexNormals() {
  vertexNormals.assign(vertices.size(), Vector(0, 0, 0));
  // A normal counts once per face corner that uses it, whatever the face's area.
  for (size_t f = 0; f < faces.size(); f++) vertexNormals[size_t(faces[f])] += normals[size_t(faceNormals[f])];
  for (Vector& n : vertexNormals) n = normalize(n);
}

void ShObject::allocateTransfer(int coefficients, bool interreflectedModes) {
  numCoeffs = coefficients;
  bounceArrays = interreflectedModes;
  numPoints = int(perNormal ? normals.size() : vertices.size());
  const size_t values = size_t(numPoints) * size_t(numCoeffs);
  done.assign(size_t(numPoints), 0);
  occlusion.assign(values, 0.0f);
  if (!interreflectedModes) return;
  interreflected.assign(values * 3, 0.0f);
  previous.assign(values * 3, 0.0f);
  current.assign(values * 3, 0.0f);
}

}  // namespace TUtils
