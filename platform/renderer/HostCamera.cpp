#include "platform/renderer/HostCamera.h"

#include "cameras/physical/PhysicalCameraSampler.h"
#include "framework/PluginDescList.h"
#include "platform/core/TeskRenderer.h"
#include "platform/host/sdk/ReferenceTarget.h"

namespace TUtils {

namespace {
// The renderer for the host's query for a camera object's sampler part.
constexpr ULONG physicalCameraSamplerQuery = 0x2072003;
}  // namespace

HostCamera::HostCamera(TeskPluginDesc* desc) : HostSceneObject(desc, CAMERA_CLASS_ID) {}

PluginInterface* HostCamera::getInterface(PluginInterfaceId id) {
  if (id == EXT_RENDER_SETTINGS) return static_cast<RenderSettingsInterface*>(this);
  return TeskPlugin::getInterface(id);
}

bool HostCamera::checkObject(std::string& why) {
  auto* part = static_cast<PhysicalCameraSampler*>(target->GetInterface(physicalCameraSamplerQuery));
  if (!part) {
    why = "the camera object answers no physical camera sampler (0x2072003)";
    return false;
  }
  sampler = part;
  return true;
}

void HostCamera::setupSequenceData(TeskSequenceData& sdata) {
  if (sampler) sdata.camera = sampler;
}

void HostCamera::renderEnd(TeskRenderer* r) {
  if (r && sampler) r->setCameraRaySampler(nullptr, 1, sampler);
  HostSceneObject::renderEnd(r);
}

PluginDesc* hostCameraDesc() {
  static PluginClassDesc<HostCamera> desc(2026122820, "HostCamera", {EXT_TESK_PLUGIN, EXT_RENDER_SETTINGS});
  return &desc;
}

}  // namespace TUtils
