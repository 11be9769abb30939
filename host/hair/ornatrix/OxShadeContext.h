// The shade context the Ornatrix import evaluates the width map in, one per
// import: a front-facing point with maps on, material 0, at the import time,
// whose texture coordinates (every channel) are the strand root's and whose
// point (shading, object and box-relative) is those coordinates times 100;
// normal (0, 0, 1), view (0, 0, -1), no node, face 0. One thread.
#pragma once
#include "platform/host/sdk/ShadeContext.h"

class OxShadeContext : public ShadeContext {
public:
  explicit OxShadeContext(TimeValue t) : time(t) { doMaps = TRUE; }
  BOOL InMtlEditor() override { return FALSE; }
  TimeValue CurTime() override { return time; }
  int NodeID() override { return -1; }
  INode* Node() override { return nullptr; }
  int FaceNumber() override { return 0; }
  Point3 BaryCoords() override { return Point3(0, 0, 0); }
  Point3 Normal() override { return Point3(0, 0, 1); }
  void SetNormal(Point3) override {}
  Point3 OrigNormal() override { return Point3(0, 0, 1); }
  Point3 GNormal() override { return Point3(0, 0, 1); }
  Point3 V() override { return Point3(0, 0, -1); }
  void SetView(Point3) override {}
  Point3 OrigView() override { return Point3(0, 0, -1); }
  Point3 P() override { return point; }
  Point3 CamPos() override { return Point3(0, 0, 0); }
  Point3 UVW(int) override { return uvw; }
  Point3 PObj() override { return point; }

  // The root's coordinates, and the point they make.
  void setRoot(const Point3& coordinates) {
    uvw = coordinates;
    point = coordinates * pointScale;
  }
  static constexpr float pointScale = 100.0f;

private:
  TimeValue time;
  Point3 uvw, point;
};
