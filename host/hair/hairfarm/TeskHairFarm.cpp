/*
 * Puts render-only nodes under a Hair Farm node for the length of a render and imports their
 * strands frame by frame. The modifier's bridge makes the nodes and gives their geometry objects a
 * hair object's index; unbridge takes them away again. The geometry object makes the render
 * instance, whose frameBegin sets the transforms and then runs the import that reads this index.
 */
#include "host/hair/hairfarm/TeskHairFarm.h"

#include "host/hair/bridge/HairBridgeClasses.h"
#include "host/hair/hairfarm/HairFarmImport.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/host/trender/TeskCore.h"
#include "platform/host/trender/TeskProgressCallback.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

hairbridge::BridgeClasses<TeskHairFarmMod, TeskHairFarmGeom> classes("TeskHairFarmMod", "TeskHairFarmGeom", "TeskHairFarm parameters");

constexpr const char* defaultNodeName = "TeskHairFarm";

}  // namespace

TeskHairFarmMod::TeskHairFarmMod() { classes.modDesc.MakeAutoParamBlocks(this); }
ClassDesc2* TeskHairFarmMod::classDesc() { return &classes.modDesc; }
Class_ID TeskHairFarmMod::geometryClassID() { return TeskHairFarmGeom::classID(); }

void TeskHairFarmMod::bridge(Interface* ip, INode* hair) {
  // A non-null array, even one of length zero, means the nodes already stand, so a repeated call
  // adds no second set.
  if (bridgeNodes) return;
  ObjectState os = hair->EvalWorldState(ip->GetTime(), TRUE);
  hairfarm::HairFarmInterface* hf = hairfarm::hairFarmOf(os.obj);
  if (!hf) return;
  const int count = hf->hairObjectCount();
  // A negative count becomes 0, which still allocates an array below and so makes bridged() true.
  bridgeCount = std::clamp(count, 0, maxHairFarmNodes);
  if (count > bridgeCount)
    if (TUtils::TeskProgressCallback* log = TUtils::getTeskProgressCallback())
      log->warning(hair->GetName(), ("the Hair Farm object holds " + std::to_string(count) +
                                     " hair objects; the first " + std::to_string(bridgeCount) + " render.")
                                        .c_str());
  bridgeNodes = std::make_unique<INode*[]>(size_t(bridgeCount));
  for (int i = 0; i < bridgeCount; i++) {
    bridgeNodes[size_t(i)] = nullptr;
    auto* geom = dynamic_cast<TeskHairFarmGeom*>(newGeometry(ip, hair));
    // The slot stays null, and the loops over the array skip it; slot i thus keeps matching hair
    // object i.
    if (!geom) continue;
    geom->hairIndex = i;
    // Named as the host names a class's nodes: the default name and a number.
    char name[64];
    // Numbers start at 1 with at least three digits: index 0 gives TeskHairFarm001, index 4095
    // gives TeskHairFarm4096.
    std::snprintf(name, sizeof name, "%s%03d", defaultNodeName, i + 1);
    // A hair object's own material wins over that of the hair node.
    Mtl* own = hf->material(i);
    bridgeNodes[size_t(i)] = newBridgeNode(ip, geom, name, hair, own ? own : hair->GetMtl());
  }
  for (int i = 0; i < bridgeCount; i++)
    if (bridgeNodes[size_t(i)]) hair->AttachChild(bridgeNodes[size_t(i)], 1);
}

void TeskHairFarmMod::unbridge(Interface* ip) {
  for (int i = 0; i < bridgeCount; i++)
    if (bridgeNodes[size_t(i)] && ip) ip->DeleteNode(bridgeNodes[size_t(i)], TRUE, FALSE);
  // With the array gone bridged() is false, and the next bridge call counts the hair objects
  // afresh.
  bridgeNodes.reset();
}

TeskHairFarmGeom::TeskHairFarmGeom() : HairBridgeGeom(TUtils::importHairFarmObject, nullptr, defaultNodeName, true) {}
ClassDesc2* TeskHairFarmGeom::classDesc() { return &classes.geomDesc; }

TUtils::HairBridgeInstance* TeskHairFarmGeom::makeInstance(bool moving) {
  // The casts give both branches one common type, which the conditional operator needs.
  return moving ? static_cast<TUtils::HairBridgeInstance*>(new TUtils::TeskHairFarmInstanceMoving)
                : static_cast<TUtils::HairBridgeInstance*>(new TUtils::TeskHairFarmInstanceStatic);
}

namespace TUtils {

void TeskHairFarmInstanceStatic::frameBegin(TimeValue t, TeskCore* c) {
  TRenderInstance::frameBegin(t, c);
  INode* hair = geom() ? geom()->hairNode : nullptr;
  if (!hair) return;
  setHairTransforms(t);
  // Reset at each frame so that a nextTM from an earlier frame isn't taken for this one's.
  hasNextTM = 0;
  if (c && c->getSequenceData().hasVelocityChannel()) {
    nextTM = hair->GetObjTMAfterWSM(t + velocityTicks);
    hasNextTM = 1;
  }
  // Must be set before importAt, since importHairFarmHair places the points with it.
  importTM = objToWorld;
  if (importAt(t, record) == HairImport::filled) return;
  // Nothing of the last frame stays: the frame renders no strands of the
  // node, and its first hair object's instance says so.
  record.clear();
  const auto* g = dynamic_cast<const TeskHairFarmGeom*>(geom());
  HostProgress* log = c ? c->getSequenceData().progress : nullptr;
  // Sibling instances share the hair node, so those with an index above 0 stay silent and the node
  // is reported once a frame.
  if (!log || (g && g->hairIndex > 0)) return;
  const std::string text =
      std::string("Node ") + hair->GetName() + " holds no Hair Farm hair at this frame; it renders no strands.";
  log->log(text.c_str(), HostProgress::logWarning, hairImportErrorLevel);
}

void TeskHairFarmInstanceStatic::frameEnd(TeskCore* c) {
  TRenderInstance::frameEnd(c);
  // The record outlives the primitive here; it goes at the render's end or when the next import
  // refills it.
  primitive.reset();
}

void TeskHairFarmInstanceStatic::renderEnd(TeskCore* c) {
  TRenderInstance::renderEnd(c);
  record.clear();
  primitive.reset();
}

}  // namespace TUtils
