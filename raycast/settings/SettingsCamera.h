// The renderer's built-in camera: projection type and shape. Its
// EXT_TESK_SETUP_FOR_PROJECTION part makes the same copies as the render
// settings part but ignores dont_affect_settings.
#pragma once
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class SettingsCamera : public TeskRenderSettings {
public:
  explicit SettingsCamera(TeskPluginDesc* desc) : TeskRenderSettings(desc) {}
  static void declareParams(ParamBlock<SettingsCamera> p);
  PluginInterface* getInterface(PluginInterfaceId id) override;
  void setupSequenceData(TeskSequenceData& sdata) override;
  void setupFrameData(TeskFrameData& fdata) override;

  int type = 0;
  float height = 0, dist = 0, fov = 0;
  int autoFit = 0;
  float curve = 0;
  int dontAffectSettings = 0;

private:
  class Projection : public TeskSetupForProjectionInterface {
  public:
    explicit Projection(SettingsCamera& owner) : owner(owner) {}
    PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(&owner); }
    void setupSequenceData(TeskSequenceData& sdata) override;
    void setupFrameData(TeskFrameData& fdata) override;

  private:
    SettingsCamera& owner;
  };

  void writeSequence(TeskSequenceData& sdata);
  void writeFrame(TeskFrameData& fdata);

  Projection projection{*this};
};

}  // namespace TUtils
