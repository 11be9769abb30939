#include "platform/host/trender/TeskShadeContext.h"

#include "platform/core/TeskContext.h"
#include "platform/host/sdk/INode.h"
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

void TeskShadeContext::setNode(INode* n) {
  node = n;
  objToWorld = n ? n->GetObjTMAfterWSM(time) : Matrix3();
  worldToObj = Inverse(objToWorld);
}

Matrix3 TeskShadeContext::frameMatrix(RefFrame frame, bool to) const {
  switch (frame) {
    case REF_CAMERA:
      if (!globContext) return Matrix3();
      return to ? globContext->worldToCam : globContext->camToWorld;
    case REF_OBJECT: return to ? worldToObj : objToWorld;
    default: return Matrix3();
  }
}

namespace {
// v transformed by m, at v's length.
Point3 unscaled(const Matrix3& m, const Point3& v) {
  const Point3 w = m.VectorTransform(v);
  const float l = w.Length();
  return l > 0.0f ? w * (v.Length() / l) : w;
}
}  // namespace

Point3 TeskShadeContext::PointTo(const Point3& p, RefFrame ito) { return p * frameMatrix(ito, true); }
Point3 TeskShadeContext::PointFrom(const Point3& p, RefFrame ifrom) { return p * frameMatrix(ifrom, false); }
Point3 TeskShadeContext::VectorTo(const Point3& v, RefFrame ito) { return VectorTransform(frameMatrix(ito, true), v); }
Point3 TeskShadeContext::VectorFrom(const Point3& v, RefFrame ifrom) {
  return VectorTransform(frameMatrix(ifrom, false), v);
}
Point3 TeskShadeContext::VectorToNoScale(const Point3& v, RefFrame ito) { return unscaled(frameMatrix(ito, true), v); }
Point3 TeskShadeContext::VectorFromNoScale(const Point3& v, RefFrame ifrom) {
  return unscaled(frameMatrix(ifrom, false), v);
}

TeskContext* teskContextOf(ShadeContext& sc) {
  if (sc.ClassID() != teskShadeContextClassID()) return nullptr;
  return &static_cast<TeskShadeContext&>(sc).context();
}

}  // namespace TUtils
