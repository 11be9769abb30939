// A shaded object as the switch, multi/sub and dirt textures meet it in a
// context's hit: shade data whose default part reports a node identifier
// (the instance id) and an object id, and whose surface-info part reports a
// face material id; either part may be left out. Nodes for their lists come
// from tesk_SettingsTestPlugins (TestNode with a render_id, TestNotANode
// that answers EXT_GEOM_GEN without being a node).
#pragma once
#include "framework/DefaultTeskShadeData.h"
#include "framework/SurfaceInfoInterface.h"
#include "framework/TeskShadeData.h"
#include "platform/testing/LoadedLibrary.h"

namespace textest {

struct ShadedObject : TUtils::TeskShadeData {
  struct Default : TUtils::DefaultTeskShadeData {
    int nodeID = 0, objectID = 0;
    int getInstanceID() override { return nodeID; }
    int queryMaterial(TUtils::TeskContext&, void*, void*) override { return 0; }
    int getObjectID() override { return objectID; }
    PluginBase* getPlugin() override { return nullptr; }
  } base;
  struct Info : TUtils::SurfaceInfoInterface {
    int materialID = 0;
    int getMaterialID(const TUtils::TeskContext&) override { return materialID; }
    int getFaceTag(const TUtils::TeskContext&) override { return 0; }
    PluginBase* getPlugin() override { return nullptr; }
  } info;
  bool hasDefault = true, hasInfo = true;

  ShadedObject(int nodeID, int objectID = 0, int materialID = 0) {
    base.nodeID = nodeID;
    base.objectID = objectID;
    info.materialID = materialID;
  }
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == TUtils::EXT_DEFAULT_SHADE_DATA && hasDefault) return &base;
    if (id == TUtils::EXT_SURFACE_INFO && hasInfo) return &info;
    return TeskShadeData::getInterface(id);
  }
};

inline LoadedLibrary& testNodes() {
  static LoadedLibrary lib(testPluginPath("SettingsTestPlugins"));
  return lib;
}

}  // namespace textest
