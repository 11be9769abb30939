// The test library's material: colours, an animatable float, texture-map
// slots (one and a table of two) and a sub-material. It is shaded by the
// renderer (TRenderMtl::shade) with a diffuse BSDF of the shared BRDF
// library whose colour is `diffuse` at the render's time, from per-thread
// pools sized at renderBegin; outside the renderer's shade context its
// Shade leaves the output as it is. A diffuse colour above 1 is a warning in
// the renderer for the host's log at frameBegin.
#pragma once
#include "platform/host/testplugins/hosttest/TestHostShell.h"
#include "platform/host/trender/TRenderMtl.h"

#include <memory>

enum TestMtlParam : ParamID { mtl_diffuse, mtl_diffuse_map, mtl_maps, mtl_base, mtl_glossiness, mtl_viewport, mtl_bump_map };

struct TestMtlPools;

class TestMtl : public TestHostShell<Mtl, TestMtl>, public TUtils::TRenderMtl {
public:
  TestMtl();
  ~TestMtl() override;
  static ClassDesc2* classDesc();
  static ParamBlockDesc2* mainDesc();
  SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }
  void* GetInterface(ULONG id) override;

  void Shade(ShadeContext& sc) override;
  // Updates the bump slot's map.
  void Update(TimeValue t, Interval& valid) override;
  Color GetAmbient(int, BOOL) override { return Color(0.0f, 0.0f, 0.0f); }
  Color GetDiffuse(int, BOOL) override;
  Color GetSpecular(int, BOOL) override { return Color(1.0f, 1.0f, 1.0f); }
  float GetShininess(int, BOOL) override { return 20.0f; }
  float GetShinStr(int, BOOL) override { return 0.5f; }
  float GetXParency(int, BOOL) override { return 0.0f; }
  void SetAmbient(Color, TimeValue) override {}
  void SetDiffuse(Color, TimeValue) override {}
  void SetSpecular(Color, TimeValue) override {}
  void SetShininess(float, TimeValue) override {}

  void renderBegin(TimeValue t, TUtils::TeskRenderer* renderer) override;
  void renderEnd(TUtils::TeskRenderer* renderer) override;
  void frameBegin(TimeValue t, TUtils::TeskRenderer* renderer) override;
  TUtils::BSDFSampler* newBSDF(TUtils::TeskContext& rc, int flags) override;
  void deleteBSDF(TUtils::TeskContext& rc, TUtils::BSDFSampler* bsdf) override;

private:
  std::unique_ptr<TestMtlPools> pools;
  Color frameDiffuse{1.0f, 1.0f, 1.0f};  // `diffuse` at the frame's time
  Texmap* frameBump = nullptr;           // `bump_map` at the frame's time
};
