/*
 * Keeps a scene graph and the interface through which plug-ins reach it. The scene owns the nodes
 * in `all`; `parent` and `children` are plain pointers that newNode, setParent and removeNode keep
 * in step, with `root` above every top node. World transforms are built from keyed local matrices
 * up the parents, then passed through the node's controller. Object, controller and material are
 * references 0, 1 and 2 of a node. Deletion follows a strict order: nodes release their materials
 * and drop their dependents before materials and objects are deleted. Viewport, mode and cursor
 * changes are noted as text in `events`.
 */
#include "platform/host/HostScene.h"

#include "platform/host/HostRenderers.h"
#include "platform/host/HostTeskRenderer.h"
#include "platform/host/sdk/CommandMode.h"
#include "platform/host/sdk/Control.h"
#include "platform/host/sdk/Effect.h"
#include "platform/host/sdk/Hold.h"
#include "platform/host/sdk/MacroRecorder.h"
#include "platform/host/sdk/TargetObject.h"
#include "platform/host/sdk/Texmap.h"
#include "platform/host/trender/TeskShadeContext.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

// Before the first key and after the last the end matrices hold; between two keys the rows are
// blended linearly. With x = 0 at time 0 and x = 8 at time 100, time 25 gives w = 0.25 and x = 2.
// Needs keys in order of time.
Matrix3 HostSceneNode::localTM(TimeValue t) const {
  if (keys.empty()) return Matrix3();
  if (t <= keys.front().first) return keys.front().second;
  if (t >= keys.back().first) return keys.back().second;
  // Stops without a bounds check, because the last key is known to be later than t.
  size_t k = 1;
  while (keys[k].first < t) k++;
  const auto& [t0, a] = keys[k - 1];
  const auto& [t1, b] = keys[k];
  // Cannot divide by zero: the key before is earlier than t and the key after is not.
  const float w = float(t - t0) / float(t1 - t0);
  Matrix3 m;
  for (int r = 0; r < 4; r++) m.SetRow(r, a.GetRow(r) * (1.0f - w) + b.GetRow(r) * w);
  return m;
}

// World transform at `t`; `valid`, if given, receives the time over which it holds.
Matrix3 HostSceneNode::GetNodeTM(TimeValue t, Interval* valid) {
  // One key or none is a constant. With several, the result is vouched for only at t itself, even
  // outside the keyed range.
  Interval v = keys.size() > 1 ? Interval(t, t) : FOREVER;
  Matrix3 m = localTM(t);
  for (HostSceneNode* p = parent; p; p = p->parent) {
    // Row vectors: the local matrix comes first and each ancestor is multiplied on the right,
    // nearest first. One animated ancestor is enough to narrow the validity.
    m = m * p->localTM(t);
    if (p->keys.size() > 1) v &= Interval(t, t);
  }
  if (tmControl) {
    // The controller receives the composed world matrix and its answer replaces it, so it must run
    // after the loop.
    m = tmControl->Evaluate(t, m);
    // A look-at follows its target, which may move at any time.
    if (tmControl->GetTarget()) v &= Interval(t, t);
  }
  if (valid) *valid = v;
  return m;
}

INode* HostSceneNode::GetTarget() {
  // A target set on the controller goes before the node's own `target` pointer.
  INode* aimed = tmControl ? tmControl->GetTarget() : nullptr;
  return aimed ? aimed : target;
}

BOOL HostSceneNode::SetTMController(Control* c) { return ReplaceReference(1, c) == REF_SUCCEED; }

RefResult HostSceneNode::NotifyRefChanged(Interval, RefTargetHandle, PartID& partID, RefMessage message) {
  // Other messages are accepted without action: the node keeps nothing computed that a change
  // could make stale.
  if (message != REFMSG_GET_NODE_HANDLE) return REF_SUCCEED;
  // For this message partID carries the address of the asker's ULONG. It is filled only while
  // still 0, so the first node to answer wins, and REF_STOP ends the round.
  auto* answer = reinterpret_cast<ULONG*>(partID);
  if (answer && *answer == 0) *answer = handle;
  return REF_STOP;
}

RefTargetHandle HostSceneNode::GetReference(int i) {
  if (i == 0) return object;
  if (i == 2) return material;
  return i == 1 ? tmControl : nullptr;
}

