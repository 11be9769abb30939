#include "platform/host/HostScene.h"

#include "platform/host/HostRenderers.h"
#include "platform/host/sdk/Effect.h"
#include "platform/host/sdk/Hold.h"
#include "platform/host/trender/TeskShadeContext.h"

#include <algorithm>
#include <filesystem>
#include <set>

Matrix3 HostSceneNode::localTM(TimeValue t) const {
  if (keys.empty()) return Matrix3();
  if (t <= keys.front().first) return keys.front().second;
  if (t >= keys.back().first) return keys.back().second;
  size_t k = 1;
  while (keys[k].first < t) k++;
  const auto& [t0, a] = keys[k - 1];
  const auto& [t1, b] = keys[k];
  const float w = float(t - t0) / float(t1 - t0);
  Matrix3 m;
  for (int r = 0; r < 4; r++) m.SetRow(r, a.GetRow(r) * (1.0f - w) + b.GetRow(r) * w);
  return m;
}

Matrix3 HostSceneNode::GetNodeTM(TimeValue t, Interval* valid) {
  Interval v = keys.size() > 1 ? Interval(t, t) : FOREVER;
  Matrix3 m = localTM(t);
  for (HostSceneNode* p = parent; p; p = p->parent) {
    m = m * p->localTM(t);
    if (p->keys.size() > 1) v &= Interval(t, t);
  }
  if (valid) *valid = v;
  return m;
}

void HostSceneNode::SetNodeTM(TimeValue t, const Matrix3& tm) {
  const Matrix3 local = parent ? tm * Inverse(parent->GetNodeTM(t)) : tm;
  if (keys.size() <= 1) {
    keys = {{t, local}};
    return;
  }
  for (auto& k : keys)
    if (k.first == t) {
      k.second = local;
      return;
    }
  keys.push_back({t, local});
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

Matrix3 HostSceneNode::GetObjTMAfterWSM(TimeValue t, Interval* valid) {
  if (wsm)
    for (int i = 0; i < wsm->NumModifiers(); i++)
      if (wsm->GetModifier(i) && wsm->GetModifier(i)->IsEnabled()) {
        if (valid) *valid = FOREVER;
        return Matrix3();
      }
  return GetObjectTM(t, valid);
}

namespace {

// Re-expresses a node's keys under another parent so that its world
// transform at each key stays.
void keepWorld(HostSceneNode* node, HostSceneNode* from, HostSceneNode* to) {
  if (node->keys.empty()) node->keys = {{0, Matrix3()}};
  for (auto& [t, local] : node->keys) {
    const Matrix3 world = from ? local * from->GetNodeTM(t) : local;
    local = to ? world * Inverse(to->GetNodeTM(t)) : world;
  }
}

}  // namespace

void HostSceneNode::AttachChild(INode* childNode, int keepTM) {
  auto* child = static_cast<HostSceneNode*>(childNode);
  if (!child || child == this || child->scene != scene || !scene) return;
  // A node never becomes its own ancestor.
  for (HostSceneNode* p = this; p; p = p->parent)
    if (p == child) return;
  if (keepTM) keepWorld(child, child->parent, this);
  scene->setParent(child, this);
}

void HostSceneNode::Detach(TimeValue, int keepTM) {
  if (!scene || !parent || parent == scene->GetRootNode()) return;
  if (keepTM) keepWorld(this, parent, nullptr);
  scene->setParent(this, nullptr);
}

void HostSceneNode::CopyProperties(INode* from) {
  if (!from) return;
  hidden = from->IsNodeHidden(FALSE);
  renderHidden = from->IsNodeHidden(TRUE) && !hidden;
  gbufID = from->GetGBufID();
  wireColor = from->GetWireColor();
}

ObjectState HostSceneNode::EvalWorldState(TimeValue t, BOOL) {
  if (!object) return ObjectState();
  ObjectState os = object->SuperClassID() == GEN_DERIVOB_CLASS_ID
                       ? static_cast<IDerivedObject*>(object)->Eval(t, this)
                       : object->Eval(t);
  if (wsm) os = wsm->Apply(t, os, this);
  return os;
}

// Undoes a node's creation: Cancel deletes the node again.
class NodeCreation : public RestoreObj {
public:
  NodeCreation(HostScene* scene, ULONG handle) : scene(scene), handle(handle) {}
  void Restore(int) override {
    if (auto* n = static_cast<HostSceneNode*>(scene->GetINodeByHandle(handle))) scene->removeNode(n);
  }
  void Redo() override {}
  CStr Description() override { return CStr("Create node"); }

private:
  HostScene* scene;
  ULONG handle;
};

HostScene::HostScene(const HostClassRegistry* classes) : classes(classes) {
  root.name = "Scene Root";
  root.scene = this;
  renderer = newHostRenderer(TUtils::teskRendererClassID());
  SetCOREInterface(this);
}

HostScene::~HostScene() {
  if (GetCOREInterface() == this) SetCOREInterface(nullptr);
  std::set<Mtl*> materials;
  for (auto& n : all) {
    if (n->object) n->object->DeleteMe();
    if (n->wsm) n->wsm->DeleteMe();
    if (n->material && n->ownsMaterial) materials.insert(n->material);
  }
  for (Mtl* m : materials) m->DeleteMe();
  for (Effect* e : effects) e->DeleteMe();
  if (renderer) renderer->DeleteMe();
}

INode* HostScene::GetINodeByHandle(ULONG handle) {
  if (handle == 0) return &root;
  for (auto& n : all)
    if (n->handle == handle) return n.get();
  return nullptr;
}

INode* HostScene::GetINodeByName(const MCHAR* name) { return name ? find(name) : nullptr; }

int HostScene::GetSelNodeCount() {
  return int(std::count_if(all.begin(), all.end(), [](const auto& n) { return n->selected; }));
}

INode* HostScene::GetSelNode(int i) {
  for (auto& n : all)
    if (n->selected && i-- == 0) return n.get();
  return nullptr;
}

void HostScene::SelectNode(INode* node, int clearSel) {
  if (clearSel) ClearNodeSelection(FALSE);
  for (auto& n : all)
    if (n.get() == node) n->selected = TRUE;
}

void HostScene::ClearNodeSelection(BOOL) {
  for (auto& n : all) n->selected = FALSE;
}

Animatable* HostScene::CreateInstance(SClass_ID superClass, Class_ID id) {
  const HostClass* c = classes ? classes->find(superClass, id) : nullptr;
  return c ? c->desc->Create(FALSE) : nullptr;
}

INode* HostScene::CreateObjectNode(Object* obj) {
  CStr cls("Object");
  if (obj) obj->GetClassName(cls);
  HostSceneNode* n = newNode(std::string(cls.data()) + std::to_string(nextHandle));
  n->object = obj;
  theHold.Put(new NodeCreation(this, n->handle));
  return n;
}

int HostScene::DeleteNode(INode* node, BOOL redraw, BOOL) {
  auto* n = static_cast<HostSceneNode*>(node);
  if (!n || n == &root || n->scene != this) return 0;
  const int deleted = removeNode(n);
  if (redraw) RedrawViews(time);
  return deleted;
}

int HostScene::removeNode(HostSceneNode* n) {
  const auto at = std::find_if(all.begin(), all.end(), [&](const auto& p) { return p.get() == n; });
  if (at == all.end()) return 0;
  HostSceneNode* up = n->parent ? n->parent : &root;
  while (!n->children.empty()) {
    HostSceneNode* c = n->children.front();
    keepWorld(c, n, up == &root ? nullptr : up);
    setParent(c, up);
  }
  auto& siblings = up->children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), n), siblings.end());
  for (auto& other : all)
    if (other->target == n) other->target = nullptr;
  if (n->object) n->object->DeleteMe();
  if (n->wsm) n->wsm->DeleteMe();
  // A material another node still shows stays; the scene deletes it then.
  const bool shared = std::any_of(all.begin(), all.end(),
                                  [&](const auto& o) { return o.get() != n && o->material == n->material; });
  if (n->material && n->ownsMaterial && !shared) n->material->DeleteMe();
  all.erase(at);
  return 1;
}

