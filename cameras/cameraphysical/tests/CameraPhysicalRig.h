// The built CameraPhysical library in a renderer of the tests: the plug-in
// made by its descriptor, its parameters set as a scene would, and the
// core's call order around it.
#pragma once
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskCamera.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/testing/LoadedLibrary.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

#include <string>
#include <vector>

namespace TUtils {

inline LoadedLibrary& cameraLibrary() {
  static LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_CameraPhysical.so");
  return lib;
}

class PhysicalRig {
public:
  explicit PhysicalRig(int width = 320, int height = 240) : desc(cameraLibrary().find("CameraPhysical")) {
    plugin = desc ? desc->newPlugin(nullptr) : nullptr;
    if (plugin) plugin->setPluginName("cam");
    TeskSequenceData& s = renderer.getSequenceData();
    s.progress = &progress;
    s.outputOptions.framesPerSecond = 30;
    s.unitsInfo.metersScale = 1;
    s.unitsInfo.photometricScale = 1;
    TeskFrameData& f = renderer.getFrameData();
    f.output.imgWidth = width;
    f.output.imgHeight = height;
  }
  ~PhysicalRig() {
    if (plugin) desc->deletePlugin(plugin);
  }
  TeskPluginInterface* tesk() { return static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN)); }
  RenderSettingsInterface* settings() {
    return static_cast<RenderSettingsInterface*>(plugin->getInterface(EXT_RENDER_SETTINGS));
  }
  TeskSetupForProjectionInterface* projection() {
    return static_cast<TeskSetupForProjectionInterface*>(plugin->getInterface(EXT_TESK_SETUP_FOR_PROJECTION));
  }
  void set(const char* name, const TeskParamValue& v) { tesk()->setParameter(new TeskPluginParameter(name, v)); }
  void keys(const char* name, std::vector<TeskPluginParameter::Key> k) {
    tesk()->setParameter(new TeskPluginParameter(name, std::move(k)));
  }
  // The core's order: the set-ups, renderBegin and frameBegin of the
  // plug-in, then those of the camera in the camera slot.
  void begin() {
    settings()->setupSequenceData(sdata());
    tesk()->renderBegin(&renderer);
    settings()->setupFrameData(fdata());
    tesk()->frameBegin(&renderer);
    camera = sdata().camera;
    if (camera) {
      camera->renderBegin(&renderer);
      camera->frameBegin(&renderer);
    }
  }
  void end() {
    if (camera) camera->frameEnd(&renderer);
    tesk()->frameEnd(&renderer);
    if (camera) camera->renderEnd(&renderer);
    tesk()->renderEnd(&renderer);
  }
  std::vector<std::string> lines(ProgressCallback::LineKind kind) const {
    std::vector<std::string> out;
    for (const auto& e : progress.entries())
      if (e.entry == RecordingProgress::entryLine && e.kind == kind) out.push_back(e.text);
    return out;
  }
  TeskSequenceData& sdata() { return renderer.getSequenceData(); }
  TeskFrameData& fdata() { return renderer.getFrameData(); }
  // The primary ray of a pixel's centre through the lens centre, or false.
  bool ray(double x, double y, TraceRay& out, float lu = 0, float lv = 0) {
    double minT, maxT;
    RayDerivatives d;
    return camera && camera->getScreenRay(x, y, 0, lu, lv, out, minT, maxT, &d, nullptr);
  }

  PluginDesc* desc;
  Plugin* plugin = nullptr;
  TeskRenderer renderer;
  RecordingProgress progress;
  TeskCamera* camera = nullptr;
};

}  // namespace TUtils
