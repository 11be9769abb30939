// The host's light objects (super class LIGHT_CLASS_ID): LightObject is an
// object a light node carries, with what the viewports' interactive shading
// asks of it (its LightState at a time) and the renderer's descriptor of it
// for a render (CreateLightDesc); GenLight is the base of the lights a
// plug-in adds, with the settings of the host's standard lights that a
// light may keep or ignore (colour, intensity, attenuation, hotspot and
// falloff, shadows, projector maps, its exclusion list). The defaults answer
// a light that keeps nothing. Main thread.
#pragma once
#include "platform/host/sdk/AColor.h"
#include "platform/host/sdk/Matrix3.h"
#include "platform/host/sdk/Object.h"

class Control;
class ExclList;
class INode;
class ObjLightDesc;
class RenderGlobalContext;
class Texmap;

// Light types of LightState::type.
enum LightType { OMNI_LGT = 0, SPOT_LGT = 1, DIRECT_LGT = 2, AMBIENT_LGT = 3 };
// LightState::extra: the host's marker of a light evaluated for a
// photometric viewport, and the answer of a light that serves it.
constexpr ULONG LIGHT_STATE_EXTRA_ASKED = 0x100, LIGHT_STATE_EXTRA_SERVED = 0x120;

// A light at one time, as the viewports shade with it.
struct LightState {
  LightType type = OMNI_LGT;
  Matrix3 tm;
  Color color;
  float intens = 0;
  float hotsize = 0, fallsize = 0;
  int useNearAtten = 0;
  float nearAttenStart = 0, nearAttenEnd = 0;
  int useAtten = 0;
  float attenStart = 0, attenEnd = 0;
  int shape = 0;
  float aspect = 0;
  BOOL overshoot = FALSE;
  BOOL shadow = FALSE;
  BOOL on = FALSE;
  BOOL ambientOnly = FALSE;
  BOOL affectDiffuse = FALSE, affectSpecular = FALSE;
  ULONG extra = 0;
};

class LightObject : public Object {
public:
  SClass_ID SuperClassID() override { return LIGHT_CLASS_ID; }
  // The state at t into ls, `valid` narrowed to where it holds; REF_SUCCEED when filled.
  virtual RefResult EvalLightState(TimeValue t, Interval& valid, LightState* ls) { return REF_FAIL; }
  // The renderer's descriptor of the light on `node` for one render (the
  // renderer deletes it), or null.
  virtual ObjLightDesc* CreateLightDesc(INode* node, BOOL forceShadowBuffer = FALSE) { return nullptr; }
  virtual ObjLightDesc* CreateLightDesc(RenderGlobalContext* rgc, INode* node, BOOL forceShadowBuffer = FALSE) {
    return CreateLightDesc(node, forceShadowBuffer);
  }
  virtual void SetUseLight(int on) {}
  virtual BOOL GetUseLight() { return FALSE; }
  virtual void SetHotspot(TimeValue t, float f) {}
  virtual float GetHotspot(TimeValue t, Interval& valid) { return 0; }
  virtual void SetFallsize(TimeValue t, float f) {}
  virtual float GetFallsize(TimeValue t, Interval& valid) { return 0; }
  virtual void SetAtten(TimeValue t, int which, float f) {}
  virtual float GetAtten(TimeValue t, int which, Interval& valid) { return 0; }
  virtual void SetTDist(TimeValue t, float d) {}
  virtual float GetTDist(TimeValue t, Interval& valid) { return 0; }
  virtual void SetConeDisplay(int on, int notify = TRUE) {}
  virtual BOOL GetConeDisplay() { return FALSE; }
  virtual int GetShadowMethod() { return 0; }
  virtual void SetRGBColor(TimeValue t, const Point3& rgb) {}
  virtual Point3 GetRGBColor(TimeValue t, Interval& valid) { return Point3(0, 0, 0); }
  virtual void SetIntensity(TimeValue t, float f) {}
  virtual float GetIntensity(TimeValue t, Interval& valid) { return 0; }
  virtual void SetAspect(TimeValue t, float f) {}
  virtual float GetAspect(TimeValue t, Interval& valid) { return 0; }
  virtual void SetUseAtten(int on) {}
  virtual BOOL GetUseAtten() { return FALSE; }
  virtual void SetAttenDisplay(int on) {}
  virtual BOOL GetAttenDisplay() { return FALSE; }
  virtual void Enable(int on) {}
  virtual void SetMapBias(TimeValue t, float f) {}
  virtual float GetMapBias(TimeValue t, Interval& valid) { return 0; }
  virtual void SetMapRange(TimeValue t, float f) {}
  virtual float GetMapRange(TimeValue t, Interval& valid) { return 0; }
  virtual void SetMapSize(TimeValue t, int f) {}
  virtual int GetMapSize(TimeValue t, Interval& valid) { return 0; }
  virtual void SetRayBias(TimeValue t, float f) {}
  virtual float GetRayBias(TimeValue t, Interval& valid) { return 0; }
  virtual int GetUseGlobal() { return 0; }
  virtual void SetUseGlobal(int on) {}
  virtual int GetShadow() { return 0; }
  virtual void SetShadow(int on) {}
  virtual int GetShadowType() { return 0; }
  virtual void SetShadowType(int type) {}
  virtual int GetAbsMapBias() { return 0; }
  virtual void SetAbsMapBias(int on) {}
  virtual int GetOvershoot() { return 0; }
  virtual void SetOvershoot(int on) {}
  virtual int GetProjector() { return 0; }
  virtual void SetProjector(int on) {}
  virtual ExclList* GetExclList() { return nullptr; }
  // Whether the exclusion list includes rather than excludes.
  virtual BOOL Include() { return FALSE; }
  virtual Texmap* GetProjMap() { return nullptr; }
  virtual void SetProjMap(Texmap* map) {}
  // The distance to the node's target, when it has one, becomes the target distance.
  virtual void UpdateTargDistance(TimeValue t, INode* node) {}
};

