// What the tests of the standalone texture libraries share: a library of
// the build by its type name, a rig that makes its texture over
// TestWorldUVWGen (the uvw is the shading point itself) and looks it up at
// uv points, unfiltered or over a footprint the context brings, and a log
// that keeps the warnings of the frame.
#pragma once
#include "platform/core/ProgressCallback.h"
#include "textures/framework/tests/CommonTextureListing.h"
#include "textures/framework/tests/TextureRig.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace textest {

// tesk_<type>.so of the build, loaded once.
inline LoadedLibrary& standaloneLibrary(const std::string& type) {
  static std::map<std::string, std::unique_ptr<LoadedLibrary>> loaded;
  std::unique_ptr<LoadedLibrary>& lib = loaded[type];
  if (!lib) lib = std::make_unique<LoadedLibrary>(std::string(TESK_PLUGIN_DIR) + "/tesk_" + type + ".so");
  return *lib;
}

inline LoadedLibrary& worldUVWLibrary() {
  static LoadedLibrary lib(testPluginPath("TestMappedTextures"));
  return lib;
}

// The log lines a frame wrote as warnings.
class WarningLog : public ProgressCallback {
public:
  void writeLine(LineKind kind, int, const char* text) override {
    if (kind == lineWarning) warnings.push_back(text);
  }
  std::vector<std::string> warnings;
};

struct StandaloneRig : TextureRig {
  StandaloneRig() { renderer.getSequenceData().progress = &log; }
  ~StandaloneRig() {
    if (begun) end();
    renderer.getSequenceData().progress = nullptr;
  }
  // A new `type` with the values over a TestWorldUVWGen (named "probe").
  Texture& texture(const char* type, Params params = {}) {
    return texture(standaloneLibrary(type), type, std::move(params));
  }
  // The same from `library`, the generator given `uvwParams`.
  Texture& texture(LoadedLibrary& library, const char* type, Params params, const Params& uvwParams = {}) {
    Texture& g = make(worldUVWLibrary(), "TestWorldUVWGen", uvwParams);
    params.push_back({"uvwgen", P(g.plugin)});
    Texture& t = make(library, type, params);
    EXPECT_NE(t.plugin, nullptr) << type;
    if (t.plugin) t.plugin->setPluginName("probe");
    self = &t;
    return t;
  }
  // A new shading point at uv (u, v) with the normal n, a footprint (du, dv)
  // of its own when either is non-zero.
  TeskContext& at(float u, float v, float du = 0, float dv = 0, Vector n = Vector(0, 0, 1)) {
    TeskContext& c = next();
    c.currentPoint = c.referencePoint = c.rayresult.hitPoint = TracePoint(u, v, 0);
    c.hitFlags = hitFlagSurface;
    c.rayDir = Vector(0, 0, -1);
    c.rayresult.normal = c.rayresult.gnormal = n;
    c.uvwFootprintU = Vector(du, 0, 0);
    c.uvwFootprintV = Vector(0, dv, 0);
    return c;
  }
  AColor color(float u, float v, float du = 0, float dv = 0) { return self->color()->getTexColor(at(u, v, du, dv)); }
  // The mean of the colour's r, g, b at (u, v): what a difference bump differentiates.
  float intensity(float u, float v) {
    const AColor c = color(u, v);
    return (c.color.r + c.color.g + c.color.b) / 3;
  }
  // A new shading point at p in space (the uvw of 3D mapping), no footprint.
  TeskContext& atPoint(const Vector& p) {
    TeskContext& c = at(p.x, p.y);
    c.currentPoint = c.referencePoint = c.rayresult.hitPoint = TracePoint(p.x, p.y, p.z);
    return c;
  }
  AColor colorAtPoint(const Vector& p) { return self->color()->getTexColor(atPoint(p)); }
  void bounds(AColor& lo, AColor& hi) { self->color()->getTexColorBounds(lo, hi); }

  WarningLog log;
  Texture* self = nullptr;
};

