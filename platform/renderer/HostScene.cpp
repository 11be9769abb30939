#include "platform/renderer/HostScene.h"

#include "framework/PluginDescList.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskNode.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "platform/host/HostSceneFile.h"
#include "platform/host/sdk/TriObject.h"

#include <atomic>

namespace TUtils {

namespace {

std::atomic<HostScene*> active{nullptr};

// The triangles' material indices of a mesh node, as the render loop's
// mesh of the same file has them.
std::vector<MtlID> triangleMaterials(Object* object) {
  std::vector<MtlID> ids;
  if (!object) return ids;
  Object* tri = object->ConvertToType(0, triObjectClassID());
  if (!tri) return ids;
  for (const Face& f : static_cast<TriObject*>(tri)->mesh.faces) ids.push_back(f.getMatID());
  if (tri != object) tri->DeleteMe();
  return ids;
}

}  // namespace

HostScene::HostScene(TeskPluginDesc* desc) : TeskPlugin(desc) {}

HostScene::~HostScene() {
  HostScene* self = this;
  active.compare_exchange_strong(self, nullptr);
}

void HostScene::declareParams(ParamBlock<HostScene> p) {
  p.String("file", "", "The scene file whose host nodes make the host scene").bind(&HostScene::file);
  p.Plugin("nodes", EXT_GEOM_GEN, "The render loop's nodes of the host mesh nodes, in render-id order")
      .list()
      .bind(&HostScene::nodes);
}

void HostScene::renderBegin(TeskRenderer* renderer) {
  TeskPlugin::renderBegin(renderer);
  // The parameters before the first frame: the host maps shade in it.
  if (paramList) paramList->cacheParams(0.0);
  // A scene of its own: the render's core interface stays as it was.
  Interface* core = GetCOREInterface();
  scene = std::make_unique<::HostScene>();
  SetCOREInterface(core);
  std::string why;
  ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr;
  if (!loadHostScene(file.ptr() ? file.ptr() : "", *scene, nullptr, why)) {
    if (log) log->error("%s: %s; the host maps see no nodes\n", getPluginName(), why.c_str());
    scene.reset();
    return;
  }
  std::vector<HostSceneNode*> hostNodes;
  for (HostSceneNode* n : scene->meshNodes())
    if (!n->IsNodeHidden(TRUE)) hostNodes.push_back(n);
  TeskContext blank;
  for (int i = 0; i < nodes.count() && size_t(i) < hostNodes.size(); i++) {
    auto* tesk = nodes[i] ? static_cast<TeskPluginInterface*>(nodes[i]->getInterface(EXT_TESK_PLUGIN)) : nullptr;
    TeskNodeInterface* node = tesk ? nodeInterfaceOf(tesk) : nullptr;
    if (!node) continue;
    hostNodes[size_t(i)]->renderID = node->getRenderID(blank);
    const int id = hostNodes[size_t(i)]->renderID;
    if (id < 0) continue;
    if (size_t(id) >= byRenderID.size()) byRenderID.resize(size_t(id) + 1);
    byRenderID[size_t(id)] = {hostNodes[size_t(i)], triangleMaterials(hostNodes[size_t(i)]->object)};
  }
  active = this;
}

void HostScene::renderEnd(TeskRenderer* renderer) {
  HostScene* self = this;
  active.compare_exchange_strong(self, nullptr);
  byRenderID.clear();
  scene.reset();
  TeskPlugin::renderEnd(renderer);
}

INode* HostScene::nodeOfRenderID(int id) const {
  return id >= 0 && size_t(id) < byRenderID.size() ? byRenderID[size_t(id)].first : nullptr;
}

int HostScene::mtlNumOf(INode* node, int face) const {
  const int id = node ? node->GetRenderID() : -1;
  if (id < 0 || size_t(id) >= byRenderID.size() || byRenderID[size_t(id)].first != node) return 0;
  const std::vector<MtlID>& ids = byRenderID[size_t(id)].second;
  return face >= 0 && size_t(face) < ids.size() ? ids[size_t(face)] : 0;
}

HostScene* activeHostScene() { return active; }

PluginDesc* hostSceneDesc() {
  static PluginClassDesc<HostScene> desc(2026122701, "HostScene", {EXT_TESK_PLUGIN});
  return &desc;
}

}  // namespace TUtils
