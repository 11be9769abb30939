// The scene's environment: background, GI, reflection and refraction colours
// and maps (each of the last three falls back to what precedes it when the
// scene gives none), the global light level and the environment volumes.
// The volumes it adds to the core's volume list are remembered, so that a
// volume is listed once however often the sequence is set up, and renderEnd
// takes out exactly what this object put in. When the scene declares
// environment objects, the object owns the render's environment geometry,
// attached to the sequence data from renderBegin to renderEnd.
#pragma once
#include "framework/base/Table.h"
#include "framework/base/Vector.h"
#include "platform/core/TeskPluginList.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class TextureInterface;
class TeskVolume;
class SquenceDataEnvironmentGeometryImpl;

class SettingsEnvironment : public TeskRenderSettings {
public:
  explicit SettingsEnvironment(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SettingsEnvironment> p);
  void setupSequenceData(TeskSequenceData& sdata) override;
  void setupFrameData(TeskFrameData& fdata) override;
  void renderBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;

  Color bgColor;
  TextureInterface* bgTex = nullptr;
  float bgTexMult = 0;
  Color giColor;
  TextureInterface* giTex = nullptr;
  float giTexMult = 0;
  Color reflectColor;
  TextureInterface* reflectTex = nullptr;
  float reflectTexMult = 0;
  Color refractColor;
  TextureInterface* refractTex = nullptr;
  float refractTexMult = 0;
  TeskPluginList volumes;
  int numEnvironmentObjects = 0;
  SquenceDataEnvironmentGeometryImpl* environmentGeometry = nullptr;  // owned, during a render
  Color globalLightLevel;

private:
  void addVolumes(TeskSequenceData& sdata);

  Table<TeskVolume*> addedVolumes{10};  // what this object put into the core's list
};

}  // namespace TUtils
