// The distance map "TeskDistanceTex": colours a shading point by its
// world-space distance to the surfaces of the listed objects. Within the
// fade distance D the result fades from the near colour (or, behind the
// surfaces, the inside colour; in front, the outside colour, each when its
// separate switch is on) to the far colour; beyond it the far colour. The
// inside and outside zones may be filled solid regardless of the distance.
// Each zone's colour may be replaced in part by a sub-texture (by its
// multiplier), and a fifth sub-texture scales D. Particle Flow particles of
// a listed particle system count as tiny tetrahedra.
//
// Update reads the block into plain members and regathers the listed
// meshes in world space (DistanceQueryTree); the tree is built lazily by
// the first evaluation after that. Evaluation works under any renderer's
// shade context.
//
// Ownership: the map owns its block (reference 0, the only one) and the
// triangle set. Threads: EvalColor, EvalNormalPerturb and EvalMono run on
// any number of render threads at once; the only thing they change is the
// lazily built tree, made once under the map's lock behind an atomic flag
// tested before and after taking it. Update, Reset, NotifyRefChanged,
// Clone and the rollouts run on the host's main thread while nothing
// evaluates.
#pragma once
#include "host/framework/OneBlock.h"
#include "host/framework/SkeletonTexmap.h"
#include "host/textures/distance/DistanceQueryTree.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/IParamMap2.h"

#include <atomic>
#include <mutex>

enum TeskDistanceParam : ParamID {
  dist_far_color = 0,
  dist_texmap_far = 1,
  dist_texmap_far_on = 2,
  dist_texmap_far_multiplier = 3,
  dist_distance = 4,
  dist_near_color = 5,
  dist_texmap_near = 6,
  dist_texmap_near_on = 7,
  dist_texmap_near_multiplier = 8,
  dist_inside_color = 9,
  dist_texmap_inside = 10,
  dist_texmap_inside_on = 11,
  dist_texmap_inside_multiplier = 12,
  dist_objects = 13,
  dist_texmap_distance = 14,
  dist_texmap_distance_on = 15,
  dist_texmap_distance_multiplier = 16,
  dist_inside_solid = 17,
  dist_outside_solid = 18,
  dist_outside_color = 19,
  dist_texmap_outside = 20,
  dist_texmap_outside_on = 21,
  dist_texmap_outside_multiplier = 22,
  dist_tex_inside_separate_on = 23,
  dist_tex_outside_separate_on = 24,
};

// The block's three rollouts.
enum TeskDistanceRollout : MapID { distBasicMap = 0, distObjectsMap = 1, distTexturesMap = 2 };

// The sub-texture slots.
enum TeskDistanceSlot : int { slotFar = 0, slotNear = 1, slotInside = 2, slotDistance = 3, slotOutside = 4, slotCount = 5 };

class TeskDistanceTex : public hostkit::OneBlock<hostkit::SkeletonTexmap<>> {
public:
  // One zone or the distance texture as Update caches it.
  struct SubTexture {
    unsigned char on = 1;
    float multiplier = 1;      // the parameter's percent times 0.01
    Texmap* map = nullptr;     // null when switched off
  };

  TeskDistanceTex();
  ~TeskDistanceTex() override;
  static ClassDesc2* classDesc();

  Class_ID ClassID() override;
  void GetClassName(CStr& s) override { s = CStr("TeskDistanceTex"); }
  CStr SubAnimName(int i) override { return CStr(i == 0 ? "TeskDistanceTex Parameters" : ""); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? pblock : nullptr; }
  void SetReference(int i, RefTargetHandle t) override;
  IOResult Save(ISave* isave) override;
  RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle target, PartID& partID, RefMessage message) override;
  ReferenceTarget* Clone(RemapDir& remap) override;
  void Update(TimeValue t, Interval& valid) override;
  void Reset() override;
  Interval Validity(TimeValue t) override;
  ParamDlg* CreateParamDlg(HostWindow* editor, IMtlParams* imp) override;
  AColor EvalColor(ShadeContext& sc) override;
  Point3 EvalNormalPerturb(ShadeContext& sc) override;
  // U and V wrap.
  ULONG GetTextureTiling() { return 3; }
  void InitSlotType(int type) { slotType = type; }

  int NumSubTexmaps() override { return slotCount; }
  Texmap* GetSubTexmap(int i) override;
  int MapSlotType(int) { return slotType; }
  void SetSubTexmap(int i, Texmap* m) override;
  int SubTexmapOn(int i) override;
  CStr GetSubTexmapSlotName(int i) override;
  ReferenceTarget* GetRefTarget() { return this; }

  // Whether the rollouts enable the controls of `param` with the two
  // separate switches i and o.
  static bool enabledBySeparateSwitches(ParamID param, bool i, bool o);
  // The enable rule on the open rollouts.
  void applyEnableRule();

  IParamMap2* basicRollout = nullptr;     // the open rollouts' parameter maps, or null
  IParamMap2* texturesRollout = nullptr;

  // The cached state, read by the evaluation.
  float distance = 10;
  Color farColor{1, 1, 1}, nearColor{0, 0, 0}, insideColor{0, 0, 0}, outsideColor{0, 0, 0};
  int insideSolid = 0, outsideSolid = 0, texInsideSeparateOn = 1, texOutsideSeparateOn = 0;
  SubTexture sub[slotCount];
  int particleFlag = 0;  // the last update met a particle system: every update regathers
  Interval validity = NEVER;

  // The triangle set and its lazily built tree; builds counted for the tests.
  TeskDistance::DistanceQueryTree faces;
  std::atomic<int> treeBuilt{0};
  std::atomic<int> treeBuilds{0};

private:
  // The result of one evaluation: the colour, or the perturbation.
  template <class Value, class ZoneValue>
  Value evaluate(ShadeContext& sc, ZoneValue zone);
  void gather(TimeValue t);
  void addParticles(INode* system);
  std::mutex treeLock;
  int slotType = 0;
};