// The store behind ReplaceReference. A controller or material of the wrong super class is ignored
// and the old pointer stays; null clears a slot.
void HostSceneNode::SetReference(int i, RefTargetHandle t) {
  if (i == 0) object = static_cast<Object*>(t);
  if (i == 1 && (!t || t->SuperClassID() == CTRL_MATRIX3_CLASS_ID)) tmControl = static_cast<Control*>(t);
  if (i == 2 && (!t || t->SuperClassID() == MATERIAL_CLASS_ID)) material = static_cast<Mtl*>(t);
}

// If the reference is refused, the pointer is stored all the same, so the node has the object in
// either case.
void HostSceneNode::setObject(Object* obj) {
  // The old object is the caller's (a modifier stack takes it over, say).
  if (ReplaceReference(0, obj, FALSE) != REF_SUCCEED) object = obj;
}

void HostSceneNode::SetNodeTM(TimeValue t, const Matrix3& tm) {
  // Inverts world = local * parent. With the parent at x = 10, a wanted world x of 15 is stored as
  // a local x of 5.
  const Matrix3 local = parent ? tm * Inverse(parent->GetNodeTM(t)) : tm;
  // A node that is not animated stays so: its one key is replaced, whatever its time, and no
  // second one is added.
  if (keys.size() <= 1) {
    keys = {{t, local}};
    return;
  }
  for (auto& k : keys)
    if (k.first == t) {
      // Overwriting a key of the same time keeps times distinct, which the interpolation between
      // neighbours needs.
      k.second = local;
      return;
    }
  keys.push_back({t, local});
  // localTM searches the keys in order, so a new one may not simply stay at the end.
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
}

Matrix3 HostSceneNode::GetObjTMAfterWSM(TimeValue t, Interval* valid) {
  // A world-space modifier leaves its points in world coordinates already, so one enabled modifier
  // makes the transform the identity; applying the node's as well would move them twice.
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
  // A node without keys stands for the identity; it needs a real key to hold the correction.
  if (node->keys.empty()) node->keys = {{0, Matrix3()}};
  for (auto& [t, local] : node->keys) {
    // With `from` at x = 10 and a local x of 5 the world x is 15; under a `to` at x = 4 the key
    // becomes 11. Null on either side stands for the root and leaves the matrix as it is.
    const Matrix3 world = from ? local * from->GetNodeTM(t) : local;
    local = to ? world * Inverse(to->GetNodeTM(t)) : world;
  }
}

}  // namespace

void HostSceneNode::AttachChild(INode* childNode, int keepTM) {
  // Null, the node itself, a node of another scene and a node outside any scene are turned away
  // without a message.
  auto* child = static_cast<HostSceneNode*>(childNode);
  if (!child || child == this || child->scene != scene || !scene) return;
  // A node never becomes its own ancestor.
  for (HostSceneNode* p = this; p; p = p->parent)
    if (p == child) return;
  // Must come before setParent, which overwrites the old parent that the keys are still relative
  // to.
  if (keepTM) keepWorld(child, child->parent, this);
  scene->setParent(child, this);
}

void HostSceneNode::Detach(TimeValue, int keepTM) {
  // A node directly under the root has nothing to be detached from.
  if (!scene || !parent || parent == scene->GetRootNode()) return;
  if (keepTM) keepWorld(this, parent, nullptr);
  scene->setParent(this, nullptr);
}

void HostSceneNode::CopyProperties(INode* from) {
  if (!from) return;
  hidden = from->IsNodeHidden(FALSE);
  // Records only what goes beyond the plain hidden flag, so a node hidden everywhere is not marked
  // twice.
  renderHidden = from->IsNodeHidden(TRUE) && !hidden;
  gbufID = from->GetGBufID();
  wireColor = from->GetWireColor();
  propertiesFrom = static_cast<HostSceneNode*>(from);
}

// Order matters: the object or its modifier stack is evaluated first, then the world-space
// modifiers work on that result. A node without an object gives an empty state.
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
  // Keeps the handle instead of a pointer, as the node may be deleted before the undo; handles are
  // not reused, so the lookup then finds nothing.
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
  // From here on, code that asks for the core interface gets this scene, so it comes after the
  // root and renderer are set up.
  SetCOREInterface(this);
}

