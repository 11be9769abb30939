// The real-time description of a mapped texture without one of its own: the
// texture's raw colour over the unit uvw square baked into a 512 x 512
// bitmap, described as its UVW generator followed by that bitmap.
#include "framework/base/SharedArray.h"
#include "platform/core/OCLData.h"
#include "platform/core/ShaderSource.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "textures/framework/MappedTexture.h"
#include "textures/framework/RTDescription.h"
#include "textures/framework/UVTexSampler.h"

#include <cstring>

namespace TUtils {

void MappedTexture::bakeRTBitmap(SharedArray<int>& pixels) {
  pixels.allocate(rtBakeSize * rtBakeSize);
  TeskContext* rc = renderer->getThreadContext(0);
  if (!rc) return;
  UVTexSampler sampler(Transform::identity(), 1.0f, 1.0f);
  const float texel = 1.0f / float(rtBakeSize);
  const Vector footprint(texel, texel, 0);
  int stamp = 0;
  for (int i = 0; i < rtBakeSize; i++) {
    const float v = 1.0f - (float(i) + 0.5f) / float(rtBakeSize);
    for (int j = 0; j < rtBakeSize; j++) {
      const float u = (float(j) + 0.5f) / float(rtBakeSize);
      // A hit at (u, v, 0) whose weights make the sampler's uvw (u, v, 0).
      rc->clear();
      TeskHitResult& hit = rc->rayresult;
      hit.hitPoint = TracePoint(u, v, 0);
      hit.wpoint = Vector(u, v, 0);
      hit.bary = Vector(1.0f - u, v, u - v);
      hit.normal = hit.gnormal = hit.diffuseNormal = Vector(0, 0, 1);
      hit.shadeData = &sampler;
      rc->hitFlags = hitFlagSurface;
      rc->rayDir = Vector(0, 0, -1);
      rc->currentPoint = rc->referencePoint = hit.hitPoint;
      rc->shadeStamp = ++stamp;
      // The raw colour: no placement, UV noise, modifiers or cache.
      const AColor c = colorAtFiltered(*rc, Vector(u, v, 0), footprint);
      pixels[i * rtBakeSize + j] = int(packRTPixel(c));
    }
  }
  renderer->releaseContext(rc);
}

int MappedTexture::writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                                 OCLData* data) {
  if (!isRTTarget(target, rtTargetMaterialDescriptor) || !output || std::strcmp(output, rtOutputColor) != 0) return 0;
  if (!renderer) return 1;  // outside a render there is nothing to bake
  if (!data) return 0;
  SharedArray<int> pixels;
  bakeRTBitmap(pixels);
  const int index = data->addBitmapFile(pixels.ptr(), rtBakeSize, rtBakeSize, 1.0f, getPluginName(), 1);
  getRTTexInterfaceSource(uvwgenInterface, output, "", target, source, data);
  writeRTBitmap(source, index);
  pixels.release();
  return 1;
}

}  // namespace TUtils
