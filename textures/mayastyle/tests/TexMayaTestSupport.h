// What the tests of tesk_TexMaya share: the built library; sources of the
// test's own whose value and bounds it sets between evaluations (a colour,
// float, vector and transform texture in one object, and a UVW
// generator); nodes of the library made and begun on a texture rig; and
// texprobe tables over a plug-in folder that holds only the libraries
// these tests name.
#pragma once
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/TexProbeTable.h"
#include "textures/framework/tests/TextureRig.h"
#include "textures/framework/tests/TextureSource.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace textest {

inline LoadedLibrary& texMaya() {
  static LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_TexMaya.so");
  return lib;
}

// A UVW generator that answers `uvw`, valid or not.
struct Generator : PluginBase, UVWGenInterface {
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_UVWGEN ? static_cast<UVWGenInterface*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  Vector getUVW(TeskContext&, bool* v) override {
    *v = valid;
    return uvw;
  }
  Vector getUVWFootprint(TeskContext&, bool* v) override { return Vector(0, 0, 0); }
  Transform getUVWTransform(TeskContext&, bool* v) override {
    *v = valid;
    return Transform(Matrix::identity(), uvw);
  }
  Vector uvw;
  bool valid = true;
};

// Nodes of tesk_TexMaya on one rig, begun once all are made.
struct NodeRig : TextureRig {
  Texture& node(const char* type, const Params& params = {}) {
    Texture& t = make(texMaya(), type, params);
    EXPECT_NE(t.plugin, nullptr) << type;
    return t;
  }
};

inline AColor colorOf(TextureInterface* t, TeskContext& rc) { return t->getTexColor(rc); }

inline void expectColor(const AColor& a, const AColor& e, float tol = 1e-6f) {
  EXPECT_NEAR(a.color.r, e.color.r, tol);
  EXPECT_NEAR(a.color.g, e.color.g, tol);
  EXPECT_NEAR(a.color.b, e.color.b, tol);
  EXPECT_NEAR(a.alpha, e.alpha, tol);
}

// A folder that holds links to the libraries these tests load, so that
// texprobe and tesk-render load only them.
inline const std::string& probePluginFolder() {
  static TempFolder folder;
  static bool made = false;
  if (!made) {
    made = true;
    for (const std::string& lib :
         {std::string(TESK_PLUGIN_DIR) + "/tesk_TexMaya.so", testPluginPath("TestTextures"),
          testPluginPath("TestMappedTextures"), testPluginPath("TestRTTextures")})
      std::filesystem::create_symlink(lib, folder.path / std::filesystem::path(lib).filename());
  }
  static const std::string path = folder.path.string();
  return path;
}

// A texprobe table over the libraries of probePluginFolder().
inline void runMayaProbeTable(const std::vector<ProbeCase>& cases) { runProbeTable(cases, probePluginFolder()); }

// One scene entry: {"type": type, "name": name, "params": {params}}.
inline std::string node(const std::string& type, const std::string& name, const std::string& params = "") {
  return "{\"type\": \"" + type + "\", \"name\": \"" + name + "\", \"params\": {" + params + "}}";
}

}  // namespace textest
