// A shade context of the host's own (not the renderer's) for tests: every
// query answers a fixed point, and the output keeps what a map sets.
#pragma once
#include "platform/host/sdk/ShadeContext.h"

// The host's own shade context (not the renderer's): every query answers
// a fixed point.
class PlainShadeContext : public ShadeContext {
public:
  BOOL InMtlEditor() override { return FALSE; }
  TimeValue CurTime() override { return 0; }
  int NodeID() override { return 0; }
  INode* Node() override { return nullptr; }
  int FaceNumber() override { return 0; }
  Point3 BaryCoords() override { return {}; }
  Point3 Normal() override { return {0, 0, 1}; }
  void SetNormal(Point3) override {}
  Point3 OrigNormal() override { return {0, 0, 1}; }
  Point3 GNormal() override { return {0, 0, 1}; }
  Point3 V() override { return {0, 0, -1}; }
  void SetView(Point3) override {}
  Point3 OrigView() override { return {0, 0, -1}; }
  Point3 P() override { return {}; }
  Point3 CamPos() override { return {0, 0, 1}; }
  Point3 UVW(int) override { return {0.25f, 0.25f, 0}; }
};
