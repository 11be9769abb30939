// The core type "HostLight": a host light object of a host library (as
// HostSceneObject makes it: "library", "class", "set") on a host-scene node
// of its own at "transform" (animated by its keys, frame n at the host's
// tick of frame n), with a target node at "target_transform" when the scene
// gives one (named after the node + ".Target"), lighting the render as one
// of the loop's own lights.
// The object's light descriptor (CreateLightDesc for the node) must answer
// the renderer for the host's TRenderLightWithChannels part (0x0000FFFF,
// 0x12122005); the plug-in answers EXT_LIGHT with a LightInterface whose
// operations forward to that part, so the loop's light list, shadows,
// samplers, photons and render channels take it as they take their own.
// Each frameBegin places the node and runs the descriptor's Update with the
// render's global context; the descriptor is deleted at renderEnd (and made
// again at the next render's renderBegin). Any host
// light that keeps that part (the IES light, the sun) renders through it
// unchanged.
//
// Threads: the brackets on the render loop's thread; the light operations
// from every render thread at once (the descriptor only reads then).
#pragma once
#include "platform/core/TeskLights.h"
#include "platform/renderer/HostSceneObject.h"

#include <memory>

class HostSceneNode;
class ObjLightDesc;

namespace TUtils {

class TRenderLight;

class HostLight : public HostSceneObject, public LightInterface {
public:
  explicit HostLight(TeskPluginDesc* desc);
  ~HostLight() override;
  static void declareParams(ParamBlock<HostLight> p);
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  void renderBegin(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;

  // LightInterface, forwarded to the descriptor's renderer part.
  Color illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) override;
  int getDiffusePhotonCount() override;
  int getCausticPhotonCount() override;
  void emitPhoton(TeskPhotonContext& pc, int second, float share) override;
  void getEmissionPdfs(TeskContext& rc, float& positionPdf, float& directionPdf) override;
  void getEmissionDirPdf(TeskContext& rc, const Vector& dir, float& directionPdf) override;
  LightSampler* newSampler(TeskContext& rc) override;
  void releaseSampler(TeskContext& rc, LightSampler* sampler) override;
  int getLightKind() override;
  void addRenderChannel(int channelId) override;
  int getRenderChannelCount() override;
  int getRenderChannel(int index) override;

  // The descriptor and its renderer part (null before prepare or after renderEnd).
  ObjLightDesc* lightDesc() const { return desc; }
  TRenderLight* renderLight() const { return part; }

protected:
  bool checkObject(std::string& why) override;

private:
  std::unique_ptr<HostSceneNode> node;
  std::unique_ptr<HostSceneNode> targetNode;  // only with "target_transform"
  ObjLightDesc* desc = nullptr;
  TRenderLight* part = nullptr;
  // The object's descriptor for the node and its renderer part; false with the reason.
  bool makeDesc(std::string& why);
  void dropDesc();
};

PluginDesc* hostLightDesc();

}  // namespace TUtils
