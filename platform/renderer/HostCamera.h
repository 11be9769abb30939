// The core type "HostCamera": a host camera object of a host library (as
// HostSceneObject makes it: "library", "class", "set") as the render's
// camera. The object must answer the renderer for the host's query
// 0x2072003 with its physical camera sampler; as a settings plug-in it puts
// that sampler in the camera slot (setupSequenceData), and the render loop
// then gives it renderBegin, frameBegin (which writes the frame's field of
// view and exposure), frameEnd and renderEnd. At renderEnd the slot is
// emptied of it again.
//
// Where the camera stands: with "transform" given, the camera sits on a
// host-scene node of that transform (animated by its keys, frame n at tick
// 160 n), looking down the node's -z; with "target_transform" given too,
// the node has a target node there, the camera node turns to look at it
// (the node's y axis kept as near up as it goes, as the host's look-at
// binding does) and the camera takes the distance to it as its target
// distance (UpdateTargDistance) at each frame, before the sampler's
// frameBegin. Each frame's set-up then writes the node's view into the
// frame (the render view, where the scene has one, writes its own after).
// Without "transform" the view is the scene's (a RenderView, else the
// "camera" block). The render loop's thread only.
#pragma once
#include "platform/renderer/HostSceneObject.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

#include <memory>

class HostSceneNode;

namespace TUtils {

class TeskCamera;

class HostCamera : public HostSceneObject, public RenderSettingsInterface {
public:
  explicit HostCamera(TeskPluginDesc* desc);
  ~HostCamera() override;
  static void declareParams(ParamBlock<HostCamera> p);
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  void setupSequenceData(TeskSequenceData& sdata) override;
  void setupFrameData(TeskFrameData& fdata) override;
  void renderEnd(TeskRenderer* renderer) override;

protected:
  bool checkObject(std::string& why) override;

private:
  TeskCamera* sampler = nullptr;  // the object's, once made
  // The camera's node and its target's, made with the object when the scene places it.
  std::unique_ptr<HostSceneNode> node, targetNode;
};

PluginDesc* hostCameraDesc();

}  // namespace TUtils