class GenLight : public LightObject {
public:
  // A new light of the class (the type is the standard lights' own).
  virtual GenLight* NewLight(int type) { return nullptr; }
  virtual int Type() { return OMNI_LGT; }
  virtual void SetType(int type) {}
  virtual BOOL IsSpot() { return FALSE; }
  virtual BOOL IsDir() { return FALSE; }
  virtual void SetSpotShape(int shape) {}
  virtual int GetSpotShape() { return 0; }
  virtual void SetHSVColor(TimeValue t, const Point3& hsv) {}
  virtual Point3 GetHSVColor(TimeValue t, Interval& valid) { return Point3(0, 0, 0); }
  virtual void SetContrast(TimeValue t, float f) {}
  virtual float GetContrast(TimeValue t, Interval& valid) { return 0; }
  virtual void SetUseAttenNear(int on) {}
  virtual BOOL GetUseAttenNear() { return FALSE; }
  virtual void SetAttenNearDisplay(int on) {}
  virtual BOOL GetAttenNearDisplay() { return FALSE; }
  virtual ExclList& GetExclusionList() = 0;
  virtual void SetExclusionList(ExclList& list) = 0;
  virtual BOOL SetHotSpotControl(Control* c) { return FALSE; }
  virtual BOOL SetFalloffControl(Control* c) { return FALSE; }
  virtual BOOL SetColorControl(Control* c) { return FALSE; }
  virtual Control* GetHotSpotControl() { return nullptr; }
  virtual Control* GetFalloffControl() { return nullptr; }
  virtual Control* GetColorControl() { return nullptr; }
  virtual void SetAffectDiffuse(BOOL on) {}
  virtual BOOL GetAffectDiffuse() { return FALSE; }
  virtual void SetAffectSpecular(BOOL on) {}
  virtual BOOL GetAffectSpecular() { return FALSE; }
  virtual void SetDecayType(BOOL onOff) {}
  virtual BOOL GetDecayType() { return 0; }
  virtual void SetDecayRadius(TimeValue t, float f) {}
  virtual float GetDecayRadius(TimeValue t, Interval& valid) { return 0; }
  virtual void SetDiffuseSoft(TimeValue t, float f) {}
  virtual float GetDiffuseSoft(TimeValue t, Interval& valid) { return 0; }
  virtual void SetShadColor(TimeValue t, const Point3& rgb) {}
  virtual Point3 GetShadColor(TimeValue t, Interval& valid) { return Point3(0, 0, 0); }
  virtual BOOL GetLightAffectsShadow() { return FALSE; }
  virtual void SetLightAffectsShadow(BOOL on) {}
  virtual void SetShadMult(TimeValue t, float f) {}
  virtual float GetShadMult(TimeValue t, Interval& valid) { return 0; }
};
