/*
 * Wraps a host light so that the loop can light with it through a descriptor and that descriptor's
 * renderer part. checkObject builds the node, the optional target node and the first descriptor;
 * frameBegin moves the nodes and updates the descriptor; renderEnd deletes it and the next
 * renderBegin makes another. The light operations go straight to the part, and a null part gives a
 * light that adds nothing. The descriptor and the part are set and cleared together, so testing
 * either one is enough.
 */
#include "platform/renderer/HostLight.h"

#include "framework/PluginDescList.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "platform/host/HostScene.h"
#include "platform/host/sdk/GenLight.h"
#include "platform/host/sdk/ObjLightDesc.h"
#include "platform/host/trender/TRenderLight.h"
#include "platform/host/trender/TeskCore.h"

namespace TUtils {

HostLight::HostLight(TeskPluginDesc* desc) : HostSceneObject(desc, LIGHT_CLASS_ID) {}

// A render that reached renderEnd has dropped the descriptor already; the call here covers a light
// prepared but never ended.
HostLight::~HostLight() { dropDesc(); }

void HostLight::declareParams(ParamBlock<HostLight> p) {
  declareHostParams(p);
  p.Transform("transform", Transform::identity(), "The light node's transform (an IES light's nadir along its -z)");
  p.Transform("target_transform", Transform::identity(),
              "The transform of the light node's target, when given (a sun's target sets its distance)");
}

PluginInterface* HostLight::getInterface(PluginInterfaceId id) {
  // LightInterface is a second base, so the cast is needed to hand out the address of that base
  // and not of the plug-in.
  if (id == EXT_LIGHT) return static_cast<LightInterface*>(this);
  return TeskPlugin::getInterface(id);
}

bool HostLight::checkObject(std::string& why) {
  node = std::make_unique<HostSceneNode>();
  node->name = getPluginName() ? getPluginName() : "light";
  node->object = static_cast<Object*>(target);
  // The parameter's presence decides whether there is a target, not its value: a target given at
  // the identity transform still gets a node.
  if (getParameter("target_transform")) {
    targetNode = std::make_unique<HostSceneNode>();
    targetNode->name = node->name + ".Target";
    targetNode->SetIsTarget(TRUE);
    // A plain pointer between the two nodes; both are owned by this light, so they live equally
    // long.
    node->target = targetNode.get();
  }
  return makeDesc(why);
}

// Called from checkObject for the first render and from renderBegin for later ones. It needs the
// node to exist, since the descriptor is made for it. On failure both pointers are null and the
// reason is in why.
bool HostLight::makeDesc(std::string& why) {
  desc = static_cast<LightObject*>(target)->CreateLightDesc(&globalContext(), node.get());
  if (!desc) {
    why = "the light object makes no light descriptor";
    return false;
  }
  part = static_cast<TRenderLight*>(desc->GetInterface(renderLightWithChannelsID()));
  if (!part) {
    // Without its part the descriptor is of no use here, and leaving it would make frameBegin
    // update a light that cannot illuminate.
    dropDesc();
    why = "the light descriptor answers no renderer light (0x0000FFFF, 0x12122005)";
    return false;
  }
  // The link back to the loop's light sits in the part, so it has to be set again for each new
  // descriptor.
  part->renderLoopLight = static_cast<LightInterface*>(this);
  return true;
}

void HostLight::renderBegin(TeskRenderer* renderer) {
  HostSceneObject::renderBegin(renderer);
  // A render after the first makes the descriptor the last one's end deleted.
  std::string why;
  // In the first render checkObject has already made the descriptor and this is skipped. A failure
  // is only logged: the part stays null and the render goes on without this light.
  if (!desc && target && node && !makeDesc(why))
    if (ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr)
      log->error("%s: %s; it lights nothing\n", getPluginName(), why.c_str());
}

// The part is an interface obtained from the descriptor, so it is not deleted by itself, but it
// must be nulled along with it or the light operations would call into freed memory. Calling this
// twice does no harm.
void HostLight::dropDesc() {
  delete desc;
  desc = nullptr;
  part = nullptr;
}

void HostLight::frameBegin(TeskRenderer* renderer) {
  HostSceneObject::frameBegin(renderer);
  // A descriptor implies a node, because makeDesc builds it from one; so the node needs no test
  // below.
  if (!desc || !renderer) return;
  const double frame = renderer->getFrameData().t;
  const TimeValue t = hostTicks(frame);
  const Transform tm = getParameter("transform") ? getParameter("transform")->getTransform(0, frame) : Transform::identity();
  // One key at this frame's tick replaces the keys of the frame before, so the node holds just the
  // current placement.
  node->keys = {{t, hostMatrix(TraceTransform(tm.m, TracePoint(tm.offs)))}};
  if (targetNode) {
    // The target node exists only if this parameter was there in checkObject, which is why the
    // parameter is read without a null test.
    const Transform at = getParameter("target_transform")->getTransform(0, frame);
    targetNode->keys = {{t, hostMatrix(TraceTransform(at.m, TracePoint(at.offs)))}};
  }
  RenderGlobalContext& global = globalContext();
  // The time is set before Update, which receives this same context; the nodes are also placed by
  // then, so the descriptor sees the new frame throughout.
  global.time = t;
  const RendContext context;
  desc->Update(t, context, &global, TRUE, TRUE);
}

void HostLight::renderEnd(TeskRenderer* renderer) {
  // Leaves desc null, which is what makes the next renderBegin build a new descriptor.
  dropDesc();
  HostSceneObject::renderEnd(renderer);
}

// Black when there is no part, so a light that failed to build adds nothing to the sum.
Color HostLight::illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample*) {
  return part ? part->directLight(rc, brdf) : Color(0.0f);
}
// The part has a single photon count; it serves for both the diffuse and the caustic map.
int HostLight::getDiffusePhotonCount() { return part ? part->getPhotonCount() : 0; }
int HostLight::getCausticPhotonCount() { return part ? part->getPhotonCount() : 0; }
// The part's call takes no photon index, so the int is dropped and only the share is passed on.
void HostLight::emitPhoton(TeskPhotonContext& pc, int, float share) {
  if (part) part->emitPhoton(pc, share);
}
// Without a part the interface's own default fills in the densities, so the caller's references
// are not left to this class.
void HostLight::getEmissionPdfs(TeskContext& rc, float& positionPdf, float& directionPdf) {
  if (part) return part->getEmissionPdfs(rc, positionPdf, directionPdf);
  LightInterface::getEmissionPdfs(rc, positionPdf, directionPdf);
}
void HostLight::getEmissionDirPdf(TeskContext& rc, const Vector& dir, float& directionPdf) {
  if (part) return part->getEmissionDirPdf(rc, dir, directionPdf);
  LightInterface::getEmissionDirPdf(rc, dir, directionPdf);
}
// A caller may get null here when there is no part; release goes to the part that made the
// sampler.
LightSampler* HostLight::newSampler(TeskContext& rc) { return part ? part->newSampler(rc) : nullptr; }
void HostLight::releaseSampler(TeskContext& rc, LightSampler* sampler) {
  if (part) part->releaseSampler(rc, sampler);
}
int HostLight::getLightKind() { return part ? part->getLightKind() : 0; }
void HostLight::addRenderChannel(int channelId) {
  if (part) part->addRenderChannel(channelId);
}
int HostLight::getRenderChannelCount() { return part ? part->getRenderChannelsCount() : 0; }
// With no part the count above is 0, and -1 stands for no channel if an index is asked for anyway.
int HostLight::getRenderChannel(int index) { return part ? part->getRenderChannel(index) : -1; }

PluginDesc* hostLightDesc() {
  static PluginClassDesc<HostLight> desc(2026122821, "HostLight", {EXT_TESK_PLUGIN, EXT_LIGHT});
  return &desc;
}

}  // namespace TUtils
