// What the tests of tesk_TexMax share: the built library and the test
// plug-ins, a texture rig that makes the library's generators, and a shade
// instance and shade data of the test's own (an object scaled by 2 and
// moved by (10, 0, 0); a surface with a given bounding box).
#pragma once
#include "framework/ObjectShadeInstance.h"
#include "framework/SurfaceInfoInterface.h"
#include "framework/TeskShadeData.h"
#include "framework/TeskShadeInstance.h"
#include "textures/framework/tests/TextureRig.h"

#include <gtest/gtest.h>

#include <string>

namespace textest {

inline LoadedLibrary& texMax() {
  static LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_TexMax.so");
  return lib;
}
inline LoadedLibrary& testMapped() {
  static LoadedLibrary lib(testPluginPath("TestMappedTextures"));
  return lib;
}

inline Transform offsetBy(float x, float y, float z) { return Transform(Matrix::identity(), Vector(x, y, z)); }

inline void expectVector(const Vector& a, const Vector& e, float tol = 1e-6f) {
  EXPECT_NEAR(a.x, e.x, tol);
  EXPECT_NEAR(a.y, e.y, tol);
  EXPECT_NEAR(a.z, e.z, tol);
}

inline void expectColor(const AColor& a, const AColor& e, float tol = 1e-6f) {
  EXPECT_NEAR(a.color.r, e.color.r, tol);
  EXPECT_NEAR(a.color.g, e.color.g, tol);
  EXPECT_NEAR(a.color.b, e.color.b, tol);
  EXPECT_NEAR(a.alpha, e.alpha, tol);
}

struct GenRig : TextureRig {
  // A new UVWGenObjectBBox; `last` is its plug-in.
  UVWGenInterface* make(const Params& params = {}) {
    Texture& t = TextureRig::make(texMax(), "UVWGenObjectBBox", params);
    if (!t.plugin) return nullptr;
    last = &t;
    return uvwGenOf(t.plugin);
  }
  // The uvw at point p of a new shading point.
  Vector at(UVWGenInterface* gen, const Vector& p, bool& valid) {
    TeskContext& c = next();
    c.currentPoint = c.referencePoint = TracePoint(p);
    valid = true;
    return gen->getUVW(c, &valid);
  }
  Texture* last = nullptr;
};

// An object scaled by 2 and moved by (10, 0, 0), and a box of the test's.
class BoxObject : public TeskShadeInstance, public ObjectShadeInstance {
public:
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_OBJECT_SHADE_INSTANCE) return static_cast<ObjectShadeInstance*>(this);
    return TeskShadeInstance::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskShadeInstance*>(this); }
  Vector getLocalHitPoint(const TeskContext& rc) override { return Vector(0, 0, 0); }
  Vector worldToObjectVector(const TeskContext&, const Vector& v) override { return v * 0.5f; }
  Vector worldToObjectPoint(const TeskContext&, const Vector& p) override { return (p - Vector(10, 0, 0)) * 0.5f; }
  Vector objectToWorldVector(const TeskContext&, const Vector& v) override { return v * 2.0f; }
  Vector objectToWorldPoint(const TeskContext&, const Vector& p) override { return p * 2.0f + Vector(10, 0, 0); }
  Vector getVelocity(const TeskContext&) override { return Vector(0, 0, 0); }
  TracePoint getHitPoint(const TeskContext& rc) override { return rc.rayresult.hitPoint; }
};

class BoxSurface : public TeskShadeData, public SurfaceInfoInterface {
public:
  explicit BoxSurface(const StaticBox& box) : box(box) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_SURFACE_INFO) return static_cast<SurfaceInfoInterface*>(this);
    return TeskShadeData::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskShadeData*>(this); }
  int getMaterialID(const TeskContext&) override { return 0; }
  int getFaceTag(const TeskContext&) override { return 0; }
  StaticBox getBoundingBox() override { return box; }
  StaticBox box;
};

// The colour bounds of a `type` of tesk_TexMax made with `params`, after
// its frame start, against lo and hi.
inline void expectColourBounds(const char* type, const Params& params, const AColor& lo, const AColor& hi) {
  TextureRig rig;
  TextureRig::Texture& t = rig.make(texMax(), type, params);
  ASSERT_NE(t.plugin, nullptr);
  rig.begin();
  AColor gotLo, gotHi;
  t.color()->getTexColorBounds(gotLo, gotHi);
  expectColor(gotLo, lo, 1e-6f);
  expectColor(gotHi, hi, 1e-6f);
}

}  // namespace textest
