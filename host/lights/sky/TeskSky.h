// TeskSky: the host texture map "TeskSky" of tesksky2011, a physically based
// daylight sky for the environment: for a view direction it returns the
// sky of the daylight model (lights/skymodel/: Preetham, CIE clear or CIE
// overcast) plus the sun disc. With `manual_sun_node` on the sun is the
// picked node's Z axis (the zenith without one) and the sky's own block
// gives the rest; off, the sky looks for the scene's TeskSun at every
// Update and takes everything from it (the model's defaults without one).
//
// Update rebuilds the record and the model; EvalColor only reads them, so
// the renderer's threads may evaluate at once while nothing updates. A
// shade context of the renderer also gives the ray's sampling density and
// flags, which weigh the sun disc against the sun light's own sampling;
// any other shade context sees the sky without the disc.
//
// Saving writes the material-base data (0x4000) and the load version
// (0x4001); a sky of an older version is brought up to date after loading.
// Ownership: the map owns its model; the host owns the block.
#pragma once
#include "host/framework/OneBlock.h"
#include "host/framework/SkeletonTexmap.h"
#include "lights/skymodel/SkyData.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/PostLoadCallback.h"

#include <cstdint>

enum TeskSkyParam : ParamID {
  sky_sun_node = 0,
  sky_sun_turbidity = 1,
  sky_manual_sun_node = 2,
  sky_sun_intensity_multiplier = 3,
  sky_sun_size_multiplier = 4,
  sky_sun_ozone = 5,
  sky_sun_water = 6,
  sky_sun_invisible = 7,
  sky_legacy_model = 8,  // stored, never read; the post-load fix-up sets it
  sky_stored_flag = 9,   // stored, never read
  sky_sky_model = 10,
  sky_indirect_horiz_illum = 11,
  sky_sun_filter_color = 12,
};

class TeskSky : public hostkit::OneBlock<hostkit::SkeletonTexmap<>>, public PostLoadCallback {
public:
  // The load version of skies this library writes.
  static constexpr uint32_t kCurrentVersion = 2;
  static constexpr USHORT kVersionChunk = 0x4001;

  TeskSky();
  ~TeskSky() override;
  static ClassDesc2* classDesc();

  Class_ID ClassID() override;
  void GetClassName(CStr& s) override { s = CStr("TeskSky"); }
  CStr SubAnimName(int i) override { return CStr(i == 0 ? "Params" : ""); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? pblock : nullptr; }
  void SetReference(int i, RefTargetHandle t) override;
  RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle target, PartID& partID, RefMessage message) override;
  ReferenceTarget* Clone(RemapDir& remap) override;
  void Update(TimeValue t, Interval& valid) override;
  void Reset() override;
  Interval Validity(TimeValue t) override;
  ParamDlg* CreateParamDlg(HostWindow* editor, IMtlParams* imp) override;
  // The sky along sc's view, alpha 1; black before the first Update.
  AColor EvalColor(ShadeContext& sc) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override { version = 0; iload->RegisterPostLoadCallback(this); return SkeletonTexmap::Load(iload); }

  // The post-load fix-up of a sky of an older version.
  void proc(ILoad* iload) override;
  int Priority() override { return 5; }

  // The scene's sun the automatic sky follows: the first enabled TeskSun in
  // the search order (root, then children last to first, each before its
  // own), else the first sun met, else null.
  static INode* findSceneSun();

  TUtils::SunSkyParams params;        // the record of the last Update
  INode* sunNode = nullptr;           // the node the last Update used (not a reference)
  TUtils::_SkyData* model = nullptr;  // owned; null until the first Update
  uint32_t version = kCurrentVersion;
  Interval validity = NEVER;

protected:
  IOResult loadChunk(ILoad* iload, USHORT id) override;
};

// The sky of `model` along the unit direction d (world Z up, already lifted
// above the horizon) for a ray chosen with sampling density `density`, the
// disc left out when `noDisc` is set; black without a model.
TUtils::Color evalSkyColor(const TUtils::_SkyData* model, const TUtils::Vector& d, float density, int noDisc);
