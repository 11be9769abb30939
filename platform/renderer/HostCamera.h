// The core type "HostCamera": a host camera object of a host library (as
// HostSceneObject makes it: "library", "class", "set") as the render's
// camera. The object must answer the renderer for the host's query
// 0x2072003 with its physical camera sampler; as a settings plug-in it puts
// that sampler in the camera slot (setupSequenceData), and the render loop
// then gives it renderBegin, frameBegin (which writes the frame's field of
// view and exposure), frameEnd and renderEnd. Where the camera stands is
// the scene's view (a RenderView, else the "camera" block). At renderEnd
// the slot is emptied of it again. The render loop's thread only.
#pragma once
#include "platform/renderer/HostSceneObject.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class TeskCamera;

class HostCamera : public HostSceneObject, public RenderSettingsInterface {
public:
  explicit HostCamera(TeskPluginDesc* desc);
  static void declareParams(ParamBlock<HostCamera> p) { declareHostParams(p); }
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  void setupSequenceData(TeskSequenceData& sdata) override;
  void renderEnd(TeskRenderer* renderer) override;

protected:
  bool checkObject(std::string& why) override;

private:
  TeskCamera* sampler = nullptr;  // the object's, once made
};

PluginDesc* hostCameraDesc();

}  // namespace TUtils
