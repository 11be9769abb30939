// The test library's unlit material: its colour is its texture map's at the
// shading point (black without one), fully opaque, so that a render shows
// the map's values themselves. It passes its Update and render brackets on
// to the map, as a host material does for its sub-maps. Shade runs on every
// render thread at once and changes nothing.
#pragma once
#include "platform/host/sdk/Mtl.h"
#include "platform/host/sdk/Texmap.h"
#include "platform/host/testplugins/hosttest/TestHostShell.h"

enum TestMapMtlParam : ParamID { mapmtl_map };

class TestMapMtl : public TestHostShell<Mtl, TestMapMtl> {
public:
  static ClassDesc2* classDesc();
  static ParamBlockDesc2* mainDesc();
  SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }

  void Shade(ShadeContext& sc) override;
  void Update(TimeValue t, Interval& valid) override;
  int RenderBegin(TimeValue t, ULONG flags = 0) override;
  int RenderEnd(TimeValue t) override;
  Color GetAmbient(int, BOOL) override { return Color(0.0f, 0.0f, 0.0f); }
  Color GetDiffuse(int, BOOL) override { return Color(0.0f, 0.0f, 0.0f); }
  Color GetSpecular(int, BOOL) override { return Color(0.0f, 0.0f, 0.0f); }
  float GetShininess(int, BOOL) override { return 0.0f; }
  float GetShinStr(int, BOOL) override { return 0.0f; }
  float GetXParency(int, BOOL) override { return 0.0f; }
  void SetAmbient(Color, TimeValue) override {}
  void SetDiffuse(Color, TimeValue) override {}
  void SetSpecular(Color, TimeValue) override {}
  void SetShininess(float, TimeValue) override {}

private:
  Texmap* map() { return mainBlock ? mainBlock->GetTexmap(mapmtl_map) : nullptr; }
};
