// Moves the calling thread's shading context to another point for one
// evaluation and puts it back exactly: a texture that evaluates another
// texture somewhere else (a scaled noise space, a particle's centre) sets
// the point, shade data and shade instance it wants, evaluates, and the
// destructor restores every field it may have changed, bit for bit.
//
// Lives on the stack of one render thread, over that thread's own context;
// nothing is shared.
#pragma once
#include "platform/core/TeskContext.h"

namespace TUtils {

class ScopedShadingPoint {
public:
  explicit ScopedShadingPoint(TeskContext& context)
      : context(context),
        hitPoint(context.rayresult.hitPoint),
        wpoint(context.rayresult.wpoint),
        currentPoint(context.currentPoint),
        referencePoint(context.referencePoint),
        shadeData(context.rayresult.shadeData),
        shadeInstance(context.rayresult.shadeInstance) {}
  ~ScopedShadingPoint() {
    context.rayresult.hitPoint = hitPoint;
    context.rayresult.wpoint = wpoint;
    context.currentPoint = currentPoint;
    context.referencePoint = referencePoint;
    context.rayresult.shadeData = shadeData;
    context.rayresult.shadeInstance = shadeInstance;
  }
  ScopedShadingPoint(const ScopedShadingPoint&) = delete;
  ScopedShadingPoint& operator=(const ScopedShadingPoint&) = delete;

  // Where textures see the hit: its world point (both precisions) and the
  // point they evaluate at.
  void setPoint(const TracePoint& p) {
    context.rayresult.hitPoint = p;
    context.rayresult.wpoint = p.toVector();
    context.currentPoint = context.referencePoint = p;
  }
  void setShadeData(TeskShadeData* data) { context.rayresult.shadeData = data; }
  void setShadeInstance(TeskShadeInstance* instance) { context.rayresult.shadeInstance = instance; }

private:
  TeskContext& context;
  const TracePoint hitPoint;
  const Vector wpoint;
  const TracePoint currentPoint, referencePoint;
  TeskShadeData* const shadeData;
  TeskShadeInstance* const shadeInstance;
};

}  // namespace TUtils