HostScene::~HostScene() {
  // A scene made later may have registered itself since; its registration must stay.
  if (GetCOREInterface() == this) SetCOREInterface(nullptr);
  // The materials the nodes own go once, after the nodes let go of them.
  std::set<Mtl*> materials;
  // The set holds a material shared by several nodes once, so it is deleted once.
  for (auto& n : all) {
    if (n->material && n->ownsMaterial) materials.insert(n->material);
    n->releaseMaterial();
  }
  // Whatever outlives the scene and references its nodes (a material's
  // node parameter) lets go of them first.
  for (auto& n : all) n->DeleteMe();
  // The materials before the objects: an object that references one lets
  // go of it as it goes, and deletes none twice.
  for (Mtl* m : materials) m->DeleteMe();
  // Only now the objects and world-space modifiers: the nodes have let go of them, and the nodes'
  // own memory goes later with `all`.
  for (auto& n : all) {
    if (n->object) n->object->DeleteMe();
    if (n->wsm) n->wsm->DeleteMe();
  }
  for (Effect* e : effects) e->DeleteMe();
  if (environment) environment->DeleteMe();
  if (renderer) renderer->DeleteMe();
}

void HostScene::SetEnvironmentMap(Texmap* map) {
  // Setting the same map again would otherwise delete the map that is being kept. The scene owns
  // whatever is set here.
  if (map == environment) return;
  if (environment) environment->DeleteMe();
  environment = map;
}

INode* HostScene::GetINodeByHandle(ULONG handle) {
  // Handle 0 stands for the root, which is not in `all` and so would not be found by the search.
  if (handle == 0) return &root;
  for (auto& n : all)
    if (n->handle == handle) return n.get();
  return nullptr;
}

INode* HostScene::GetINodeByName(const MCHAR* name) { return name ? find(name) : nullptr; }

int HostScene::GetSelNodeCount() {
  return int(std::count_if(all.begin(), all.end(), [](const auto& n) { return n->selected; }));
}

// Counts in the order of `all`, like GetSelNodeCount, so indices from 0 up to that count are
// valid. `i` drops only at selected nodes: for i = 1 the first one lowers it to 0 and the second
// is returned. Out of range gives null.
INode* HostScene::GetSelNode(int i) {
  for (auto& n : all)
    if (n->selected && i-- == 0) return n.get();
  return nullptr;
}

void HostScene::SelectNode(INode* node, int clearSel) {
  if (clearSel) ClearNodeSelection(FALSE);
  // Matching against `all` means that the root or a node of another scene selects nothing, though
  // the old selection is cleared by then if asked.
  for (auto& n : all)
    if (n.get() == node) n->selected = TRUE;
}

void HostScene::ClearNodeSelection(BOOL) {
  for (auto& n : all) n->selected = FALSE;
}

Animatable* HostScene::CreateInstance(SClass_ID superClass, Class_ID id) {
  // The host's bake objects and target object are tried before the registered classes. A scene
  // made without a registry falls back on the host's own classes; an unknown class gives null.
  if (Animatable* own = TUtils::newHostBakeObject(superClass, id)) return own;
  if (superClass == GEOMOBJECT_CLASS_ID && id == targetObjectClassID()) return new TargetObject;
  const HostClass* c = classes ? classes->find(superClass, id) : hostOwnClass(superClass, id);
  return c ? c->desc->Create(FALSE) : nullptr;
}

INode* HostScene::CreateObjectNode(Object* obj) {
  CStr cls("Object");
  if (obj) obj->GetClassName(cls);
  // newNode hands out the same number as the handle, so a class named "Box" at nextHandle 7 gives
  // the node "Box7" with handle 7.
  HostSceneNode* n = newNode(std::string(cls.data()) + std::to_string(nextHandle));
  n->setObject(obj);
  // Cancelling the hold calls Restore, which removes the node again.
  theHold.Put(new NodeCreation(this, n->handle));
  return n;
}

int HostScene::DeleteNode(INode* node, BOOL redraw, BOOL) {
  auto* n = static_cast<HostSceneNode*>(node);
  // The root and nodes of other scenes are refused; 0 means nothing was deleted.
  if (!n || n == &root || n->scene != this) return 0;
  const int deleted = removeNode(n);
  if (redraw) RedrawViews(time);
  return deleted;
}

