/*
 * Sets up a displaced mesh for each frame in a fixed order. Old primitives go first, then the
 * settings are derived, the base class brings in meshes and transforms, and the map channel is
 * checked against the first mesh. Primitives come last because their constructors compute boxes
 * from the settings, meshes and transforms held in the base. Teardown runs the other way:
 * primitives go before the base clears its geometry.
 */
#include "geometry/displacedmesh/DisplacedMeshInstance.h"

#include "framework/base/TeskPlugin.h"
#include "geometry/displacedmesh/DisplacedMeshPrimitive.h"
#include "geometry/displacedmesh/DisplacedMeshPrimitive2d.h"
#include "geometry/displacedmesh/GeomDisplacedMesh.h"
#include "geometry/meshbase/EffectiveDisplacement.h"
#include "geometry/staticmesh/MapChannel.h"
#include "geometry/staticmesh/MeshInfo.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskRayServer.h"
#include "platform/core/TeskRenderer.h"

namespace TUtils {

namespace {

// A plug-in's instance name for messages, the empty text without one.
const char* displacedMessageName(PluginBase* object) {
  // The cast gives null for a null object as well as for one that is no Plugin, so the result is
  // never null and can go straight to a %s.
  auto* plugin = dynamic_cast<Plugin*>(object);
  return plugin && plugin->getPluginName() ? plugin->getPluginName() : "";
}

}  // namespace

DisplacedMeshInstance::DisplacedMeshInstance(PluginBase* meshPlugin, GeomDisplacedMesh* owner,
                                             MaterialInterface* material, BSDFInterface* bsdf, int instanceID,
                                             PluginBase* registry, LightListInterface* lightList,
                                             const TraceTransform& transform, int objectID,
                                             const char* userAttributes, int primaryVisibility)
    : BaseDisplacedMeshInstance(meshPlugin, static_cast<TeskPlugin*>(owner), material, bsdf, instanceID, registry,
                                lightList, transform, objectID, userAttributes, primaryVisibility),
      owner(owner) {}

// `frame` is a copy, so edits take effect only through setTessellationSettings. The caller must
// have checked that sampleMeshes[0] exists; meshes of later samples are not looked at.
void DisplacedMeshInstance::checkMapChannel(DisplacementParams frame, ProgressCallback* log, const char* name) {
  MeshInfo* mesh = sampleMeshes[0];
  if (!(frame.vectorDisplacement || frame.displace2d) || mesh->getMapChannelIndex(frame.mapChannel) >= 0) return;
  if (log)
    log->warning("map_channel with index %d for vector/2d displacement, specified in plug-in \"%s\" not present in "
                 "underlying mesh \"%s\" !\n",
                 frame.mapChannel, name, displacedMessageName(meshPlugin));
  // The fallback takes the channel's own index, not its position: a first channel with
  // channelIndex 3 makes mapChannel 3.
  MapChannel* first = mesh->getNumMapChannels() > 0 ? mesh->getMapChannel(0) : nullptr;
  if (first) {
    frame.mapChannel = first->channelIndex;
    setTessellationSettings(frame);
    if (log) log->warning("Using map channel with index %d instead !\n", frame.mapChannel);
    return;
  }
  if (log) log->warning("Turning off displacement for %s !\n", name);
  // The frame's settings without the vector and 2D modes and without
  // amount: the range collapses to the shift.
  frame.vectorDisplacement = 0;
  // Clearing this also steers compileGeometry, which tests the setting afterwards, away from the
  // 2D build.
  frame.displace2d = 0;
  frame.amount = 0;
  frame.minBound = frame.maxBound = Vector(0, 0, frame.shift);
  setTessellationSettings(frame);
}

void DisplacedMeshInstance::compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms,
                                            const double* times, int count) {
  // What an earlier frame left (its meshes go with the base set-up).
  releasePrimitives();
  const DisplacementParams frame = getDisplacementParams(*owner, owner->params, owner->useGlobals, renderer);
  setTessellationSettings(frame);
  BaseDisplacedMeshInstance::compileGeometry(renderer, transforms, times, count);
  ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr;
  const char* name = displacedMessageName(owner);
  if (!sampleMeshes || sampleCount < 1 || !sampleMeshes[0]) {
    if (log) log->warning("%s has no underlying mesh !\n", name);
    return;
  }
  checkMapChannel(frame, log, name);
  // Reads the stored settings, not the local `frame`, which still holds the mode that
  // checkMapChannel may have turned off.
  if (settings.displace2d) {
    build2d(renderer, log, name);
    return;
  }
  RayServerInterface* server = renderer ? renderer->getSequenceData().rayServer : nullptr;
  if (sampleCount == 1) {
    staticPrimitive = std::make_unique<StaticDisplacedMeshPrimitive>(this);
    // The server gets a raw pointer; ownership stays with the instance.
    if (server) server->addStaticDynamicPrimitive(staticPrimitive.get(), nullptr, server->newId());
    return;
  }
  // Segment i runs from sample i to i + 1: three samples give two primitives, covering normalised
  // times 0 to 0.5 and 0.5 to 1.
  for (int i = 0; i + 1 < sampleCount; i++) {
    movingPrimitives.push_back(std::make_unique<MovingDisplacedMeshPrimitive>(this, i));
    if (server) server->addMovingDynamicPrimitive(movingPrimitives.back().get(), nullptr, server->newId());
  }
}

void DisplacedMeshInstance::releasePrimitives() {
  staticPrimitive.reset();
  movingPrimitives.clear();
  release2d();
}

const char* DisplacedMeshInstance::messageName() const { return displacedMessageName(owner); }

int DisplacedMeshInstance::clearGeometry() {
  // The primitives keep raw pointers to the base's meshes, so they are destroyed before the base
  // clears its geometry.
  releasePrimitives();
  return BaseDisplacedMeshInstance::clearGeometry();
}

DisplacedMeshInstance::~DisplacedMeshInstance() { releasePrimitives(); }

}  // namespace TUtils
