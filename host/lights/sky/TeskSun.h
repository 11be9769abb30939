// TeskSun: the host light "TeskSun" of tesksky2011, a directional sun whose
// direction is its node's Z axis (normally aimed by a target) and whose
// colour follows the daylight model of lights/skymodel/ (turbidity, ozone,
// water vapour, size, filter colour). It also tells the sky map TeskSky
// where the sun is and which sky to draw: fillSunSkyParams hands both the
// same SunSkyParams record.
//
// The viewports' light state is a directional light of the model's sun
// colour over its mean (black below the horizon, where that colour is
// black). Saving writes the exclusion list (0x200) and the load flag
// (0x300); a sun of an older file, without the flag, gets parameter 10 on
// and `lighting units` off after loading. The library's create mode makes a
// sun with its target and offers the environment sky (TeskSunCreate.h);
// the viewports draw its gizmo.
//
// Ownership: the sun owns its model (deleted with it); the host owns the
// block. Threads: the host's main thread only; a render keeps a model of its
// own, so this one is never read by render threads.
#pragma once
#include "host/framework/OneBlock.h"
#include "lights/skymodel/SkyData.h"
#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/PostLoadCallback.h"
#include "platform/host/trender/TRenderLightInterface.h"

#include <cstdint>

class IParamMap2;

enum TeskSunParam : ParamID {
  sun_enabled = 0,
  sun_turbidity = 1,
  sun_intensity_multiplier = 2,
  sun_size_multiplier = 3,
  sun_shadow_subdivs = 4,
  sun_ozone = 5,
  sun_shadow_bias = 6,
  sun_photon_emit_radius = 7,
  sun_water_vapour = 8,
  sun_invisible = 9,
  sun_legacy_flag = 10,  // stored, never read; the post-load fix-up sets it
  sun_lighting_units = 11,
  sun_sky_model = 12,
  sun_indirect_horiz_illum = 13,
  sun_affect_diffuse = 14,
  sun_affect_specular = 15,
  sun_cast_atmospheric_shadows = 16,
  sun_filter_color = 17,
};

// The sky models of `sky_model` (the sun's and the sky's).
enum SkyModelKind : int { skyPreetham = 0, skyCIEClear = 1, skyCIEOvercast = 2 };

class TeskSun : public hostkit::OneBlock<TUtils::TRenderLightInterface>, public PostLoadCallback {
public:
  // The load flag of suns this library writes.
  static constexpr uint32_t kCurrentLoadFlag = 1;

  TeskSun();
  ~TeskSun() override;
  static ClassDesc2* classDesc();

  // Host object protocol.
  Class_ID ClassID() override;
  void GetClassName(CStr& s) override { s = CStr("TeskSun"); }
  CStr SubAnimName(int i) override { return CStr(i == 0 ? "TeskSun Parameters" : ""); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? pblock : nullptr; }
  void SetReference(int i, RefTargetHandle t) override;
  RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle target, PartID& partID, RefMessage message) override;
  ReferenceTarget* Clone(RemapDir& remap) override;
  Interval ObjectValidity(TimeValue) override { return FOREVER; }
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;

  // The post-load fix-up of a sun of an older file.
  void proc(ILoad* iload) override;
  int Priority() override { return 5; }

  // The sun's part of `params` at t (its node's direction and position,
  // the block, the renderer's flags, the target distance); `valid` narrowed
  // by the transforms. Without a node, `params` becomes the defaults.
  // Virtual so that the sky and the render-time light of other modules
  // reach the sun's own code.
  virtual void fillSunSkyParams(INode* node, TimeValue t, TUtils::SunSkyParams& params, Interval& valid);
  // Asks whether a TeskSky should go into the environment slot; on Yes adds it.
  virtual void offerSkyEnvironment();
  // Puts a new TeskSky "DefaultTeskSky" into the environment slot and turns
  // the slot's switch on; a map already there is replaced only when the
  // user agrees.
  void addSkyEnvironmentMap();

  // The light's host operations.
  RefResult EvalLightState(TimeValue t, Interval& valid, LightState* ls) override;
  GenLight* NewLight(int) override { return new TeskSun; }
  // The sun's descriptor for a render (TeskSunObjLightDesc), null when it cannot be made.
  ObjLightDesc* CreateLightDesc(INode* node, BOOL forceShadowBuffer = FALSE) override;
  using TRenderLightInterface::CreateLightDesc;
  void SetUseLight(int on) override;
  BOOL GetUseLight() override;
  void Enable(int on) override { SetUseLight(on); }
  void SetRayBias(TimeValue t, float f) override;
  float GetRayBias(TimeValue t, Interval& valid) override;
  void SetAffectDiffuse(BOOL on) override;
  BOOL GetAffectDiffuse() override;
  void SetAffectSpecular(BOOL on) override;
  BOOL GetAffectSpecular() override;
  Point3 GetRGBColor(TimeValue, Interval&) override { return Point3(1, 1, 1); }
  Point3 GetHSVColor(TimeValue, Interval&) override { return Point3(1, 1, 1); }
  float GetIntensity(TimeValue, Interval&) override { return 1; }
  float GetAtten(TimeValue, int, Interval&) override { return 0; }
  float GetTDist(TimeValue, Interval&) override { return 0; }
  float GetDecayRadius(TimeValue, Interval&) override { return 0; }
  int GetShadow() override { return 1; }
  int GetOvershoot() override { return 1; }
  // Whatever `on` says, the overshoot stays on; the user is offered the sky.
  void SetOvershoot(int) override { offerSkyEnvironment(); }
  int GetShadowType() override { return 0xFFFF; }
  int Type() override { return DIRECT_LGT; }
  BOOL IsDir() override { return TRUE; }
  BOOL GetDecayType() override { return 0; }

  // Creation and the viewports (TeskSunCreate.cpp, TeskSunGizmo.cpp): the
  // sun disc as seen from the target (ten times enlarged), the arrow along
  // the light, the centre marker, the target line and, while selected, the
  // cylinder photons leave from; in the node's space.
  CreateMouseCallBack* GetCreateMouseCallBack() override;
  int Display(TimeValue t, INode* node, ViewExp* vpt, int flags) override;
  int HitTest(TimeValue t, INode* node, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) override;
  void GetLocalBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) override;
  void GetWorldBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) override;

  // The command panel's rollout (TeskSunRollout.cpp), with its "Exclude..." button.
  void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
  void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override;

  IParamMap2* rollout = nullptr;  // the command panel's map while open
  TUtils::SunSkyParams params;    // filled for the light state
  TUtils::_SkyData* model = nullptr;  // owned; null until the first light state
  uint32_t loadFlag = kCurrentLoadFlag;
};

// What the current renderer answers for the sun and the sky: the
// absolute-units flag (its first answer, 0 without the renderer's
// interface) and the physical-scale flag (its second, 1 without).
void readRendererFlags(TUtils::SunSkyParams& params);

// The sun rollout's "Exclude..." button (its id taken once from the library's control counter).
int teskSunExcludeButtonId();
// Enables the map's `indirect_horiz_illum` exactly when its `sky_model` is not Preetham's.
void enableHorizontalIllumination(IParamMap2* map);
