// An IES light of teskieslight2011.so made through the host's loader for a
// test (deleted with the fixture), the host's debug output caught while a
// test looks at it, the host's path map, and a host scene of a chosen system unit.
#pragma once
#include "host/lights/ies/TeskIES.h"
#include "platform/host/HostScene.h"
#include "platform/host/sdk/DebugOutput.h"
#include "platform/host/sdk/IFileResolutionManager.h"
#include "host/framework/tests/HostLibraryTest.h"

#include <string>

inline HostPluginManager& iesLibrary() { return hostLibrary("teskieslight2011.so"); }

struct Light {
  TeskIES* light = nullptr;
  explicit Light(BOOL loading = FALSE) {
    const HostClass* c = iesLibrary().registry().find("TeskIES");
    if (c) light = static_cast<TeskIES*>(static_cast<GenLight*>(c->desc->Create(loading)));
  }
  ~Light() {
    if (light) light->DeleteMe();
  }
  Light(const Light&) = delete;
  Light& operator=(const Light&) = delete;
  IParamBlock2* pb() const { return light->pblock; }
};

// What the host's debug output received while it lives.
struct DebugCapture {
  static std::string& text() {
    static std::string t;
    return t;
  }
  DebugCapture() {
    text().clear();
    hostSetDebugOutputSink([](const char* s) { text() += s; });
  }
  ~DebugCapture() { hostSetDebugOutputSink(nullptr); }
};

// The host's path map for photometric files, cleared when the test ends.
struct PathMap {
  static IFileResolutionManager& paths() { return *IFileResolutionManager::GetInstance(); }
  ~PathMap() { paths().clear(); }
  void add(const std::string& name, const std::string& path) {
    paths().setPath(name, MaxSDK::AssetManagement::kPhotometricAsset, path);
  }
};

// A host scene whose system unit is `metres` long.
struct UnitScene : HostScene {
  explicit UnitScene(double metres, const HostClassRegistry* classes = nullptr) : HostScene(classes), metres(metres) {}
  double GetSystemUnitMetres() override { return metres; }
  double metres;
};