// Takes the node out of the graph first, then deletes what it held, and frees the node itself
// last, since its pointers are read until then.
int HostScene::removeNode(HostSceneNode* n) {
  const auto at = std::find_if(all.begin(), all.end(), [&](const auto& p) { return p.get() == n; });
  if (at == all.end()) return 0;
  HostSceneNode* up = n->parent ? n->parent : &root;
  // setParent takes the child out of this list, which is what ends the loop. The children move up
  // to the removed node's parent and keep their place in the world.
  while (!n->children.empty()) {
    HostSceneNode* c = n->children.front();
    keepWorld(c, n, up == &root ? nullptr : up);
    setParent(c, up);
  }
  auto& siblings = up->children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), n), siblings.end());
  // `target` is a plain pointer and would dangle once the node is freed.
  for (auto& other : all)
    if (other->target == n) other->target = nullptr;
  // Both are read before releaseMaterial, which clears the pointer. The release in turn comes
  // before the dependents are counted, or this node would count as a holder itself.
  Mtl* const material = n->material;
  const bool owned = n->ownsMaterial;
  n->releaseMaterial();
  // Look-at controllers aimed at the node let go of it; its object and controller go with it.
  n->DeleteMe();
  if (n->object) n->object->DeleteMe();
  if (n->wsm) n->wsm->DeleteMe();
  // A material another node still shows, or something else still
  // references (the hair system a render-only node took it from), stays;
  // the scene, or its last holder, deletes it then.
  const bool shared = std::any_of(all.begin(), all.end(),
                                  [&](const auto& o) { return o.get() != n && o->material == material; }) ||
                      (material && material->NumDependents() > 0);
  if (material && owned && !shared) material->DeleteMe();
  // Frees the node. The iterator is still good because the steps above change lists of children,
  // not `all`.
  all.erase(at);
  return 1;
}

void HostScene::AddEffect(Effect* effect) {
  if (effect) effects.push_back(effect);
}

// The pointer is into the stored string, so it holds only until setDir changes the folders. An
// unset folder gives empty text.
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
  // The scene owns its renderer; the comparison keeps it from deleting the one it is given back.
  if (renderer && renderer != r) renderer->DeleteMe();
  renderer = r;
}

HostSceneNode* HostScene::newNode(const std::string& name) {
  // Nodes are allocated one by one, so pointers to them stay good when the vector grows.
  all.push_back(std::make_unique<HostSceneNode>());
  HostSceneNode* n = all.back().get();
  n->name = name;
  n->handle = nextHandle++;
  // The parent pointer and the root's list of children are set together; setParent relies on every
  // node having a parent.
  n->parent = &root;
  n->scene = this;
  root.children.push_back(n);
  return n;
}

// Names need not be unique; the earliest created node still in the scene wins.
HostSceneNode* HostScene::find(const std::string& name) {
  for (auto& n : all)
    if (n->name == name) return n.get();
  return nullptr;
}

// Null means the root. Only links change here: the local keys stay, so the node moves in the world
// unless keepWorld ran first, and keeping the graph free of cycles is up to the caller.
void HostScene::setParent(HostSceneNode* child, HostSceneNode* parent) {
  auto& siblings = child->parent->children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), child), siblings.end());
  child->parent = parent ? parent : &root;
  child->parent->children.push_back(child);
}

std::vector<HostSceneNode*> HostScene::meshNodes() const {
  std::vector<HostSceneNode*> out;
  // A negative render ID keeps a node out of the list; the rest come back in ascending order of
  // ID.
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
    // Both must match: another renderer class gives null here even when asked for the Tesk
    // interface.
    return iid == teskRendererInterfaceID() && id == TUtils::teskRendererClassID() ? this : nullptr;
  }
  using Renderer::GetInterface;

private:
  Class_ID id;
};

}  // namespace

Renderer* newHostRenderer(Class_ID id) {
  // Tesk has an object of its own, so the general one below serves the other listed renderers. An
  // id that is not listed gives null.
  if (id == TUtils::teskRendererClassID()) return TUtils::newTeskHostRenderer();
  for (ClassDesc* d : hostRenderers())
    if (d->ClassID() == id) return new HostRendererObject(id);
  return nullptr;
}

ViewExp* HostScene::addViewport(const std::string& name, int width, int height) {
  viewports.push_back(std::make_unique<ViewExp>(name, width, height));
  return viewports.back().get();
}

ViewExp* HostScene::GetViewport(HWND hwnd) {
  for (auto& v : viewports)
    if (v->GetHWnd() == hwnd) return v.get();
  return nullptr;
}

ViewExp* HostScene::GetActiveViewport() { return viewport(activeViewport); }

// TRUE only for a real change. An unknown window and the viewport that is already active both give
// FALSE and note no event.
BOOL HostScene::SetActiveViewport(HWND hwnd) {
  for (int i = 0; i < numViewports(); i++)
    if (viewports[size_t(i)]->GetHWnd() == hwnd) {
      if (i == activeViewport) return FALSE;
      activeViewport = i;
      events.push_back("active viewport " + viewports[size_t(i)]->name());
      return TRUE;
    }
  return FALSE;
}

BOOL HostScene::IsCPEdgeOnInView() {
  ViewExp* v = GetActiveViewport();
  return v && v->constructionPlaneEdgeOn();
}

