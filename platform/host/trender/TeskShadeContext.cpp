#include "platform/host/trender/TeskShadeContext.h"

#include "framework/MappedSurface.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskRenderer.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/RenderGlobalContext.h"

#include <cmath>

namespace TUtils {

namespace {
Point3 point3(const Vector& v) { return Point3(v.x, v.y, v.z); }
// Below this a texture-space or world-space area has no basis.
constexpr double kMinBasisArea = 1e-20;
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

Point3 TeskShadeContext::UVW(int channel) {
  if (!surface) return uvw;
  return surface->hasMapChannel(rc, channel) ? point3(surface->getUVWcoords(rc, channel)) : Point3(0, 0, 0);
}

bool TeskShadeContext::uvwBasis(int channel, Point3 basis[3]) {
  if (!surface) {
    if (channel != fixedBasisChannel || channel == 0) return false;
    for (int k = 0; k < 3; k++) basis[k] = fixedBasis[k];
    return true;
  }
  if (!surface->hasMapChannel(rc, channel)) return false;
  // The texture edges of the hit triangle: its corners' coordinates (the
  // surface's at each corner's weights), else, for a surface whose
  // coordinates do not follow the corners, its local placement applied to
  // the world edges. dP/du and dP/dv are the edge combinations that move
  // one unit along u (v fixed) and along v (u fixed).
  const Vector e1 = rc.rayresult.e1, e2 = rc.rayresult.e2;
  Vector& bary = rc.rayresult.bary;
  const Vector weights = bary;
  Vector corner[3];
  for (int k = 0; k < 3; k++) {
    bary = Vector(k == 0 ? 1.0f : 0.0f, k == 1 ? 1.0f : 0.0f, k == 2 ? 1.0f : 0.0f);
    corner[k] = surface->getUVWcoords(rc, channel);
  }
  bary = weights;
  Vector t1 = corner[1] - corner[0], t2 = corner[2] - corner[0];
  double det = double(t1.x) * t2.y - double(t2.x) * t1.y;
  if (!(std::fabs(det) > kMinBasisArea)) {
    const Matrix m = surface->getLocalUVWTransform(rc, channel).m;
    t1 = m * e1, t2 = m * e2;
    det = double(t1.x) * t2.y - double(t2.x) * t1.y;
  }
  const Vector n = crossf(e1, e2);
  if (!(std::fabs(det) > kMinBasisArea) || !(dotd(n, n) > kMinBasisArea)) return false;
  const Vector U = (e1 * float(t2.y / det)) - (e2 * float(t1.y / det));
  const Vector V = (e2 * float(t1.x / det)) - (e1 * float(t2.x / det));
  const Vector smooth = rc.rayresult.normalFlipped ? -rc.rayresult.normal : rc.rayresult.normal;
  basis[0] = point3(U), basis[1] = point3(V), basis[2] = point3(smooth);
  return true;
}

void TeskShadeContext::setNode(INode* n) {
  node = n;
  objToWorld = n ? n->GetObjTMAfterWSM(time) : Matrix3();
  // The render may trace a scene moved by its point offset (a render view's
  // scene offset): the context's points are in that frame, so the object
  // frame is taken there too.
  if (n && rc.renderer) {
    const TracePoint& o = rc.renderer->getFrameData().pointOffset;
    objToWorld.SetTrans(objToWorld.GetTrans() - Point3(float(o.x), float(o.y), float(o.z)));
  }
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
