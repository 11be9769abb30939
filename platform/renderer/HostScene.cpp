/*
 * Loads a scene file into a host scene for the length of a render, ties its nodes to the loop's
 * nodes and drives the renderer objects found on them. renderBegin fills the render-id table and
 * makes the render instances. In each frame frameBegin forgets the old core instances,
 * setCoreInstance collects new ones by node name, addGeometry joins them to the render instances,
 * and frameEnd drops the collected names. A null scene marks a failed load, and the frame calls
 * then skip the host work. endHostObjects is the teardown shared by renderEnd and the destructor.
 */
#include "platform/renderer/HostScene.h"

#include "framework/BaseInstance.h"
#include "framework/PluginDescList.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskNode.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskRayServer.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "platform/host/HostSceneFile.h"
#include "platform/host/sdk/TriObject.h"
#include "platform/host/trender/TRenderObject.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/host/sdk/Mtl.h"
#include "platform/renderer/HostSceneObject.h"
#include "platform/renderer/SceneHostLibraries.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>

namespace TUtils {

namespace {

// Atomic because render threads read it while the loop's thread sets and clears it.
std::atomic<HostScene*> active{nullptr};

// The triangles' material indices of a mesh node, as the render loop's
// mesh of the same file has them.
std::vector<MtlID> triangleMaterials(Object* object) {
  std::vector<MtlID> ids;
  if (!object || !object->CanConvertToType(triObjectClassID())) return ids;
  Object* tri = object->ConvertToType(0, triObjectClassID());
  if (!tri) return ids;
  for (const Face& f : static_cast<TriObject*>(tri)->mesh.faces) ids.push_back(f.getMatID());
  // The conversion may return the object itself or a new one; only a new one is ours to delete.
  if (tri != object) tri->DeleteMe();
  return ids;
}

}  // namespace

HostScene::HostScene(TeskPluginDesc* desc) : TeskGeomGen(desc) {}

HostScene::~HostScene() {
  HostScene* self = this;
  // Clears the pointer only if it still names this scene, so destroying one scene does not
  // withdraw another that has become active.
  active.compare_exchange_strong(self, nullptr);
  endHostObjects();
}

void HostScene::declareParams(ParamBlock<HostScene> p) {
  p.String("file", "", "The scene file whose host nodes make the host scene").bind(&HostScene::file);
  p.Plugin("nodes", EXT_GEOM_GEN, "The render loop's nodes of the host nodes that render, in render-id order")
      .list()
      .bind(&HostScene::nodes);
}

// Rounds to the nearest tick: at 160 ticks a frame, frame 2.5 gives 400, and frame 1.004 gives
// 160.64, which becomes 161.
TimeValue HostScene::ticks(double frames) const {
  const int perFrame = scene ? scene->GetTicksPerFrame() : 160;
  return TimeValue(std::floor(frames * perFrame + 0.5));
}

void HostScene::renderBegin(TeskRenderer* renderer) {
  TeskPlugin::renderBegin(renderer);
  // The parameters before the first frame: the host maps shade in it.
  if (paramList) paramList->cacheParams(0.0);
  // Saved before the new scene is made, so that a failed load and renderEnd can both put the
  // former interface back.
  previousCore = GetCOREInterface();
  ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr;
  // Libraries that did not load are only reported; the scene is still read with the rest.
  if (const std::string refused = loadStartupHostLibraries(); !refused.empty() && log)
    log->error("%s", refused.c_str());
  scene = std::make_unique<::HostScene>(&sceneHostClasses());
  // The host's auto-backup folder, which plug-ins write scratch files to
  // (the hair loader's hair data): a folder of the system's temporary one.
  std::error_code ec;
  // The error-code form does not throw; if the system has no temporary folder, the directory is
  // just left unset.
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  if (!ec) scene->setDir(APP_AUTOBACKUP_DIR, (temp / "tesk-host" / "autobackup").string());
  std::string why;
  SceneObjectMaker maker;
  if (!loadHostScene(file.ptr() ? file.ptr() : "", *scene, nullptr, why, &maker)) {
    if (log) log->error("%s: %s; the host maps see no nodes\n", getPluginName(), why.c_str());
    scene.reset();
    SetCOREInterface(previousCore);
    return;
  }
  std::vector<HostSceneNode*> hostNodes;
  // Loop nodes are matched to host nodes by position, so hidden ones must be left out here. With
  // mesh nodes A, B (hidden) and C, nodes[0] goes with A and nodes[1] with C.
  for (HostSceneNode* n : scene->meshNodes())
    if (!n->IsNodeHidden(TRUE)) hostNodes.push_back(n);
  TeskContext blank;
  for (int i = 0; i < nodes.count() && size_t(i) < hostNodes.size(); i++) {
    auto* tesk = nodes[i] ? static_cast<TeskPluginInterface*>(nodes[i]->getInterface(EXT_TESK_PLUGIN)) : nullptr;
    TeskNodeInterface* node = tesk ? nodeInterfaceOf(tesk) : nullptr;
    // Skipping an entry keeps the index of those after it, so one missing node does not shift the
    // pairing.
    if (!node) continue;
    hostNodes[size_t(i)]->renderID = node->getRenderID(blank);
    lendMaterial(tesk, hostNodes[size_t(i)]);
    const int id = hostNodes[size_t(i)]->renderID;
    if (id < 0) continue;
    // The table is indexed by render id: a first id of 7 makes eight slots, and the seven unused
    // ones keep a null node, which the lookups take as not found.
    if (size_t(id) >= byRenderID.size()) byRenderID.resize(size_t(id) + 1);
    byRenderID[size_t(id)] = {hostNodes[size_t(i)], triangleMaterials(hostNodes[size_t(i)]->object)};
  }
  // Published once the table is complete, as lookups from other threads read it without a lock,
  // and before the host objects start, so that their calls can already find the scene.
  active = this;
  beginHostObjects(renderer);
}

// A loop node shaded by a host material shows the material's object on its
// host node too (lent, not owned), so that the material's maps find the
// node among their dependents.
void HostScene::lendMaterial(TeskPluginInterface* loopNode, HostSceneNode* hostNode) {
  auto* plugin = loopNode ? dynamic_cast<TeskPlugin*>(loopNode->getPlugin()) : nullptr;
  TeskPluginParameter* p = plugin ? plugin->getParameter("material") : nullptr;
  auto* material = p ? dynamic_cast<Plugin*>(p->getPlugin()) : nullptr;
  HostSceneObject* host = hostSceneObjectOf(material);
  Mtl* mtl = host ? host->hostMaterial() : nullptr;
  // A loop material that is not a host one leaves the host node with the material it was loaded
  // with.
  if (!mtl) return;
  if (hostNode->material && hostNode->ownsMaterial) hostNode->material->DeleteMe();
  // The material belongs to the loop's plug-in; marking it as not owned keeps the node from
  // deleting it.
  hostNode->ownsMaterial = false;
  hostNode->SetMtl(mtl);
}

void HostScene::beginHostObjects(TeskRenderer* renderer) {
  // The core is set up first because init, newRenderInstance and the begin calls below all receive
  // it.
  core.beginRender(renderer, scene->GetTicksPerFrame());
  if (renderer) {
    const TeskSequenceData& sd = renderer->getSequenceData();
    params.firstFrame = ticks(renderer->getFrameData().t);
    params.lastFrame = params.firstFrame;
    params.width = renderer->getFrameData().output.imgWidth;
    params.height = renderer->getFrameData().output.imgHeight;
    params.motionBlur = sd.motionBlur.on ? TRUE : FALSE;
  }
  scene->time = params.firstFrame;
  // Plug-ins change the scene for the render (render-only nodes) here.
  BroadcastNotification(NOTIFY_PRE_RENDER, &params);
  // Remembered so that endHostObjects sends the closing notification exactly when the opening one
  // was sent.
  notified = true;
  const TimeValue t = params.firstFrame;
  // Every node of the scene, the notification's own among them, in handle order.
  std::vector<HostSceneNode*> all;
  for (const auto& n : scene->nodes()) all.push_back(n.get());
  // The loop runs over a copy of the list, so a plug-in that adds nodes during init does not
  // disturb it.
  for (HostSceneNode* n : all) {
    if (n->IsNodeHidden(TRUE)) continue;
    ObjectState os = n->EvalWorldState(t);
    auto* object = os.obj ? static_cast<TRenderObject*>(os.obj->GetInterface(I_TRENDEROBJECT)) : nullptr;
    if (!object) continue;
    // Nodes may share one object: it is initialised with the first such node and listed once,
    // while each node still gets its own render instance. An object whose init fails is not
    // listed, so a later node with it tries again.
    if (std::find(objects.begin(), objects.end(), object) == objects.end()) {
      if (!object->init(os, n, &core)) continue;
      objects.push_back(object);
    }
    int id = n->renderID;
    // An id counts as the loop's only if the table leads back to this same node; a node added by a
    // plug-in might carry a copied id.
    if (id < 0 || nodeOfRenderID(id) != n) {
      // A node without a loop node: an identifier of its own and a core instance.
      RayServerInterface* server = renderer ? renderer->getSequenceData().rayServer : nullptr;
      id = n->renderID = server ? server->newId() : -1;
    }
    Rendered r;
    r.node = n;
    r.object = object;
    r.instance = object->newRenderInstance(n, &core, id);
    // The table is asked again because it holds loop nodes only: a node that just got a new id is
    // not in it and needs a core instance of its own.
    if (r.instance && nodeOfRenderID(id) != n)
      r.ownInstance = std::make_unique<BaseInstance>(static_cast<TeskPlugin*>(this), nullptr, nullptr, id, nullptr, nullptr,
                                                     TraceTransform{Matrix::identity(), TracePoint()},
                                                     int(n->GetGBufID()), "", 1);
    rendered.push_back(std::move(r));
  }
  // Objects begin before instances, so an instance can rely on its object being ready.
  for (TRenderObject* o : objects) o->renderBegin(t, &core);
  for (Rendered& r : rendered)
    if (r.instance) r.instance->renderBegin(t, &core);
}

void HostScene::frameBegin(TeskRenderer* renderer) {
  TeskPlugin::frameBegin(renderer);
  if (!scene) return;
  core.beginFrame();
  const TimeValue t = ticks(renderer ? renderer->getFrameData().t : 0.0);
  scene->time = t;
  for (TRenderObject* o : objects) o->frameBegin(t, &core);
  for (Rendered& r : rendered) {
    // Last frame's instance must not carry over; the loop hands in the current one through
    // setCoreInstance after this call.
    r.coreInstance = nullptr;
    if (r.instance) r.instance->frameBegin(t, &core);
  }
}

// The name is also kept in a list, because addGeometry needs instances for nodes that have no loop
// node but took their properties from one that does.
void HostScene::setCoreInstance(const char* nodeName, BaseInstance* instance) {
  if (nodeName) loopInstances.emplace_back(nodeName, instance);
  for (Rendered& r : rendered)
    if (nodeName && std::string(r.node->GetName()) == nodeName) r.coreInstance = instance;
}

void HostScene::addGeometry(TeskRenderer* renderer) {
  if (!scene) return;
  // The core's shade data of a hit reads the node's core instance's frame.
  std::vector<double> times{renderer ? renderer->getFrameData().t : 0.0};
  for (Rendered& r : rendered) {
    if (!r.instance) continue;
    BaseInstance* coreInstance = r.coreInstance;
    // A render-only node that took a file node's properties shades as it does.
    auto* from = static_cast<HostSceneNode*>(r.node)->propertiesFrom;
    // The first instance of that name wins, and a node that already has one of its own is left
    // alone.
    for (auto& [name, instance] : loopInstances)
      if (!coreInstance && from && name == from->name) coreInstance = instance;
    if (!coreInstance && r.ownInstance) {
      coreInstance = r.ownInstance.get();
      // The own instance was built with an identity transform and is compiled with the same one,
      // at this frame's single time.
      const TraceTransform identity{Matrix::identity(), TracePoint()};
      coreInstance->compileGeometry(renderer, &identity, times.data(), 1);
    }
    if (!coreInstance) continue;  // a file node the loop does not render (not visible)
    // Set before compileGeometry, which registers the primitives under this core instance.
    r.instance->coreInstance = coreInstance;
    r.instance->compileGeometry(&core);
  }
}

void HostScene::frameEnd(TeskRenderer* renderer) {
  for (Rendered& r : rendered)
    if (r.instance) r.instance->frameEnd(&core);
  for (TRenderObject* o : objects) o->frameEnd(&core);
  // These pointers hold for one frame only; kept longer, they could match names to instances that
  // are gone.
  loopInstances.clear();
  TeskPlugin::frameEnd(renderer);
}

// Runs once in effect: it empties both lists and clears notified, so the destructor's call after
// renderEnd finds nothing to do. It must run while the scene is still there, since the objects and
// nodes belong to it.
void HostScene::endHostObjects() {
  for (Rendered& r : rendered)
    if (r.instance) r.instance->renderEnd(&core);
  for (TRenderObject* o : objects) o->renderEnd(&core);
  // Instances are deleted by the object that made them, and only after all instances and objects
  // have had their renderEnd.
  for (Rendered& r : rendered)
    if (r.instance) r.object->deleteRenderInstance(r.instance);
  // The geometry is cleared before the list goes, as clearing the list destroys the own instances.
  for (Rendered& r : rendered)
    if (r.ownInstance) r.ownInstance->clearGeometry();
  rendered.clear();
  objects.clear();
  if (notified) BroadcastNotification(NOTIFY_POST_RENDER, &params);
  notified = false;
}

void HostScene::renderEnd(TeskRenderer* renderer) {
  HostScene* self = this;
  // Withdrawn first, so that new lookups find no scene while it is being taken apart.
  active.compare_exchange_strong(self, nullptr);
  endHostObjects();
  // The table points at nodes of the scene, so it is emptied before the scene is deleted.
  byRenderID.clear();
  scene.reset();
  SetCOREInterface(previousCore);
  TeskPlugin::renderEnd(renderer);
}

INode* HostScene::nodeOfRenderID(int id) const {
  return id >= 0 && size_t(id) < byRenderID.size() ? byRenderID[size_t(id)].first : nullptr;
}

int HostScene::mtlNumOf(INode* node, int face) const {
  const int id = node ? node->GetRenderID() : -1;
  // The node must be the one in the table, or another node with the same id would get the wrong
  // mesh's materials.
  if (id < 0 || size_t(id) >= byRenderID.size() || byRenderID[size_t(id)].first != node) return 0;
  const std::vector<MtlID>& ids = byRenderID[size_t(id)].second;
  // With indices {2, 5}, face 1 gives 5, while face 2 or -1 gives 0.
  return face >= 0 && size_t(face) < ids.size() ? ids[size_t(face)] : 0;
}

HostScene* activeHostScene() { return active; }

PluginDesc* hostSceneDesc() {
  static PluginClassDesc<HostScene> desc(2026122701, "HostScene", {EXT_TESK_PLUGIN, EXT_GEOM_GEN});
  return &desc;
}

}  // namespace TUtils
