#include "platform/host/HostScene.h"

#include <algorithm>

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
  if (valid) *valid = keys.size() > 1 ? Interval(t, t) : FOREVER;
  Matrix3 m = localTM(t);
  for (HostSceneNode* p = parent; p; p = p->parent) m = m * p->localTM(t);
  return m;
}

HostScene::HostScene(const HostClassRegistry* classes) : classes(classes) {
  root.name = "Scene Root";
  SetCOREInterface(this);
}

HostScene::~HostScene() {
  if (GetCOREInterface() == this) SetCOREInterface(nullptr);
  for (auto& n : all) {
    if (n->object) n->object->DeleteMe();
    if (n->material) n->material->DeleteMe();
  }
}

INode* HostScene::GetINodeByHandle(ULONG handle) {
  if (handle == 0) return &root;
  return handle <= all.size() ? all[handle - 1].get() : nullptr;
}

Animatable* HostScene::CreateInstance(SClass_ID superClass, Class_ID id) {
  const HostClass* c = classes ? classes->find(superClass, id) : nullptr;
  return c ? c->desc->Create(FALSE) : nullptr;
}

HostSceneNode* HostScene::newNode(const std::string& name) {
  all.push_back(std::make_unique<HostSceneNode>());
  HostSceneNode* n = all.back().get();
  n->name = name;
  n->handle = ULONG(all.size());
  n->parent = &root;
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
    if (n->object) out.push_back(n.get());
  std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->renderID < b->renderID; });
  return out;
}
