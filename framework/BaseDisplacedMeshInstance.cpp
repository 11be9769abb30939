/*
 * Holds a mesh's displacement settings and renderer for a frame and answers the tessellator's
 * questions from them and from the sample meshes and normal matrices. setTessellationSettings
 * stores the settings, compileGeometry adds the renderer after the base set-up, and clearGeometry
 * drops it again. Displacement is the constant shift whatever the face, point or time; normals
 * come from the base face and are blended between two samples when the mesh moves.
 */
#include "framework/BaseDisplacedMeshInstance.h"

#include "geometry/smoothedmesh/EdgeSubdivLevel.h"
#include "geometry/staticmesh/MeshInfo.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskRenderer.h"

#include <cmath>

namespace TUtils {

void BaseDisplacedMeshInstance::setTessellationSettings(const DisplacementParams& params) {
  settings = params;
  settingsSet = 1;
  // Written as a negated equality, so a NaN shift counts as displacement too.
  displacementEnabled = params.colorTexture || params.floatTexture || !(params.shift == 0) ? 1 : 0;
}

void BaseDisplacedMeshInstance::compileGeometry(TeskRenderer* r, const TraceTransform* transforms,
                                                const double* times, int count) {
  BaseMeshInstance::compileGeometry(r, transforms, times, count);
  renderer = r;
}

int BaseDisplacedMeshInstance::clearGeometry() {
  const int result = BaseMeshInstance::clearGeometry();
  // From here on isAborted answers 0, since it reaches the progress object through the renderer.
  renderer = nullptr;
  settingsSet = 0;
  return result;
}

// Samples are evenly spaced over time 0 to 1. With 5 samples, time 0.6 gives x = 2.4, so i = 2 and
// f = 0.4; time 1 gives x = 4, held to the last segment as i = 3 and f = 1.
void BaseDisplacedMeshInstance::segmentAt(float time, int& i, float& f) const {
  const float x = float(sampleCount - 1) * time;
  const float k = std::floor(x);
  // A NaN time lands on the first segment.
  i = k > float(sampleCount - 2) ? sampleCount - 2 : (k > 0 ? int(k) : 0);
  // A single sample makes the upper limit -1, which is lifted to 0 here.
  if (i < 0) i = 0;
  f = x - float(i);
}

// Without a texture the displacement is the shift along the normal, unclamped.
Vector BaseDisplacedMeshInstance::untextured() const {
  return Vector(0, 0, settings.shift);
}

Vector BaseDisplacedMeshInstance::getDisplacement(int, int, float, float) { return untextured(); }

Vector BaseDisplacedMeshInstance::getDisplacement(int, int, float, float, int, float) { return untextured(); }

Vector BaseDisplacedMeshInstance::getDisplacement(int, int, const Vector&, int, void*, int, const Vector*) {
  return untextured();
}

Vector BaseDisplacedMeshInstance::getNormal(int, int face, float u, float v) {
  if (!sampleMeshes || sampleCount < 1 || !sampleMeshes[0] || !normalMatrices) return Vector(0, 0, 0);
  return normalMatrices[0] * sampleMeshes[0]->getNormal(face, Vector(1 - u - v, u, v));
}

// Segment i runs from sampleMeshes[i] to segmentEndMeshes[i], so the end mesh shares the segment's
// index while its matrix is that of sample i + 1. The blend is not normalised.
Vector BaseDisplacedMeshInstance::getNormal(int, int face, float u, float v, float time) {
  if (sampleCount < 2 || !sampleMeshes || !segmentEndMeshes || !normalMatrices) return getNormal(0, face, u, v);
  int i;
  float f;
  segmentAt(time, i, f);
  if (!sampleMeshes[i] || !segmentEndMeshes[i]) return Vector(0, 0, 0);
  const Vector bary(1 - u - v, u, v);
  return (normalMatrices[i] * sampleMeshes[i]->getNormal(face, bary)) * (1 - f) +
         (normalMatrices[i + 1] * segmentEndMeshes[i]->getNormal(face, bary)) * f;
}

float BaseDisplacedMeshInstance::getEdgeLevel(const Vector& p0, const Vector& p1) {
  return edgeSubdivLevel(p0, p1, renderer, settings.viewDependent, settings.edgeLength, settings.maxSubdivs);
}

int BaseDisplacedMeshInstance::isAborted(int, int, int) {
  ProgressCallback* progress = renderer ? renderer->getSequenceData().progress : nullptr;
  return progress ? progress->pollAbort() : 0;
}

// The core's progress object has no reporting operations for the tessellator
// yet: nothing to forward to.
void BaseDisplacedMeshInstance::forwardToProgressA(int, int, int) {}

void BaseDisplacedMeshInstance::forwardToProgressB(int, int, int) {}

}  // namespace TUtils