inline void expectColor(const AColor& a, const AColor& e, float tol = 1e-6f) {
  EXPECT_NEAR(a.color.r, e.color.r, tol);
  EXPECT_NEAR(a.color.g, e.color.g, tol);
  EXPECT_NEAR(a.color.b, e.color.b, tol);
  EXPECT_NEAR(a.alpha, e.alpha, tol);
}

// The library tesk_<type>.so: its name (the type's), its description, one
// class of identifier `id` answering the colour texture's interfaces.
inline void expectOneClassLibrary(const char* type, const char* description, int id) {
  LoadedLibrary& lib = standaloneLibrary(type);
  ASSERT_TRUE(lib.ok()) << type;
  PluginLibDesc* d = lib.libDesc();
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->getName(), type);
  EXPECT_STREQ(d->getDescription(), description);
  EXPECT_EQ(d->enumPluginDescs(nullptr), 1);
  PluginDesc* desc = lib.find(type);
  ASSERT_NE(desc, nullptr);
  EXPECT_STREQ(desc->getName(), type);
  EXPECT_EQ(desc->getPluginID(), id);
  EXPECT_TRUE(desc->supportsInterface(EXT_TEXTURE));
  EXPECT_TRUE(desc->supportsInterface(EXT_TESK_PLUGIN));
  EXPECT_FALSE(desc->supportsInterface(EXT_TEXTURE_FLOAT));
}

// Every look-up of a sweep of n random uv points in [-range, range]^2 lies
// within the rig texture's bounds (tol of float rounding), all four channels.
inline void expectSweepWithinBounds(StandaloneRig& rig, int n, float range, unsigned seed, float tol = 1e-6f) {
  AColor lo, hi;
  rig.bounds(lo, hi);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> at(-range, range);
  for (int i = 0; i < n; i++) {
    const AColor c = rig.color(at(rng), at(rng));
    const float v[4] = {c.color.r, c.color.g, c.color.b, c.alpha};
    const float l[4] = {lo.color.r, lo.color.g, lo.color.b, lo.alpha};
    const float h[4] = {hi.color.r, hi.color.g, hi.color.b, hi.alpha};
    for (int k = 0; k < 4; k++)
      ASSERT_TRUE(v[k] >= l[k] - tol && v[k] <= h[k] + tol)
          << "point " << i << " channel " << k << ": " << v[k] << " outside " << l[k] << ".." << h[k];
  }
}

// paramdump's listing of a mapped texture: the common block, then
// `use_3d_mapping` and `wrap` when it declares them, the mapped block, then
// the class's own lines.
inline std::vector<std::string> mappedListing(bool use3dMapping, bool wrap, std::initializer_list<const char*> own) {
  std::vector<std::string> lines = commonLines;
  if (use3dMapping) lines.push_back("use_3d_mapping: bool = true");
  if (wrap) lines.push_back("wrap: bool = true");
  lines.insert(lines.end(), mappedLines.begin(), mappedLines.end());
  lines.insert(lines.end(), own.begin(), own.end());
  return lines;
}

// The same with both.
inline std::vector<std::string> mapped3dListing(std::initializer_list<const char*> own) {
  return mappedListing(true, true, own);
}

// The parameters of a, then those of b.
inline Params join(Params a, const Params& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Lists of numbers and colours as a scene's parameter values.
inline TeskParamValue floatList(const std::vector<double>& v) {
  std::vector<TeskParamValue> items;
  for (double x : v) items.push_back(F(x));
  return TeskParamValue::ofList(items);
}
inline TeskParamValue colorList(const std::vector<Color>& v) {
  std::vector<TeskParamValue> items;
  for (const Color& c : v) items.push_back(C(c.r, c.g, c.b));
  return TeskParamValue::ofList(items);
}

// A colour as a scene's parameter value.
inline TeskParamValue colorValue(const AColor& c) { return AC(c.color.r, c.color.g, c.color.b, c.alpha); }

}  // namespace textest
