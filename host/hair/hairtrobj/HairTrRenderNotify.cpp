/*
 * Builds one helper node per hair modifier instance before a render and removes the nodes
 * afterwards. PreRender checks renderer and effect, has collectHairInstances list the instances,
 * and passes each with its list position to makeHelperNode, which copies the modifier's settings
 * into a new HairTrObject. The static callbacks share state only through the registered parameter,
 * the address of helperNodes, which PreRender fills and PostRender empties.
 */
#include "host/hair/hairtrobj/HairTrRenderNotify.h"

#include "framework/base/MemoryDiagnostics.h"
#include "host/hair/hairtrobj/HairTrClasses.h"
#include "host/hair/hairtrobj/HairTrObject.h"
#include "host/hair/hairtrobj/HairTrStrings.h"
#include "platform/host/sdk/Effect.h"
#include "platform/host/sdk/Hold.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/Modifier.h"
#include "platform/host/sdk/Notify.h"
#include "platform/host/sdk/Renderer.h"

#include <cstdlib>
#include <set>

namespace hairtr {

namespace {

enum EffectParam : ParamID { e_helpers = 9 };
constexpr int helpersWanted = 3;
enum ModParam : ParamID { m_useMaterial = 71, m_material = 72, m_flagA = 73, m_colorA = 74, m_flagB = 94, m_colorB = 96 };

// The node set's storage comes from the framework's checked heap, whose
// failure is the diagnosed allocation error.
template <class T>
struct CheckedAllocator {
  using value_type = T;
  // Has to be declared, because the converting constructor below, which std::set uses for its
  // internal node type, suppresses the implicit one.
  CheckedAllocator() = default;
  template <class U>
  CheckedAllocator(const CheckedAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(TUtils::checkedMalloc(n * sizeof(T))); }
  void deallocate(T* p, size_t) { std::free(p); }
  // The allocator has no state, so storage from one copy can be freed by another.
  bool operator==(const CheckedAllocator&) const { return true; }
};
using NodeSet = std::set<INode*, std::less<INode*>, CheckedAllocator<INode*>>;

bool teskIsCurrent(Interface* ip) {
  // A null interface gives false. PreRender and PostRender rely on this: they test it first and
  // then use ip unchecked.
  Renderer* r = ip ? ip->GetCurrentRenderer() : nullptr;
  return r && r->GetInterface(teskRendererInterfaceID());
}

// The hair effect wants helper nodes.
bool helpersAsked(Interface* ip) {
  for (int i = 0; i < ip->NumEffects(); i++) {
    Effect* e = ip->GetEffect(i);
    if (!e || e->ClassID() != hairEffectClass()) continue;
    IParamBlock2* block = e->GetParamBlock(0);
    // The first hair effect settles the answer; without a block it is no.
    return block && block->GetInt(e_helpers, 0, 0) == helpersWanted;
  }
  return false;
}

bool carriesHair(INode* node, TimeValue t) {
  // Tested first, so that nodes without world-space modifiers are not evaluated at all.
  if (!node->GetWSMDerivedObject()) return false;
  const ObjectState os = node->EvalWorldState(t, TRUE);
  return os.obj && os.obj->ClassID() == hairObjectClass();
}

// Every node below `node`, at any depth (the node itself is not tested).
void collectHairNodes(INode* node, TimeValue t, NodeSet& found, int depth) {
  // A hierarchy deeper than this loops back on itself.
  constexpr int maxDepth = 100000;
  if (depth > maxDepth) return;
  for (int i = 0; i < node->NumberOfChildren(); i++) {
    INode* c = node->GetChildNode(i);
    if (!c) continue;
    if (carriesHair(c, t)) found.insert(c);
    collectHairNodes(c, t, found, depth + 1);
  }
}

void makeHelperNode(Interface* ip, const HairInstanceRecord& r, int index, Tab<INode*>& helpers) {
  if (!r.node) return;
  auto* obj = static_cast<HairTrObject*>(ip->CreateInstance(GEOMOBJECT_CLASS_ID, hairTrObjectClass()));
  if (!obj) return;
  Mtl* material = nullptr;
  IParamBlock2* block = r.modifier ? r.modifier->GetParamBlockByID(0) : nullptr;
  if (block) {
    // The comparison brings any non-zero value to 1 before it goes into an unsigned char; 256
    // stored directly would become 0.
    obj->paramFlagA = block->GetInt(m_flagA, 0, 0) != 0;
    obj->paramFlagB = block->GetInt(m_flagB, 0, 0) != 0;
    obj->paramColorA = block->GetColor(m_colorA, 0, 0);
    obj->paramColorB = block->GetColor(m_colorB, 0, 0);
    if (block->GetInt(m_useMaterial, 0, 0)) material = block->GetMtl(m_material, 0, 0);
  }
  // The index is the record's place in the list, not a count of helpers made: if record 1 of three
  // yields no helper, the others still carry 0 and 2.
  obj->instanceIndex = index;
  // Follows the material itself, so a set switch with an empty material slot leaves the override
  // at 0.
  if (material) obj->materialOverride = 1;
  const bool suspended = theHold.Holding();
  // Suspended only when recording is on, so that each Suspend has its Resume.
  if (suspended) theHold.Suspend();
  INode* helper = ip->CreateObjectNode(obj);
  if (helper) {
    helper->SetGBufID(r.node->GetGBufID());
    helper->SetNodeTM(0, Matrix3());
    if (material) helper->SetMtl(material);
    // Ends in SetReference, which fills hairNode.
    obj->ReplaceReference(0, r.node, TRUE);
  }
  if (suspended) theHold.Resume();
  // Without a node nothing else owns the object, so it is deleted here.
  if (helper) helpers.Append(1, &helper);
  else obj->DeleteMe();
}

}  // namespace

Tab<HairInstanceRecord> collectHairInstances(INode* root, TimeValue t) {
  Tab<HairInstanceRecord> records;
  if (!root) return records;
  NodeSet nodes;
  collectHairNodes(root, t, nodes, 0);
  // The set holds each node once and walks it by address, which fixes the numbering. A first node
  // with one hair modifier and a second with two give records 0, 1 and 2; other modifiers are
  // skipped without using up a number.
  for (INode* n : nodes) {
    const ObjectState os = n->EvalWorldState(t, TRUE);
    IDerivedObject* wsm = n->GetWSMDerivedObject();
    if (!os.obj || !wsm) continue;
    for (int i = 0; i < wsm->NumModifiers(); i++) {
      Modifier* m = wsm->GetModifier(i);
      ModContext* mc = wsm->GetModContext(i);
      if (!m || !mc || m->ClassID() != hairModifierClass()) continue;
      const HairInstanceRecord r{m, mc->localData, n->GetMtl(), n};
      records.Append(1, &r);
    }
  }
  return records;
}

HairTrRenderNotify::HairTrRenderNotify() {
  debugPrint("HairTrRenderNotify -- register\n");
  RegisterNotification(PreRender, &helperNodes, NOTIFY_PRE_RENDER);
  RegisterNotification(PostRender, &helperNodes, NOTIFY_POST_RENDER);
}

HairTrRenderNotify::~HairTrRenderNotify() {
  debugPrint("HairTrRenderNotify -- unregister\n");
  UnRegisterNotification(PreRender, &helperNodes, NOTIFY_PRE_RENDER);
  UnRegisterNotification(PostRender, &helperNodes, NOTIFY_POST_RENDER);
}

void HairTrRenderNotify::PreRender(void* param, NotifyInfo* info) {
  debugPrint("HairTrRenderNotify::PreRender\n");
  auto* helpers = static_cast<Tab<INode*>*>(param);
  Interface* ip = GetCOREInterface();
  if (!helpers || !teskIsCurrent(ip) || !helpersAsked(ip)) return;
  const auto* rp = info ? static_cast<const RendParams*>(info->callParam) : nullptr;
  // Without render parameters the scene is read at time 0.
  const Tab<HairInstanceRecord> records = collectHairInstances(ip->GetRootNode(), rp ? rp->firstFrame : 0);
  for (int j = 0; j < records.Count(); j++) makeHelperNode(ip, records[j], j, *helpers);
  // Binding here, on the host thread, means the render thread finds the library already bound or
  // marked as failed.
  if (records.Count() > 0) loadHairPrims();
}

void HairTrRenderNotify::PostRender(void* param, NotifyInfo*) {
  debugPrint("HairTrRenderNotify::PostRender\n");
  auto* helpers = static_cast<Tab<INode*>*>(param);
  Interface* ip = GetCOREInterface();
  int deleted = 0;
  if (helpers && teskIsCurrent(ip)) {
    const bool had = helpers->Count() > 0;
    for (int i = 0; i < helpers->Count(); i++) {
      INode* n = (*helpers)[i];
      if (!n) continue;
      const bool suspended = theHold.Holding();
      if (suspended) theHold.Suspend();
      deleted += ip->DeleteNode(n, TRUE, FALSE);
      if (suspended) theHold.Resume();
    }
    // The pointers lead to deleted nodes now, and the next render must start from an empty list.
    helpers->SetCount(0);
    if (had) unloadHairPrims();
  }
  debugPrint("Helper Nodes deleted: %i\n", deleted);
}

}  // namespace hairtr
