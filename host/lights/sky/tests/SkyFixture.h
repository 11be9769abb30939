// Suns and skies of tesksky2011.so made through the host's loader for a
// test, and a host scene that holds suns on nodes (the scene owns a node's
// object and deletes it with the node).
#pragma once
#include "host/framework/tests/HostLibraryTest.h"
#include "host/lights/sky/TeskSky.h"
#include "host/lights/sky/TeskSun.h"
#include "platform/host/HostScene.h"

#include <cmath>
#include <string>

inline HostPluginManager& skyLibrary() { return hostLibrary("tesksky2011.so"); }

// A new object of `cls`, through the base the class descriptor answers for.
template <class T, class Base>
T* makeSkyObject(const char* cls, BOOL loading = FALSE) {
  const HostClass* c = skyLibrary().registry().find(cls);
  return c ? static_cast<T*>(static_cast<Base*>(c->desc->Create(loading))) : nullptr;
}

// A sky deleted with the fixture.
struct Sky {
  TeskSky* sky;
  explicit Sky(BOOL loading = FALSE) : sky(makeSkyObject<TeskSky, Texmap>("TeskSky", loading)) {}
  ~Sky() {
    if (sky) sky->DeleteMe();
  }
  Sky(const Sky&) = delete;
  Sky& operator=(const Sky&) = delete;
  IParamBlock2* pb() const { return sky->pblock; }
};

// A sun not on any node, deleted with the fixture.
struct LooseSun {
  TeskSun* sun;
  explicit LooseSun(BOOL loading = FALSE) : sun(makeSkyObject<TeskSun, GenLight>("TeskSun", loading)) {}
  ~LooseSun() {
    if (sun) sun->DeleteMe();
  }
  LooseSun(const LooseSun&) = delete;
  LooseSun& operator=(const LooseSun&) = delete;
};

// A node's world transform whose Z axis is `z` (unit), at `position`.
inline Matrix3 frameAlong(const Point3& z, const Point3& position = Point3(0, 0, 0)) {
  const Point3 helper = std::abs(z.z) < 0.9f ? Point3(0, 0, 1) : Point3(1, 0, 0);
  Point3 x = CrossProd(helper, z);
  x = x / x.Length();
  const Point3 y = CrossProd(z, x);
  return Matrix3(x, y, z, position);
}

struct SunScene : HostScene {
  // A new sun on a new node of `name` whose Z axis is `z`.
  TeskSun* addSun(const std::string& name, const Point3& z, bool enabled = true) {
    HostSceneNode* node = newNode(name);
    node->SetNodeTM(0, frameAlong(z));
    auto* sun = makeSkyObject<TeskSun, GenLight>("TeskSun");
    sun->pblock->SetValue(sun_enabled, 0, enabled ? 1 : 0);
    node->setObject(sun);
    return sun;
  }
};
