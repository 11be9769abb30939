// FurSCTex: the host shade context the fur's maps are evaluated through at
// a hair root: a point on the source mesh in world space (the transformed
// mesh's point at a face's barycentric coordinates), with that face's
// texture coordinates by channel, normal (0, 0, 1), view (0, 0, -1), time 0
// and no node. Maps on, no filtering, no shadow, front face, material 0.
// The queries the host base does not declare (the object box and the point
// relative to it, the derivatives) are its own.
//
// Ownership: lives on the stack of the thread that evaluates a map; holds a
// reference to the transformed mesh, which outlives it. One thread.
#pragma once
#include "framework/base/Box.h"
#include "platform/host/sdk/ShadeContext.h"

namespace TUtils {
class StaticTransformedMesh;
}

class FurSCTex : public ShadeContext {
public:
  FurSCTex(const TUtils::StaticTransformedMesh& mesh, int face, const Point3& bary);

  BOOL InMtlEditor() override { return FALSE; }
  TimeValue CurTime() override { return time; }
  int NodeID() override { return -1; }
  INode* Node() override { return nullptr; }
  int FaceNumber() override { return 0; }
  Point3 BaryCoords() override { return Point3(0, 0, 0); }
  Point3 Normal() override { return normal; }
  void SetNormal(Point3 n) override { normal = n; }
  Point3 OrigNormal() override { return normal; }
  Point3 GNormal() override { return normal; }
  Point3 V() override { return view; }
  void SetView(Point3 v) override { view = v; }
  Point3 OrigView() override { return view; }
  Point3 P() override { return point; }
  Point3 CamPos() override { return Point3(0, 0, 0); }
  Point3 PObj() override { return point; }
  // The face's texture vertices of the channel weighted by the root's
  // barycentric coordinates; the origin when the mesh lacks the channel.
  Point3 UVW(int channel = 1) override;

  int ProjType() const { return 1; }
  Point3 DP() const { return pointDerivative; }
  Point3 DUVW() const { return derivative; }
  float RayDiam() const { return pointDerivative.Length(); }
  // The transformed mesh's world box.
  TUtils::StaticBox ObjectBox() const;
  // The point in the box's frame, -1 .. 1 per axis; an axis along which the
  // box is flat (a plane's, the usual fur source) answers 0 there.
  Point3 PObjRelBox() const;

  const TUtils::StaticTransformedMesh& mesh;
  int face;
  Point3 bary;
  Point3 derivative{0.001f, 0.001f, 0.001f};
  Point3 normal{0, 0, 1};
  Point3 view{0, 0, -1};
  Point3 point;
  Point3 pointDerivative{0, 0, 0};
  int screen[2] = {0, 0};
  TimeValue time = 0;
};
