// The host's own photometric light (LightscapeLight, Class_ID 0x658D4F97,
// 0x72CD4259, super class light): what a plug-in light sets up as the
// light the viewports shade with in its place. It holds one value of each
// setting (whatever the time a setter is given): the light switch, its
// distribution (a photometric web for an IES file), the web file as an
// asset, the web's rotations about X, Y and Z in degrees, how its
// intensity is given and the intensity, shadows and the affect switches,
// the target distance, whether its colour comes from a colour temperature,
// the temperature in kelvin and the filter colour, and the controllers of
// the temperature and of the filter colour (references 0 and 1). Each
// setter appends one line to `calls` ("SetDistribution 3"), so that a test
// sees which calls a plug-in made and in which order.
//
// EvalLightState answers an omni light of the filter colour and the
// intensity, on, shadows and affect switches as held (an extra field of
// 0x100 answered 0x120); GetInterface answers the two viewport-shading
// interfaces with parts of its own. Saved: its settings (chunk 0x100) and
// the web file's name (0x110); loading checks each chunk's length.
//
// Made by the host (Interface::CreateInstance, or the class descriptor
// lightscapeLightClassDesc() the loader finds); in libtesk_hostui.so;
// owned by whoever references it; main thread.
#pragma once
#include "platform/host/sdk/AssetManagement.h"
#include "platform/host/sdk/ExclList.h"
#include "platform/host/sdk/GenLight.h"
#include "platform/host/sdk/WindowTypes.h"

#include <string>
#include <vector>

class ClassDesc;
class Control;

inline Class_ID lightscapeLightClassID() { return Class_ID(0x658D4F97, 0x72CD4259); }
// The two interfaces of a light that the viewports' photometric shading asks for.
inline Interface_ID viewportShadingInterface1() { return Interface_ID(0x1F460C2B, 0xC0614DB7); }
inline Interface_ID viewportShadingInterface2() { return Interface_ID(0x27CE27AE, 0x376451AF); }

class HOSTUI_API LightscapeLight : public GenLight {
public:
  // How the light's intensity spreads over directions.
  enum DistTypes : int { ISOTROPIC_DIST = 0, SPOTLIGHT_DIST = 1, DIFFUSE_DIST = 2, WEB_DIST = 3 };
  // What the intensity value is: a flux in lumens, an intensity in candelas, an illuminance.
  enum IntensityType : int { LUMENS = 0, CANDELAS = 1, LUX_AT = 2 };

  LightscapeLight();
  ~LightscapeLight() override;

  Class_ID ClassID() override { return lightscapeLightClassID(); }
  void GetClassName(CStr& s) override { s = CStr("LightscapeLight"); }
  int NumRefs() override { return 2; }
  RefTargetHandle GetReference(int i) override;
  void SetReference(int i, RefTargetHandle t) override;
  ReferenceTarget* Clone(RemapDir& remap) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
  BaseInterface* GetInterface(Interface_ID id) override;
  using GenLight::GetInterface;

  RefResult EvalLightState(TimeValue t, Interval& valid, LightState* ls) override;
  GenLight* NewLight(int type) override { return new LightscapeLight; }
  void SetUseLight(int on) override;
  BOOL GetUseLight() override { return held.on; }
  void SetIntensity(TimeValue t, float f) override;
  float GetIntensity(TimeValue t, Interval& valid) override { return held.intensity; }
  void SetShadow(int on) override;
  int GetShadow() override { return held.shadow; }
  void SetAffectDiffuse(BOOL on) override;
  BOOL GetAffectDiffuse() override { return held.affectDiffuse; }
  void SetAffectSpecular(BOOL on) override;
  BOOL GetAffectSpecular() override { return held.affectSpecular; }
  void SetTDist(TimeValue t, float d) override;
  float GetTDist(TimeValue t, Interval& valid) override { return held.targetDistance; }
  ExclList& GetExclusionList() override { return exclusion; }
  void SetExclusionList(ExclList& list) override { exclusion = list; }

  // The photometric light's own operations.
  virtual void SetDistribution(DistTypes kind);
  virtual DistTypes GetDistribution() const { return DistTypes(held.distribution); }
  virtual void SetWebFile(const MaxSDK::AssetManagement::AssetUser& file);
  virtual const MaxSDK::AssetManagement::AssetUser& GetWebFile() const { return webFile; }
  virtual void SetWebRotateX(float degrees);
  virtual void SetWebRotateY(float degrees);
  virtual void SetWebRotateZ(float degrees);
  virtual float GetWebRotateX() const { return held.rotation[0]; }
  virtual float GetWebRotateY() const { return held.rotation[1]; }
  virtual float GetWebRotateZ() const { return held.rotation[2]; }
  virtual void SetIntensityType(IntensityType kind);
  virtual IntensityType GetIntensityType() const { return IntensityType(held.intensityType); }
  virtual void SetUseKelvin(BOOL on);
  virtual BOOL GetUseKelvin() const { return held.useKelvin; }
  virtual void SetKelvin(TimeValue t, float kelvin);
  virtual float GetKelvin(TimeValue t, Interval& valid) const { return held.kelvin; }
  virtual void SetRGBFilter(TimeValue t, const Point3& rgb);
  virtual Point3 GetRGBFilter(TimeValue t, Interval& valid) const;
  // The controllers of the temperature and of the filter colour (null: none); the light references them.
  virtual void SetKelvinControl(Control* c);
  virtual Control* GetKelvinControl() const { return kelvinControl; }
  virtual void SetFilterControl(Control* c);
  virtual Control* GetFilterControl() const { return filterControl; }

  // The setters called, one line each, in their order (not saved, not cloned).
  std::vector<std::string> calls;

  // What the light holds, as its settings chunk saves it.
  struct Held {
    int32_t on = 1, distribution = ISOTROPIC_DIST, intensityType = CANDELAS, shadow = 0, affectDiffuse = 1,
            affectSpecular = 1, useKelvin = 0;
    float rotation[3] = {0, 0, 0};
    float intensity = 1500, targetDistance = 240, kelvin = 3600;
    float filter[3] = {1, 1, 1};
  };
  const Held& settings() const { return held; }

private:
  void record(const char* call, double value);
  void record(const char* call, const std::string& value);
  // Sets one held value and records the call.
  void keep(int32_t& field, int value, const char* call);
  void keep(float& field, float value, const char* call);

  Held held;
  MaxSDK::AssetManagement::AssetUser webFile;
  ExclList exclusion;
  Control* kelvinControl = nullptr;  // reference 0
  Control* filterControl = nullptr;  // reference 1
  struct Part : BaseInterface {
    explicit Part(Interface_ID id) : id(id) {}
    Interface_ID GetID() override { return id; }
    Interface_ID id;
  } shading1{viewportShadingInterface1()}, shading2{viewportShadingInterface2()};
};

// The class descriptor the host finds the light by (as the loader does for a saved one).
HOSTUI_API ClassDesc* lightscapeLightClassDesc();
