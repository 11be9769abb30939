#include "platform/host/trender/TeskShadeContext.h"

#include "platform/core/TeskContext.h"
#include "platform/host/sdk/RenderGlobalContext.h"

namespace TUtils {

namespace {
Point3 point3(const Vector& v) { return Point3(v.x, v.y, v.z); }
}  // namespace

TeskShadeContext::TeskShadeContext(TeskContext& rc, RenderGlobalContext* global, TimeValue time)
    : rc(rc), time(time), normal(point3(rc.getBumpedNormal())), view(point3(rc.rayDir)) {
  mode = (rc.rayFlags & rayFlagShadow) ? SCMODE_SHADOW : SCMODE_NORMAL;
  backFace = rc.rayresult.backFace ? TRUE : FALSE;
  rayLevel = rc.rayDepth;
  xshadeID = rc.shadeStamp;
  globContext = global;
  out.Reset();
}

BOOL TeskShadeContext::InMtlEditor() { return globContext ? globContext->inMtlEdit : FALSE; }
int TeskShadeContext::FaceNumber() { return rc.rayresult.faceIndex; }
Point3 TeskShadeContext::BaryCoords() { return point3(rc.rayresult.bary); }
Point3 TeskShadeContext::OrigNormal() { return point3(rc.getUnbumpedNormal()); }
Point3 TeskShadeContext::GNormal() {
  const Vector& g = rc.rayresult.gnormal;
  return point3(rc.rayresult.backFace ? -g : g);
}
Point3 TeskShadeContext::OrigView() { return point3(rc.rayDir); }
Point3 TeskShadeContext::P() { return point3(rc.rayresult.wpoint); }
Point3 TeskShadeContext::CamPos() { return point3(rc.rayOrigin.toVector()); }

TeskContext* teskContextOf(ShadeContext& sc) {
  if (sc.ClassID() != teskShadeContextClassID()) return nullptr;
  return &static_cast<TeskShadeContext&>(sc).context();
}

}  // namespace TUtils
