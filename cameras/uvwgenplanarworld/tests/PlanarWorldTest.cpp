// UVWGenPlanarWorld through the built library: the raw uvw is the world
// position (the hit plus the scene offset), the node's first-motion-sample
// point for a shade instance that answers the default interface, or the
// reference position (taken as it comes) for one with a reference mesh;
// the base's uvw_transform and crop then apply as to any generator.
#include "framework/DefaultTeskShadeInstance.h"
#include "framework/ReferencedSurface.h"
#include "framework/TeskShadeInstance.h"
#include "platform/core/TeskFrameData.h"
#include "textures/framework/tests/TextureRig.h"

#include <gtest/gtest.h>

#include <string>

using namespace textest;

namespace {

LoadedLibrary& planarWorld() {
  static LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_UVWGenPlanarWorld.so");
  return lib;
}

// A shade instance that answers the default interface with a point of its
// own, and the reference interface when it has a reference point.
class TestInstance : public TeskShadeInstance, public DefaultTeskShadeInstance, public ReferencedSurface {
public:
  TestInstance(const Vector& basePoint, bool referenced, const Vector& referencePoint)
      : basePoint(basePoint), referenced(referenced), referencePoint(referencePoint) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_DEFAULT_SHADE_INSTANCE) return static_cast<DefaultTeskShadeInstance*>(this);
    if (id == EXT_REFERENCED_SURFACE && referenced) return static_cast<ReferencedSurface*>(this);
    return TeskShadeInstance::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskShadeInstance*>(this); }
  Vector getBasePoint(const TeskContext&, int inWorld) override {
    askedInWorld = inWorld;
    return basePoint;
  }
  Vector getBaseRayDirection(const TeskContext&, int) override { return Vector(0, 0, 1); }
  Vector getBaseNormal(const TeskContext&, int) override { return Vector(0, 0, 1); }
  Vector getBaseGeometricNormal(const TeskContext&, int) override { return Vector(0, 0, 1); }
  Vector getReferencePoint(const TeskContext&) override { return referencePoint; }
  Vector basePoint;
  bool referenced;
  Vector referencePoint;
  int askedInWorld = -1;
};

// An instance that answers neither interface.
class PlainInstance : public TeskShadeInstance {};

TEST(PlanarWorld, RawUVWIsTheWorldPosition) {
  const Vector hit(1.5f, -2.25f, 3.0f);
  const TracePoint offset(100.25, -7.5, 0.125);
  TestInstance moving(Vector(4, 5, 6), false, Vector());
  TestInstance referenced(Vector(4, 5, 6), true, Vector(-1, -2, -3));
  PlainInstance plain;
  struct Case {
    const char* label;
    TeskShadeInstance* instance;
    Vector expected;
  } cases[] = {
      {"no shade instance: hit plus offset", nullptr, Vector(101.75f, -9.75f, 3.125f)},
      {"instance of neither interface: hit plus offset", &plain, Vector(101.75f, -9.75f, 3.125f)},
      {"default instance: its first-sample point plus offset", &moving, Vector(104.25f, -2.5f, 6.125f)},
      {"reference mesh: the reference point alone", &referenced, Vector(-1, -2, -3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TextureRig rig;
    rig.renderer.getFrameData().pointOffset = offset;
    UVWGenInterface* gen = uvwGenOf(rig.make(planarWorld(), "UVWGenPlanarWorld").plugin);
    ASSERT_NE(gen, nullptr);
    rig.begin();
    TeskContext& rc = rig.next();
    rc.renderer = &rig.renderer;
    rc.currentPoint = rc.referencePoint = rc.rayresult.hitPoint = TracePoint(hit);
    rc.rayresult.shadeInstance = c.instance;
    bool valid = false;
    const Vector uvw = gen->getUVW(rc, &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(uvw, c.expected);
    const Transform t = gen->getUVWTransform(rc, &valid);
    EXPECT_EQ(t.m, Matrix::identity());
  }
  EXPECT_EQ(moving.askedInWorld, 1);
}

// The local offset is the hit point; a shading point away from the hit
// (inside a medium, say) moves the uvw by its distance from the hit once,
// through the base's matrix. A planar generator reads no map channel.
TEST(PlanarWorld, StartsFromTheHitPoint) {
  const TracePoint hit(1.5, -2.25, 3.0), offset(100.25, -7.5, 0.125);
  TextureRig rig;
  rig.renderer.getFrameData().pointOffset = offset;
  UVWGenInterface* gen = uvwGenOf(rig.make(planarWorld(), "UVWGenPlanarWorld").plugin);
  ASSERT_NE(gen, nullptr);
  rig.begin();
  TeskContext& rc = rig.next();
  rc.renderer = &rig.renderer;
  rc.rayresult.hitPoint = rc.referencePoint = hit;
  rc.currentPoint = TracePoint(2.0, -2.0, 3.0);
  bool valid = false;
  EXPECT_EQ(gen->getUVWTransform(rc, &valid).offs, Vector(101.75f, -9.75f, 3.125f));
  EXPECT_EQ(gen->getUVW(rc, &valid), Vector(102.25f, -9.5f, 3.125f));
  struct AnyChannel : UVWChannelQuery {
    int64_t withChannel(int64_t, int, int64_t, int64_t) override { return 1; }
  } query;
  EXPECT_EQ(gen->queryChannel(1, &query, 2, 3), 0);
}

// The plane and scale come from the base's uvw_transform; only crop makes
// the uvw invalid.
TEST(PlanarWorld, UVWTransformPicksThePlaneAndCropValidates) {
  struct Case {
    const char* label;
    Vector point;
    int crop;
    Vector expected;
    bool valid;
  } cases[] = {
      {"xz plane scaled by 0.5", Vector(1, 7, 0.5f), 0, Vector(0.5f, 0.25f, 0), true},
      {"cropped outside 0..1", Vector(3, 7, 0.5f), 1, Vector(1.5f, 0.25f, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TextureRig rig;
    const Transform xz(Matrix(Vector(0.5f, 0, 0), Vector(0, 0, 0), Vector(0, 0.5f, 0)), Vector(0, 0, 0));
    UVWGenInterface* gen = uvwGenOf(rig.make(planarWorld(), "UVWGenPlanarWorld",
                                             {{"uvw_transform", XF(xz)}, {"wrap_mode", I(1)}, {"crop_u", I(c.crop)}})
                                        .plugin);
    ASSERT_NE(gen, nullptr);
    rig.begin();
    TeskContext& rc = rig.next();
    rc.currentPoint = rc.referencePoint = rc.rayresult.hitPoint = TracePoint(c.point);
    bool valid = true;
    const Vector uvw = gen->getUVW(rc, &valid);
    EXPECT_EQ(valid, c.valid);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(uvw[k], c.expected[k], 1e-6f);
  }
}

}  // namespace