void HostScene::AddEffect(Effect* effect) {
  if (effect) effects.push_back(effect);
}

const MCHAR* HostScene::GetDir(int which) {
  for (const auto& [w, folder] : dirs)
    if (w == which) return folder.c_str();
  return "";
}

void HostScene::setDir(int which, const std::string& folder) {
  for (auto& [w, f] : dirs)
    if (w == which) {
      f = folder;
      return;
    }
  dirs.push_back({which, folder});
}

void HostScene::setCurrentRenderer(Renderer* r) {
  if (renderer && renderer != r) renderer->DeleteMe();
  renderer = r;
}

HostSceneNode* HostScene::newNode(const std::string& name) {
  all.push_back(std::make_unique<HostSceneNode>());
  HostSceneNode* n = all.back().get();
  n->name = name;
  n->handle = nextHandle++;
  n->parent = &root;
  n->scene = this;
  root.children.push_back(n);
  return n;
}

HostSceneNode* HostScene::find(const std::string& name) {
  for (auto& n : all)
    if (n->name == name) return n.get();
  return nullptr;
}

void HostScene::setParent(HostSceneNode* child, HostSceneNode* parent) {
  auto& siblings = child->parent->children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
  child->parent = parent ? parent : &root;
  child->parent->children.push_back(child);
}

std::vector<HostSceneNode*> HostScene::meshNodes() const {
  std::vector<HostSceneNode*> out;
  for (auto& n : all)
    if (n->object && n->renderID >= 0) out.push_back(n.get());
  std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->renderID < b->renderID; });
  return out;
}

namespace {

// A renderer of one of the host's classes; Tesk's answers its interface.
class HostRendererObject : public Renderer, public ITeskRenderer {
public:
  explicit HostRendererObject(Class_ID id) : id(id) {}
  Class_ID ClassID() override { return id; }
  BaseInterface* GetInterface(Interface_ID iid) override {
    return iid == teskRendererInterfaceID() && id == TUtils::teskRendererClassID() ? this : nullptr;
  }
  using Renderer::GetInterface;

private:
  Class_ID id;
};

}  // namespace

Renderer* newHostRenderer(Class_ID id) {
  for (ClassDesc* d : hostRenderers())
    if (d->ClassID() == id) return new HostRendererObject(id);
  return nullptr;
}

void HostSceneNode::SetMtl(Mtl* mtl) { ReplaceReference(0, mtl, FALSE); }

RefTargetHandle HostSceneNode::GetReference(int i) { return i == 0 ? material : nullptr; }

void HostSceneNode::SetReference(int i, RefTargetHandle target) {
  if (i == 0) material = static_cast<Mtl*>(target);
}

HostSceneNode::~HostSceneNode() {
  if (material) ReplaceReference(0, nullptr, FALSE);
}
