// What the fur tests share: GeomHair of the built tesk_GeomHair library on a
// GeomStaticMesh of the built mesh library (a unit quad of two faces in the
// z = 0 plane, normals +z, channel 1 mapping (x, y) to uv, channel 2 turning
// it: u = 2y, v = -2x), its renderer with a recording log, the mesh data at
// time 0 and a mapper over it; and a texture that answers the uvw of a map
// channel at the shading point, as a uv-mapped texture sees it.
#pragma once
#include "framework/MappedSurface.h"
#include "framework/TeskShadeData.h"
#include "framework/base/TeskPlugin.h"
#include "geometry/hair/FurGenerator.h"
#include "geometry/hair/GeomHair.h"
#include "geometry/hair/MeshHairMapper.h"
#include "geometry/staticmesh/MeshInfoInterface.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/testing/StaticMeshPlugins.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace FurTest {

using namespace TUtils;

// Channel `channel`'s uvw at the point: the float is 0.25 + u + 2v, the
// colour (u, v, w + 1).
struct UVTexture : PluginBase, TextureInterface, TextureFloatInterface {
  explicit UVTexture(int channel) : channel(channel) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
    if (id == EXT_TEXTURE_FLOAT) return static_cast<TextureFloatInterface*>(this);
    return nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  Vector uvw(TeskContext& rc) {
    TeskShadeData* sd = rc.rayresult.shadeData;
    auto* ms = sd ? static_cast<MappedSurface*>(sd->getInterface(EXT_MAPPED_SURFACE)) : nullptr;
    return ms ? ms->getUVWcoords(rc, channel) : Vector(-100, -100, -100);
  }
  float getTexFloat(TeskContext& rc) override {
    const Vector p = uvw(rc);
    return 0.25f + p.x + 2 * p.y;
  }
  AColor getTexColor(TeskContext& rc) override {
    const Vector p = uvw(rc);
    return AColor(Color(p.x, p.y, p.z + 1), 1);
  }
  int channel;
};

struct FurFixture {
  StaticMeshPlugins meshes;
  LoadedLibrary hairLib{std::string(TESK_PLUGIN_DIR) + "/tesk_GeomHair.so"};
  PluginDesc* hairDesc = nullptr;
  GeomHairPlugin* hair = nullptr;
  Plugin* mesh = nullptr;
  TeskRenderer renderer;
  RecordingProgress log;
  MeshInfoTime* info = nullptr;

  // The quad scaled by `scale`; no map channels when `channels` is false.
  explicit FurFixture(float scale = 1, bool channels = true) {
    renderer.getSequenceData().progress = &log;
    hairDesc = hairLib.find("GeomHair");
    if (!hairDesc || !meshes.ok()) return;
    hair = static_cast<GeomHairPlugin*>(static_cast<TeskPlugin*>(hairDesc->newPlugin(nullptr)));
    hair->setPluginName("fur");
    mesh = meshes.make("quad");
    std::vector<Vector> p = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    std::vector<Vector> straight, turned;
    for (Vector& v : p) {
      straight.push_back(Vector(v.x, v.y, 0));
      turned.push_back(Vector(2 * v.y, -2 * v.x, 0));
      v = v * scale;
    }
    const std::vector<int> faces = {0, 1, 2, 1, 3, 2};
    setMesh("vertices", TeskParamValue::ofVectorList(p));
    setMesh("faces", TeskParamValue::ofIntList(faces));
    setMesh("normals", TeskParamValue::ofVectorList({Vector(0, 0, 1)}));
    setMesh("faceNormals", TeskParamValue::ofIntList({0, 0, 0, 0, 0, 0}));
    if (channels) {
      auto channel = [&](int index, const std::vector<Vector>& uvw) {
        return TeskParamValue::ofList(
            {TeskParamValue::ofInt(index), TeskParamValue::ofVectorList(uvw), TeskParamValue::ofIntList(faces)});
      };
      setMesh("map_channels", TeskParamValue::ofList({channel(1, straight), channel(2, turned)}));
    }
    set("mesh", TeskParamValue::ofPlugin(mesh));
  }
  ~FurFixture() {
    endFrame();
    if (hair) hairDesc->deletePlugin(hair);
  }
  FurFixture(const FurFixture&) = delete;
  FurFixture& operator=(const FurFixture&) = delete;

  bool ok() const { return hair && mesh; }
  void setMesh(const char* name, const TeskParamValue& v) {
    static_cast<TeskPluginInterface*>(mesh->getInterface(EXT_TESK_PLUGIN))->setParameter(new TeskPluginParameter(name, v));
  }
  void set(const char* name, const TeskParamValue& v) { hair->setParameter(new TeskPluginParameter(name, v)); }
  void set(const char* name, float v) { set(name, TeskParamValue::ofFloat(v)); }
  void set(const char* name, int v) { set(name, TeskParamValue::ofInt(v)); }
  void set(const char* name, PluginBase* p) { set(name, TeskParamValue::ofPlugin(p)); }

  // The plug-in's frame, and the mesh data at time 0.
  void frame() {
    hair->frameBegin(&renderer);
    if (MeshInfoInterface* mi = hair->getMeshInfoInterface()) {
      info = mi->getMeshInfo(0);
      if (info) info->compile(&log);
    }
  }
  void endFrame() {
    if (info) hair->getMeshInfoInterface()->releaseMeshInfo(info);
    info = nullptr;
    if (hair) hair->frameEnd(&renderer);
  }
  MeshHairMapper mapper() const {
    HairRootSurface s;
    s.mesh = info;
    s.normalMesh = info;
    return MeshHairMapper(hair, s);
  }
  // Face f's vertices and unit normals.
  void face(int f, Vector P[3], Vector N[3]) const {
    const int* v = info->getFaces() + 3 * f;
    const int* n = info->getFaceNormals() + 3 * f;
    for (int k = 0; k < 3; k++) {
      P[k] = info->getVertices()[v[k]];
      N[k] = normalize(info->getNormals()[n[k]]);
    }
  }
  // The log lines naming the plug-in.
  int warnings() const {
    int n = 0;
    for (const auto& e : log.entries())
      if (e.entry == RecordingProgress::entryLine && e.text.find("\"fur\"") != std::string::npos) n++;
    return n;
  }
};

// One generated hair: whether it was kept, its knots and side vectors.
struct Hair {
  int kept = 0;
  std::vector<Vector> knots, side1, side2;
  bool operator==(const Hair& o) const {
    return kept == o.kept && knots == o.knots && side1 == o.side1 && side2 == o.side2;
  }
};

inline Hair generate(const FurFixture& fx, HairMapper& mapper, int f, int h, bool sides = true) {
  const int K = fx.hair->getKnotCount();
  Hair out;
  out.knots.resize(size_t(K));
  out.side1.resize(sides ? size_t(K) : 0);
  out.side2.resize(sides ? size_t(K) : 0);
  Vector P[3], N[3];
  fx.face(f, P, N);
  out.kept = generateHair(*fx.hair, mapper, f, h, P, N, out.knots.data(), sides ? out.side1.data() : nullptr,
                          sides ? out.side2.data() : nullptr);
  return out;
}

inline void expectNear(const Vector& a, const Vector& b, float eps) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace FurTest
