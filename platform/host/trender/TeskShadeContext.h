// The renderer's shade context: how a host texture map or material sees a
// shading point of the render loop. It is made on the stack of one shading
// call around that call's TeskContext, which a host object reaches again
// through teskContextOf after checking the class id. The point, normals,
// view, shadow mode and ray level come from the context; the texture
// coordinates, the node id (the render loop's id of the hit node), the host
// node, its object frame and mtlNum are the hit's, set by the creator. The
// internal space is the world as the render traces it (moved by the frame's
// point offset when a render view moves the scene; the object frame follows
// it): PointTo(REF_WORLD) answers the point itself, the camera frame is the
// global context's. Texture coordinates and the
// uvw basis of each map channel come from the hit's mapped surface when the
// creator gives one; without it every channel answers `uvw` and only
// `fixedBasisChannel` has a basis (`fixedBasis`, as hostprobe -sc sets it).
// One thread.
#pragma once
#include "platform/host/sdk/Matrix3.h"
#include "platform/host/sdk/ShadeContext.h"
#include "platform/host/trender/TRenderApi.h"

namespace TUtils {

class MappedSurface;
class TeskContext;

// The renderer's class id (its descriptor's in the host's registry).
inline Class_ID teskRendererClassID() { return Class_ID(0x73bab286, 0x77f8fd0c); }
// The class id of the renderer's shade context.
inline Class_ID teskShadeContextClassID() { return Class_ID(0x777f469e, 0x4b0675f2); }

class TRENDER_API TeskShadeContext : public ShadeContext {
public:
  // `global` (may be null) and `time` are the render's.
  TeskShadeContext(TeskContext& rc, RenderGlobalContext* global, TimeValue time);

  Class_ID ClassID() override { return teskShadeContextClassID(); }
  BOOL InMtlEditor() override;
  TimeValue CurTime() override { return time; }
  int NodeID() override { return nodeID; }
  INode* Node() override { return node; }
  int FaceNumber() override;
  Point3 BaryCoords() override;
  Point3 Normal() override { return normal; }
  void SetNormal(Point3 n) override { normal = n; }
  Point3 OrigNormal() override;
  Point3 GNormal() override;
  Point3 V() override { return view; }
  void SetView(Point3 v) override { view = v; }
  Point3 OrigView() override;
  Point3 P() override;
  Point3 CamPos() override;
  // The surface's coordinates of `channel` ((0, 0, 0) where it has none);
  // without a surface `uvw` for every channel.
  Point3 UVW(int channel) override;
  // The uvw basis of map channel `channel` at the hit, in world space: U
  // along the channel's u direction (dP/du), V along its v direction
  // (dP/dv), W the surface's normal (the hit's smooth normal, not turned to
  // the ray). False where the channel has none: the surface lacks it, or
  // the hit triangle's texture (or world) edges are degenerate.
  bool uvwBasis(int channel, Point3 basis[3]);

  Point3 PointTo(const Point3& p, RefFrame ito) override;
  Point3 PointFrom(const Point3& p, RefFrame ifrom) override;
  Point3 VectorTo(const Point3& v, RefFrame ito) override;
  Point3 VectorFrom(const Point3& v, RefFrame ifrom) override;
  Point3 VectorToNoScale(const Point3& v, RefFrame ito) override;
  Point3 VectorFromNoScale(const Point3& v, RefFrame ifrom) override;

  TeskContext& context() { return rc; }
  // The hit's host node (may be null), with its object frame at the context's time.
  void setNode(INode* n);

  Point3 uvw;  // the hit's texture coordinates
  int nodeID = -1;
  MappedSurface* surface = nullptr;  // the hit's, or null
  int fixedBasisChannel = 0;         // without a surface: the one channel with a basis (0: none)
  Point3 fixedBasis[3];

private:
  TeskContext& rc;
  TimeValue time;
  Point3 normal, view;
  INode* node = nullptr;
  Matrix3 objToWorld, worldToObj;
  // World to `frame` (to: true) or back.
  Matrix3 frameMatrix(RefFrame frame, bool to) const;
};

// The renderer context behind `sc` when `sc` is the renderer's shade context
// (by its class id), else null.
TRENDER_API TeskContext* teskContextOf(ShadeContext& sc);
// `sc` as the renderer's shade context (by its class id), else null.
inline TeskShadeContext* teskShadeContextOf(ShadeContext& sc) {
  return sc.ClassID() == teskShadeContextClassID() ? static_cast<TeskShadeContext*>(&sc) : nullptr;
}

}  // namespace TUtils
