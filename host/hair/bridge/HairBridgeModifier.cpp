/*
 * Puts a render-only node around the hair node for one render, and looks after the modifier's
 * block, rollout and saved marker. The hooks registered by the constructor enter at preRender,
 * which finds the node and calls bridge; that makes the geometry, then the node, then inserts it.
 * bridgeNode and followers carry the result to unbridge, which postRender calls when active is set
 * and bridged() is true. Loading takes two steps, as Load only reads the marker and proc acts on
 * it later.
 */
#include "host/hair/bridge/HairBridgeModifier.h"

#include "host/hair/bridge/HairBridgeInstance.h"
#include "host/hair/bridge/HairBridgeNodes.h"
#include "platform/host/sdk/Hold.h"
#include "platform/host/sdk/ILoad.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/IObjParam.h"
#include "platform/host/sdk/ISave.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/Notify.h"
#include "platform/host/sdk/Renderer.h"
#include "platform/host/trender/Pb2TemplateGenerator.h"
#include "platform/host/trender/TeskShadeContext.h"

#include <cstdint>

namespace hairbridge {

namespace {

// The cast back from void* is exact because the constructor passes `this` as a
// HairBridgeModifier*; a pointer to one of its bases might differ in address.
void preRenderHook(void* param, NotifyInfo*) { static_cast<HairBridgeModifier*>(param)->preRender(); }
void postRenderHook(void* param, NotifyInfo*) { static_cast<HairBridgeModifier*>(param)->postRender(); }

// theHold suspended while a hook changes the scene, when it holds.
struct HoldSuspended {
  // Read once, so the destructor resumes only what the constructor suspended, whatever Holding()
  // says in between.
  bool held = theHold.Holding() != 0;
  HoldSuspended() {
    if (held) theHold.Suspend();
  }
  ~HoldSuspended() {
    if (held) theHold.Resume();
  }
};

}  // namespace

HairBridgeModifier::HairBridgeModifier() {
  RegisterNotification(preRenderHook, this, NOTIFY_PRE_RENDER);
  RegisterNotification(postRenderHook, this, NOTIFY_POST_RENDER);
}

HairBridgeModifier::~HairBridgeModifier() {
  if (paramMap) DestroyMParamMap2(paramMap);
  UnRegisterNotification(preRenderHook, this, NOTIFY_PRE_RENDER);
  UnRegisterNotification(postRenderHook, this, NOTIFY_POST_RENDER);
}

void HairBridgeModifier::SetReference(int i, RefTargetHandle t) {
  if (i == 0 && (!t || t->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID)) pblock = static_cast<IParamBlock2*>(t);
}

Interval HairBridgeModifier::LocalValidity(TimeValue t) {
  Interval valid = FOREVER;
  int v = 0;
  // GetValue narrows the interval to the time the value holds; without a block it stays FOREVER.
  if (pblock) pblock->GetValue(generateWParam, t, v, valid);
  return valid;
}

IOResult HairBridgeModifier::Save(ISave* isave) {
  IOResult r = Modifier::Save(isave);
  if (r != IO_OK) return r;
  isave->BeginChunk(versionChunk);
  const int32_t marker = versionMarker;
  ULONG written = 0;
  r = isave->Write(&marker, sizeof marker, &written);
  isave->EndChunk();
  return r;
}

IOResult HairBridgeModifier::Load(ILoad* iload) {
  IOResult r = Modifier::Load(iload);
  if (r != IO_OK) return r;
  // Cleared first, since a new modifier starts at 1: a scene without the chunk must reach proc
  // with 0.
  versionMarker = 0;
  while ((r = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == versionChunk) {
      int32_t marker = 0;
      ULONG read = 0;
      r = iload->Read(&marker, sizeof marker, &read);
      if (r == IO_OK) versionMarker = marker;
    }
    // The chunk is closed before a read error is returned, so opens and closes stay paired.
    iload->CloseChunk();
    if (r != IO_OK) return r;
  }
  if (r == IO_ERROR) return r;
  iload->RegisterPostLoadCallback(this);
  return IO_OK;
}

void HairBridgeModifier::proc(ILoad*) {
  if (versionMarker == 0 && pblock) pblock->SetValue(generateWParam, 0, 0);
  versionMarker = 1;
}

void HairBridgeModifier::BeginEditParams(IObjParam* ip, ULONG, Animatable*) {
  if (paramMap || !pblock) return;
  char text[256];
  const char* title = rolloutTitle(text, sizeof text);
  DLGTEMPLATE* t = Pb2TemplateGenerator::GenerateTemplate(pblock, title, rolloutWidth);
  paramMap = CreateMParamMap2(0, pblock, ip, module(), nullptr, nullptr, nullptr, t, title, 0, nullptr, nullptr,
                              rolloutCategory);
  Pb2TemplateGenerator::ReleaseDlgTemplate(t);
}

void HairBridgeModifier::EndEditParams(IObjParam*, ULONG, Animatable*) {
  if (paramMap) DestroyMParamMap2(paramMap);
  // Null lets BeginEditParams build a new map and keeps the destructor from destroying this one
  // twice.
  paramMap = nullptr;
}

void HairBridgeModifier::preRender() {
  // Runs whichever renderer is current, as the check comes after it.
  beforeRender();
  Interface* ip = GetCOREInterface();
  Renderer* r = ip ? ip->GetCurrentRenderer() : nullptr;
  if (!r || r->ClassID() != TUtils::teskRendererClassID()) return;
  active = 1;
  HoldSuspended hold;
  INode* hair = findBridgedNode(ip->GetRootNode(), this, ClassID());
  if (hair) bridge(ip, hair);
}

void HairBridgeModifier::postRender() {
  afterRender();
  // active alone is not enough, as preRender sets it even when no node is found.
  if (active && bridged()) {
    HoldSuspended hold;
    unbridge(GetCOREInterface());
  }
  active = 0;
}

TUtils::HairBridgeGeom* HairBridgeModifier::newGeometry(Interface* ip, INode* hair) {
  Animatable* made = ip->CreateInstance(GEOMOBJECT_CLASS_ID, geometryClassID());
  auto* geom = dynamic_cast<TUtils::HairBridgeGeom*>(made);
  if (!geom) {
    if (made) made->DeleteThis();
    return nullptr;
  }
  geom->hairNode = hair;
  geom->generateW = pblock ? pblock->GetInt(generateWParam, 0) : 0;
  return geom;
}

INode* HairBridgeModifier::newBridgeNode(Interface* ip, TUtils::HairBridgeGeom* geom, const char* name, INode* hair,
                                         Mtl* material) {
  INode* node = ip->CreateObjectNode(geom);
  if (!node) {
    // No node took the geometry, so it is still this function's to delete.
    geom->DeleteThis();
    return nullptr;
  }
  node->SetName(name);
  node->CopyProperties(hair);
  node->SetMtl(material);
  return node;
}

void HairBridgeModifier::bridge(Interface* ip, INode* hair) {
  // A second pre-render with no post-render between keeps the first node; a new one would
  // overwrite bridgeNode and followers, which unbridge needs.
  if (bridgeNode) return;
  TUtils::HairBridgeGeom* geom = newGeometry(ip, hair);
  if (!geom) return;
  bridgeNode = newBridgeNode(ip, geom, geom->nodeName, hair, hair->GetMtl());
  if (bridgeNode) insertBridgeNode(bridgeNode, hair, followers);
}

void HairBridgeModifier::unbridge(Interface* ip) {
  removeBridgeNode(ip, bridgeNode, followers);
  bridgeNode = nullptr;
  followers.clear();
}

}  // namespace hairbridge
