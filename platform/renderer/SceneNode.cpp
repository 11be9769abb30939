/*
 * Places a geometry source in the render and opens and closes the plug-in manager that offers the
 * node class. A node first makes its own render instance, which also fixes the source, lights and
 * render id that everything later uses; compile then gives that instance one transform per time.
 * Further copies are kept in a numbered list and can refer to one shared prototype, compiled once
 * per ray server. Teardown runs from the copies over the prototype to the node's own instance,
 * since all of them go back to the same source.
 */
#include "platform/renderer/SceneNode.h"

#include "framework/PluginDescList.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskRenderer.h"
#include "platform/meshio/QuotedText.h"
#include "platform/renderer/BitmapBufferFile.h"
#include "platform/renderer/HostCamera.h"
#include "platform/renderer/HostLight.h"
#include "platform/renderer/HostGeometry.h"
#include "platform/renderer/HostScene.h"
#include "platform/renderer/HostSceneObject.h"
#include "platform/renderer/SharedGeometryCapture.h"
#include "tools/paramdump/OnDemandPluginManager.h"

namespace TUtils {

namespace {

// The SceneNode constructor binds its fields by these names, so a parameter renamed here must be
// renamed there too.
struct NodeParams : TeskParameterListDesc {
  NodeParams() {
    addParamPlugin("geometry", EXT_STATIC_GEOM_SOURCE, -1, "The geometry source placed by the node");
    addParamPlugin("material", EXT_MATERIAL, -1, "The node's material (none: the core's grey diffuse)");
    addParamTransform("transform", Transform::identity(), -1, "Object-to-world transform of the node");
    addParamBool("visible", true, -1, "false leaves the node out of the render");
    addParamInt("object_id", 0, -1, "The node's object identifier");
    addParamString("user_attributes", "", -1, "User attributes, \"name=value;\" pairs");
    addParamPlugin("volume", EXT_VOLUMETRIC, -1,
                   "The medium inside the node's closed surface, for geometry whose hits report one");
  }
};

NodeParams& nodeParams() {
  static NodeParams params;
  return params;
}

}  // namespace

PluginDesc* sceneNodeDesc() {
  // Being static, the descriptor has the same address on each call, so closeScenePlugins removes
  // the very one that openScenePlugins added.
  static PluginClassDesc<SceneNode> desc(2026121600, "Node", &nodeParams(), {EXT_TESK_PLUGIN, EXT_GEOM_GEN});
  return &desc;
}

// Registers the built-in classes first, then opens the folders. The caller gets a manager that it
// must hand to closeScenePlugins, which releases it.
DefaultPluginManager* openScenePlugins(const char* folders, const char* mask, PluginManagerLog* log) {
  auto* manager = new OnDemandPluginManager;
  manager->addSystemDesc(sceneNodeDesc(), nullptr);
  manager->addSystemDesc(hostTexmapDesc(), nullptr);
  manager->addSystemDesc(hostMtlDesc(), nullptr);
  manager->addSystemDesc(hostRenderElementDesc(), nullptr);
  manager->addSystemDesc(hostCameraDesc(), nullptr);
  manager->addSystemDesc(hostLightDesc(), nullptr);
  manager->addSystemDesc(hostSceneDesc(), nullptr);
  manager->addSystemDesc(hostGeometryDesc(), nullptr);
  manager->addSystemDesc(bitmapBufferDesc(), nullptr);
  manager->openFolders(folders, mask, nullptr, log);
  return manager;
}

void closeScenePlugins(DefaultPluginManager* manager) {
  if (!manager) return;
  // Plug-ins go before their modules are unloaded, because their destructors are code in those
  // modules. The built-in descriptors follow in the reverse order of their registration.
  manager->deleteAllPlugins();
  manager->unloadAll(nullptr);
  manager->removeSystemDesc(bitmapBufferDesc(), nullptr);
  manager->removeSystemDesc(hostGeometryDesc(), nullptr);
  manager->removeSystemDesc(hostSceneDesc(), nullptr);
  manager->removeSystemDesc(hostLightDesc(), nullptr);
  manager->removeSystemDesc(hostCameraDesc(), nullptr);
  manager->removeSystemDesc(hostRenderElementDesc(), nullptr);
  manager->removeSystemDesc(hostMtlDesc(), nullptr);
  manager->removeSystemDesc(hostTexmapDesc(), nullptr);
  manager->removeSystemDesc(sceneNodeDesc(), nullptr);
  manager->release();
}

// Ties each parameter to a field, which cacheParams(t) then refreshes for time t. compile depends
// on this to read a moving transform.
SceneNode::SceneNode(TeskPluginDesc* desc) : TeskPlugin(desc) {
  paramList->setParamCache("geometry", &geometry);
  paramList->setParamCache("material", &material);
  paramList->setParamCache("transform", &transform);
  paramList->setParamCache("visible", &visible);
  paramList->setParamCache("object_id", &objectID);
  paramList->setParamCache("user_attributes", &userAttributes);
  paramList->setParamCache("volume", &volume);
}

// Instances are returned to the source that made them, so the geometry plug-in must outlive a node
// that still holds any.
SceneNode::~SceneNode() { deleteInstance(); }

PluginInterface* SceneNode::getInterface(PluginInterfaceId id) {
  if (id == EXT_GEOM_GEN) return static_cast<GeomGenInterface*>(this);
  if (id == EXT_NODE_INSTANCING) return static_cast<NodeInstancingInterface*>(this);
  return TeskPlugin::getInterface(id);
}

StaticGeomSourceInterface* SceneNode::geometrySource(std::string& error) {
  const std::string name = cutQuoted(getPluginName() ? getPluginName() : "");
  if (!geometry) {
    error = std::string("plugin \"") + name + "\", parameter \"geometry\": a node needs a geometry source";
    return nullptr;
  }
  auto* s = static_cast<StaticGeomSourceInterface*>(geometry->getInterface(EXT_STATIC_GEOM_SOURCE));
  if (!s) error = std::string("plugin \"") + name + "\", parameter \"geometry\": the plug-in is no geometry source";
  return s;
}

// True just for a plug-in that is set but offers neither a material nor a BSDF; a node with no
// material at all gives false.
bool SceneNode::materialIsNone() const {
  return material && !material->getInterface(EXT_MATERIAL) && !material->getInterface(EXT_BSDF);
}

// Drops what an earlier call made, then builds the node's own instance from the cached parameter
// values. On failure it returns false with the plug-in and parameter named in the error.
bool SceneNode::createInstance(int id, std::string& error, TeskRenderer* renderer) {
  deleteInstance();
  renderID = id;
  // Instances receive the address of this member, so it is replaced only after the earlier ones
  // are deleted.
  lights = TeskNodeLights(renderer, id);
  source = geometrySource(error);
  if (!source) return false;
  auto* mtl = material ? static_cast<MaterialInterface*>(material->getInterface(EXT_MATERIAL)) : nullptr;
  auto* bsdf = material ? static_cast<BSDFInterface*>(material->getInterface(EXT_BSDF)) : nullptr;
  instance = source->newInstance(mtl, bsdf, renderID, volume, &lights, transform, objectID, userAttributes.ptr(),
                                 visible);
  if (!instance) {
    error = "plugin \"" + cutQuoted(getPluginName() ? getPluginName() : "") +
            "\", parameter \"geometry\": the geometry made no render instance";
    return false;
  }
  return true;
}

void SceneNode::compile(TeskRenderer* renderer, const std::vector<double>& times) {
  if (!instance || !visible || times.empty()) return;
  // The render works relative to the scene offset (the view's position
  // with use_scene_offset): a world point is a hit point plus the offset.
  const TracePoint& o = renderer->getFrameData().pointOffset;
  std::vector<TraceTransform> transforms;
  for (double t : times) {
    // A single time uses the values already cached; with several, each pass reloads the transform
    // for its own time.
    if (times.size() > 1) paramList->cacheParams(t);
    TraceTransform tm(transform);
    // With a scene offset of x = 100, a node at x = 105 is compiled at x = 5.
    tm.offs = TracePoint(tm.offs.x - o.x, tm.offs.y - o.y, tm.offs.z - o.z);
    transforms.push_back(tm);
  }
  // The other parameters keep their values of the frame.
  if (times.size() > 1) paramList->cacheParams(renderer->getFrameData().t);
  instance->compileGeometry(renderer, transforms.data(), times.data(), int(times.size()));
}

// Drops the compiled geometry but keeps the instance, so compile can run again; placed copies are
// not touched.
void SceneNode::clear() {
  if (instance) instance->clearGeometry();
}

// Places one copy of the geometry, with count transforms and times for its motion. Returns the
// number by which setParticleData and deleteInstance address the copy, or -1 when none was made.
int SceneNode::createInstance(TeskRenderer* renderer, int count, const TraceTransform* transforms,
                              const double* times) {
  // Only a node whose own instance was made (its geometry is a source) places copies.
  if (!source || !renderer || count < 1 || !transforms || !times) return -1;
  auto* mtl = material ? static_cast<MaterialInterface*>(material->getInterface(EXT_MATERIAL)) : nullptr;
  auto* bsdf = material ? static_cast<BSDFInterface*>(material->getInterface(EXT_BSDF)) : nullptr;
  // A copy is seen even when the node itself is hidden (the usual set-up
  // hides the prototype and shows its copies).
  const int shared = sharedGeometryFor(renderer, mtl, bsdf);
  BaseInstance* copy = source->newInstance(mtl, bsdf, renderID, volume, &lights, toTransform(transforms[0]),
                                           objectID, userAttributes.ptr(), 1);
  if (!copy) return -1;
  // Set before compileGeometry, so that the handle, or -1 for none, is in place when the copy
  // compiles.
  copy->sharedGeometry = shared;
  const TracePoint& o = renderer->getFrameData().pointOffset;
  std::vector<TraceTransform> relative(transforms, transforms + count);
  for (TraceTransform& tm : relative) tm.offs = TracePoint(tm.offs.x - o.x, tm.offs.y - o.y, tm.offs.z - o.z);
  copy->compileGeometry(renderer, relative.data(), times, count);
  placed.push_back(copy);
  return int(placed.size()) - 1;
}

// Compiles a prototype on the first copy for a ray server and returns its handle. While that
// prototype lives, later copies get the stored answer, including -1 when its geometry proved not
// shareable. Another server discards the prototype and starts over.
int SceneNode::sharedGeometryFor(TeskRenderer* renderer, MaterialInterface* mtl, BSDFInterface* bsdf) {
  RayServerInterface* server = renderer->getSequenceData().rayServer;
  if (prototype && server == sharedServer) return sharedHandle;
  deletePrototype();
  sharedServer = server;
  if (!server) return -1;
  // Once this gives a valid handle, each path below must reach endSharedGeometry, even when no
  // prototype is made.
  const int handle = server->beginSharedGeometry();
  if (handle < 0) return -1;
  prototype = source->newInstance(mtl, bsdf, renderID, volume, &lights, Transform::identity(), objectID,
                                     userAttributes.ptr(), 1);
  if (prototype) {
    prototype->sharedGeometry = BaseInstance::sharedSource;
    capture = std::make_unique<SharedGeometryCapture>(server);
    // Its generators keep the server they were compiled into: the capture.
    renderer->getSequenceData().rayServer = capture.get();
    // The prototype is compiled untransformed and without the scene offset; placement is left to
    // the copies' own transforms.
    const TraceTransform identity(Transform::identity());
    const double t = renderer->getFrameData().t;
    prototype->compileGeometry(renderer, &identity, &t, 1);
    // The real server must be back before anything else compiles, or that geometry would go to the
    // capture.
    renderer->getSequenceData().rayServer = server;
  }
  server->endSharedGeometry();
  // Testing the prototype first matters: without one, capture is null.
  sharedHandle = prototype && capture->shareable() ? handle : -1;
  return sharedHandle;
}

// The prototype goes before the capture, which its generators still refer to. Resetting the server
// and handle makes the next copy build a new prototype.
void SceneNode::deletePrototype() {
  if (prototype) {
    prototype->clearGeometry();
    source->deleteInstance(prototype);
  }
  prototype = nullptr;
  capture.reset();
  sharedServer = nullptr;
  sharedHandle = -1;
}

void SceneNode::deleteInstance(TeskRenderer*, int k) {
  if (k < 0 || k >= int(placed.size()) || !placed[k]) return;
  placed[k]->clearGeometry();
  source->deleteInstance(placed[k]);
  // The slot is emptied, not erased, so other copies keep their numbers. Of copies 0, 1 and 2,
  // deleting 1 leaves three slots; deleting 2 then trims both, and the next copy becomes 1.
  placed[k] = nullptr;
  // Numbers restart once every copy is gone (the next frame's), and the
  // shared geometry goes with the frame's copies.
  while (!placed.empty() && !placed.back()) placed.pop_back();
  if (placed.empty()) deletePrototype();
}

// Numbers out of range and copies already deleted are ignored.
void SceneNode::setParticleData(int k, const ParticleChannel* data, int index) {
  if (k >= 0 && k < int(placed.size()) && placed[k]) placed[k]->setParticleData(data, index);
}

void SceneNode::deleteInstance() {
  // Trimming can shorten the list by several slots at once; the range check in the called method
  // skips the numbers that are gone.
  for (int k = int(placed.size()) - 1; k >= 0; k--) deleteInstance(nullptr, k);
  deletePrototype();
  if (instance && source) source->deleteInstance(instance);
  instance = nullptr;
  // Cleared last, since the steps above need it; until createInstance succeeds in finding a source
  // again, no copies can be placed.
  source = nullptr;
}

}  // namespace TUtils
