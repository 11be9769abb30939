// The instance's shading normals of scalar displacement (DisplacedMeshInstance.h).
#include "geometry/displacedmesh/DisplacedMeshInstance.h"

#include "geometry/displacedmesh/DisplacementNormalShader.h"
#include "geometry/meshbase/BaseMeshShadeData.h"
#include "geometry/meshbase/BaseMeshShadeInstance.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"

namespace TUtils {

namespace {

// shadePoint's ray kind and flags for a normal evaluation: a camera ray
// seen from the renderer's thread context.
constexpr int normalShadeFromCamera = 1;
constexpr int normalShadeRayType = 0x20001;

}  // namespace

// The time argument is ignored: sample 0 supplies the mesh, the transform and the normal matrix.
Vector DisplacedMeshInstance::shadingNormal(int threadIndex, int face, const Vector& bary, float) {
  const Vector plain = getNormal(0, face, bary.y, bary.z);
  // Without a texture nothing can bend the normal, so no thread context is taken.
  if (!settings.colorTexture && !settings.floatTexture) return plain;
  if (!renderer || !sampleMeshes || !sampleMeshes[0]) return plain;
  TeskContext* context = renderer->getThreadContext(threadIndex);
  if (!context) return plain;
  DisplacementNormalShader shader(&settings);
  // Seeded with the plain normal, which is therefore the answer when shading leaves the field
  // alone.
  shader.normal = plain;
  BaseMeshShadeData<0> shadeData(0, this);
  BaseMeshShadeInstance<0> shadeInstance(0, this);
  sampleMeshes[0]->shadePoint(*context, face, bary, normalShadeFromCamera, normalShadeRayType, 0,
                              sampleTransforms[0], normalMatrices[0], &shader, static_cast<TeskShadeData*>(&shadeData),
                              &shadeInstance, nullptr, nullptr);
  // The context is held only around shadePoint; a new early return between taking and releasing it
  // would have to release it too.
  renderer->releaseContext(context);
  return shader.normal;
}

Vector DisplacedMeshInstance::shadingNormalMoving(int threadIndex, int face, const Vector& bary, float time) {
  const Vector plain = getNormal(0, face, bary.y, bary.z, time);
  if (!settings.colorTexture && !settings.floatTexture) return plain;
  // One sample has no segment to blend, so the static form answers.
  if (sampleCount < 2) return shadingNormal(threadIndex, face, bary, time);
  int k;
  float lambda;
  segmentAt(time, k, lambda);
  if (!renderer || !sampleMeshes || !sampleMeshes[k]) return plain;
  TeskContext* context = renderer->getThreadContext(threadIndex);
  if (!context) return plain;
  TraceTransform T;
  Matrix N;
  // Transform and normal matrix are blended to the ray's time, while the mesh shaded is the one at
  // the segment's start.
  blendSamples(k, lambda, T, N);
  DisplacementNormalShader shader(&settings);
  shader.normal = plain;
  BaseMeshShadeData<1> shadeData(k, this);
  BaseMeshShadeInstance<1> shadeInstance(k, this);
  sampleMeshes[k]->shadePoint(*context, face, bary, normalShadeFromCamera, normalShadeRayType, 0, T, N, &shader,
                              static_cast<TeskShadeData*>(&shadeData), &shadeInstance, nullptr, nullptr);
  // The result lives in the local shader, so it outlasts the context's release.
  renderer->releaseContext(context);
  return shader.normal;
}

}  // namespace TUtils