void HostScene::SetNodeTMRelConstPlane(INode* node, const Matrix3& mat) {
  if (!node) return;
  ViewExp* v = GetActiveViewport();
  // `mat` is relative to the active viewport's construction plane; without a viewport it is taken
  // as world coordinates.
  const Matrix3 world = v ? mat * v->GetConstructionTM() : mat;
  node->SetNodeTM(time, world);
  const Point3 p = world.GetTrans();
  // The recorded position is the world one, with six decimals: "$'Box7'.pos =
  // [1.000000,2.000000,0.000000]".
  macroRecorder->Record("$'" + std::string(node->GetName()) + "'.pos = [" + std::to_string(p.x) + "," +
                        std::to_string(p.y) + "," + std::to_string(p.z) + "]");
}

// The last entry is the mode in force. The one below is exited before the new one is entered, so
// at most one mode is active.
void HostScene::PushCommandMode(CommandMode* mode) {
  if (!mode) return;
  if (!modes.empty()) modes.back()->ExitMode();
  modes.push_back(mode);
  events.push_back("enter command mode " + std::to_string(mode->ID()));
  mode->EnterMode();
}

void HostScene::RemoveMode(CommandMode* mode) {
  const auto at = std::find(modes.begin(), modes.end(), mode);
  if (at == modes.end()) return;
  const bool current = at + 1 == modes.end();
  // Taken off the stack before ExitMode is called, so a mode that removes itself again from there
  // finds nothing to do.
  modes.erase(at);
  events.push_back("remove command mode " + std::to_string(mode->ID()));
  // A mode further down was already exited when the next one was pushed, so only the top one needs
  // an exit and a successor.
  if (!current) return;
  mode->ExitMode();
  if (!modes.empty()) modes.back()->EnterMode();
}

void HostScene::SetStdCommandMode(int cid) {
  events.push_back("standard command mode " + std::to_string(cid));
  if (modes.empty()) return;
  CommandMode* current = modes.back();
  // The modes below the top were exited when they were covered, so the stack can be dropped whole
  // and only the current mode told.
  modes.clear();
  current->ExitMode();
}

void HostScene::AddLightToScene(INode* node) {
  if (node) events.push_back(std::string("light added \"") + node->GetName() + "\"");
}

void HostScene::StopCreating() {
  events.push_back("stop creating");
  SetStdCommandMode(CID_OBJSELECT);
}

void HostScene::BindToTarget(INode* node, INode* target) {
  if (!node || !target) return;
  Control* lookAt = CreateLookatControl();
  lookAt->SetTarget(target);
  // The old controller is copied before it is replaced, while the node still holds it.
  lookAt->Copy(node->GetTMController());
  node->SetTMController(lookAt);
  target->SetIsTarget(TRUE);
}

void HostScene::SetHideByCategoryFlags(DWORD f) {
  if (f == hideByCategory) return;
  hideByCategory = f;
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", unsigned(f));
  events.push_back(std::string("hide by category ") + hex);
}

void HostScene::SetSysCursor(int which) { events.push_back("cursor " + std::to_string(which)); }

void HostScene::SetupRendParams(RendParams& rp, ViewExp*, int rendType) {
  // Starts from defaults and describes a single frame at the current time, 640 by 480; the
  // viewport has no influence.
  rp = RendParams();
  rp.rendType = rendType;
  rp.firstFrame = rp.lastFrame = time;
  rp.width = 640, rp.height = 480;
}

BaseInterface* HostSceneNode::GetInterface(Interface_ID id) {
  return id == nodeBakePropertiesInterfaceID() ? &bake : INode::GetInterface(id);
}

// The list takes the element over and deletes it with the node; null is refused, so the destructor
// needs no check.
BOOL HostSceneNode::BakeProperties::AddBakeElement(MaxBakeElement* element) {
  if (!element) return FALSE;
  elements.push_back(element);
  return TRUE;
}

HostSceneNode::BakeProperties::~BakeProperties() {
  for (MaxBakeElement* e : elements) e->DeleteMe();
}

// FALSE leaves the old material undeleted, as other nodes may show it; removeNode and the scene's
// destructor decide when a material goes.
void HostSceneNode::SetMtl(Mtl* mtl) { ReplaceReference(2, mtl, FALSE); }

void HostSceneNode::releaseMaterial() {
  if (material) ReplaceReference(2, nullptr, FALSE);
}

// Usually finds nothing left to release, but a material must not keep a freed node among its
// dependents.
HostSceneNode::~HostSceneNode() { releaseMaterial(); }
