// SCTex: the minimal host shade context the physical camera evaluates its
// distortion map in, made on the stack for one lookup: the UVW (and the
// screen UV) of a film position, the pixel as the point, a fixed normal and
// view, a unit object box. It knows no node, light or frame. Any thread; one
// per lookup.
#pragma once
#include "platform/host/sdk/ShadeContext.h"

class SCTex : public ShadeContext {
public:
  SCTex(Point3 uvw, Point3 point, int sx, int sy, TimeValue t) : uvw(uvw), point(point), sx(sx), sy(sy), time(t) {
    mode = SCMODE_NORMAL;
    doMaps = TRUE;
    backFace = FALSE;
    mtlNum = 0;
    globContext = nullptr;
  }
  BOOL InMtlEditor() override { return TRUE; }
  TimeValue CurTime() override { return time; }
  int NodeID() override { return -1; }
  INode* Node() override { return nullptr; }
  int FaceNumber() override { return 0; }
  Point3 BaryCoords() override { return {0, 0, 0}; }
  Point3 Normal() override { return normal; }
  void SetNormal(Point3 n) override { normal = n; }
  Point3 OrigNormal() override { return normal; }
  Point3 GNormal() override { return normal; }
  Point3 V() override { return view; }
  void SetView(Point3 v) override { view = v; }
  Point3 OrigView() override { return view; }
  Point3 P() override { return point; }
  Point3 PObj() override { return point; }
  Point3 CamPos() override { return {0, 0, 0}; }
  Point3 UVW(int) override { return uvw; }
  float GetIOR() override { return 1; }
  // The screen coordinates of the lookup.
  int screenX() const { return sx; }
  int screenY() const { return sy; }

private:
  Point3 uvw, point;
  Point3 normal{0, 0, 1}, view{0, 0, -1};
  int sx, sy;
  TimeValue time;
};
