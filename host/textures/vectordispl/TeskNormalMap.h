// The normal map "TeskNormalMap". As a bump map it turns a tangent-space
// normal texture into the perturbation the host adds to the shading
// normal: the texture's colour decodes to a normal n = (2r - 1, 2g - 1, b)
// (blue kept as it is) in the uvw basis U, V, W of `map_channel`, and the
// answer is U n.x - V n.y + W n.z minus the current shading normal. The
// basis and the current normal are the renderer's: under any other shade
// context the perturbation is (0, 0, 0); a channel without a basis uses
// the world axes. As a colour map it passes the texture's colour through
// ((0.5, 0.5, 1, 1) without one).
//
// Ownership: the map owns its block (reference 0, the only one); the
// normal texture is the block's. Threads: the evaluations run on every
// render thread at once and read only the values the last Update cached;
// Update and the rollout run on the host's main thread while nothing
// evaluates.
#pragma once
#include "host/textures/vectordispl/OneBlockShell.h"

enum TeskNormalMapParam : ParamID { nmap_normal_map = 0, nmap_map_channel = 1 };

class TeskNormalMap : public OneBlockShell<hostkit::SkeletonTexmap<>, TeskNormalMap> {
public:
  static constexpr const char* kBlockTitle = "TeskNormalMap Parameters";
  static ClassDesc2* classDesc();

  void GetClassName(CStr& s) override { s = CStr("TeskNormalMap"); }
  RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle target, PartID& partID, RefMessage message) override;
  void Update(TimeValue t, Interval& valid) override;

  AColor EvalColor(ShadeContext& sc) override;
  Point3 EvalNormalPerturb(ShadeContext& sc) override;
  // U and V wrap.
  int GetTextureTiling() { return kWrapUV; }
  void InitSlotType(int type) { slotType = type; }

  // The one sub-map slot, "Normal map" (whatever the index).
  int NumSubTexmaps() override { return 1; }
  Texmap* GetSubTexmap(int i) override;
  void SetSubTexmap(int i, Texmap* m) override;
  int SubTexmapOn(int) override { return 1; }
  CStr GetSubTexmapSlotName(int) override { return CStr("Normal map"); }

  static constexpr int kWrapUV = 3;

  // What the last Update cached.
  Texmap* normalTexture = nullptr;
  int mapChannel = 1;
};
