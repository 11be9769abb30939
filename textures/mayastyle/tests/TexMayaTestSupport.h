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

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace textest {

inline LoadedLibrary& texMaya() {
  static LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_TexMaya.so");
  return lib;
}

// A texture of every kind at once, with the value and the bounds the test sets.
struct Source : PluginBase, TextureInterface, TextureFloatInterface, TextureVectorInterface, TextureTransformInterface {
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
    if (id == EXT_TEXTURE_FLOAT) return static_cast<TextureFloatInterface*>(this);
    if (id == EXT_TEXTURE_VECTOR) return static_cast<TextureVectorInterface*>(this);
    if (id == EXT_TEXTURE_TRANSFORM) return static_cast<TextureTransformInterface*>(this);
    return nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  AColor getTexColor(TeskContext&) override { return color; }
  void getTexColorBounds(AColor& l, AColor& h) override { l = lo, h = hi; }
  float getTexFloat(TeskContext&) override { return value; }
  void getTexFloatBounds(float& l, float& h) override { l = valueLo, h = valueHi; }
  Vector getTexVector(TeskContext&) override { return vector; }
  void getTexVectorBounds(Vector& l, Vector& h) override { l = vectorLo, h = vectorHi; }
  Transform getTexTransform(TeskContext&) override { return transform; }
  Vector getTexBump(TeskContext&) override { return bump; }
  // A constant colour: its value and both bounds.
  void set(const AColor& c) { color = lo = hi = c; }
  void set(float v) { value = valueLo = valueHi = v; }

  AColor color, lo, hi;
  float value = 0, valueLo = 0, valueHi = 0;
  Vector vector, vectorLo, vectorHi, bump;
  Transform transform = Transform::identity();
};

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
  Transform getUVWTransform(TeskContext&, bool* v) override { return Transform(Matrix::identity(), uvw); }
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
