// The common uvw generator through UVWGenObjectBBox of the built library: a
// context without shade data is taken in world space and the unit box, so
// the raw uvw is the point itself and every rule of the base shows alone
// (wrap, mirror, crop, coverage, motion samples, the transform texture, the
// derivative scale, the cache and its bypass); then the bounding-box
// mapping itself with an object and a box of the test's own. The test
// plug-ins add a generator whose transform is registered with a flag.
#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskSequenceData.h"
#include "textures/maxstyle/tests/TexMaxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace textest;

namespace {

TEST(UVWGenTest, WrapMirrorCropAndCoverageOfOneAxis) {
  struct Case {
    const char* label;
    int wrapMode, wrap, crop;
    float coverage, x, expected;
    bool valid;
  } cases[] = {
      {"defaults keep the raw uvw", 0, 0, 0, 1, 0.7f, 0.7f, true},
      {"mode 0, wrap: 0.7", 0, 1, 0, 1, 0.7f, -0.3f, true},
      {"mode 0, wrap: -0.5", 0, 1, 0, 1, -0.5f, -0.5f, true},
      {"mode 0, wrap: 0.5", 0, 1, 0, 1, 0.5f, -0.5f, true},
      {"mode 0, mirror: -0.3 wraps, then mirrors", 0, 2, 0, 1, -0.3f, 0.3f, true},
      {"mode 0, crop outside the base tile", 0, 1, 1, 1, 0.7f, -0.3f, false},
      {"mode 1, mirror: 0.25", 1, 2, 0, 1, 0.25f, 0.5f, true},
      {"mode 1, mirror: 0.75", 1, 2, 0, 1, 0.75f, 0.5f, true},
      {"mode 1, mirror: 1.25", 1, 2, 0, 1, 1.25f, 0.5f, true},
      {"mode 1, wrap: 1.25", 1, 1, 0, 1, 1.25f, 0.25f, true},
      {"mode 1, crop: 1.2 stays and is invalid", 1, 0, 1, 1, 1.2f, 1.2f, false},
      {"mode 1, coverage 0.5: 0.3", 1, 0, 0, 0.5f, 0.3f, 0.6f, true},
      {"mode 1, coverage 0.5: 0.6", 1, 0, 0, 0.5f, 0.6f, 1.2f, false},
      {"mode 1, coverage 0.5: 0.6 with wrap and crop", 1, 1, 1, 0.5f, 0.6f, 1.2f, false},
      {"mode 0, coverage 0.5: 0.1", 0, 0, 0, 0.5f, 0.1f, 0.7f, false},
      {"mode 0, coverage 0.5: -0.3", 0, 0, 0, 0.5f, -0.3f, -0.1f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GenRig rig;
    UVWGenInterface* gen = rig.make({{"wrap_mode", I(c.wrapMode)}, {"wrap_u", I(c.wrap)}, {"crop_u", I(c.crop)},
                                     {"coverage", V(c.coverage, 1, 1)}});
    ASSERT_NE(gen, nullptr);
    rig.begin();
    bool valid = true;
    const Vector uvw = rig.at(gen, Vector(c.x, 0.25f, 0.375f), valid);
    EXPECT_NEAR(uvw.x, c.expected, 1e-6f);
    EXPECT_EQ(valid, c.valid);
    // The other axes keep their raw uvw.
    EXPECT_NEAR(uvw.y, 0.25f, 1e-6f);
    EXPECT_NEAR(uvw.z, 0.375f, 1e-6f);
  }
}

// Three samples of an animated uvw_transform over the motion-blur interval
// 0..1, at 0, 0.5 and 1 (a key at 0.25 that only the parameter itself would
// show): times between the samples interpolate the neighbours, time 1 takes the last, and times
// outside 0..1 (or no number at all) are held at the ends.
TEST(UVWGenTest, MotionSamplesOfTheInitialTransform) {
  struct Case {
    const char* label;
    double time;
    float expected;
  } cases[] = {
      {"time 0: sample 0", 0, 0},
      {"time 0.25: half of samples 0 and 1", 0.25, 5},
      {"time 0.75: half of samples 1 and 2", 0.75, 11},
      {"time 1: sample 2", 1, 12},
      {"time below 0: sample 0", -0.5, 0},
      {"time above 1: sample 2", 1.5, 12},
      {"no time: sample 0", std::numeric_limits<double>::quiet_NaN(), 0},
  };
  GenRig rig;
  UVWGenInterface* gen = rig.make({{"nsamples", I(3)}});
  ASSERT_NE(gen, nullptr);
  rig.last->setKeys("uvw_transform", {{0, XF(offsetBy(0, 0, 0))}, {0.25, XF(offsetBy(8, 0, 0))},
                                      {0.5, XF(offsetBy(10, 0, 0))}, {1, XF(offsetBy(12, 0, 0))}});
  rig.renderer.getSequenceData().motionBlur.on = 1;
  rig.begin();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    rig.rc.rayTime = c.time;
    bool valid = true;
    EXPECT_NEAR(rig.at(gen, Vector(0.25f, 0, 0), valid).x, c.expected + 0.25f, 1e-5f);
    EXPECT_TRUE(valid);
  }
  rig.rc.rayTime = 0;
}

// Without motion blur one sample is taken, at the frame time.
TEST(UVWGenTest, OneSampleAtTheFrameTimeWithoutMotionBlur) {
  GenRig rig;
  UVWGenInterface* gen = rig.make({{"nsamples", I(3)}});
  ASSERT_NE(gen, nullptr);
  rig.last->setKeys("uvw_transform", {{0, XF(offsetBy(0, 0, 0))}, {1, XF(offsetBy(0, 4, 0))}});
  rig.renderer.getFrameData().t = 0.5;
  rig.begin();
  rig.rc.rayTime = 1;
  bool valid = true;
  expectVector(rig.at(gen, Vector(0.25f, 0, 0), valid), Vector(0.25f, 2, 0));
}

TEST(UVWGenTest, TransformTextureOverridesTheInitialTransform) {
  struct Case {
    const char* label;
    bool connected;
    float expected;
  } cases[] = {{"uvw_transform alone", false, 10.25f}, {"with uvw_transform_tex", true, 3.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GenRig rig;
    auto& tex = rig.TextureRig::make(testMapped(), "TestTransformTexture", {{"transform", XF(offsetBy(3, 0, 0))}});
    ASSERT_NE(tex.plugin, nullptr);
    Params params = {{"uvw_transform", XF(offsetBy(10, 0, 0))}};
    if (c.connected) params.push_back({"uvw_transform_tex", P(tex.plugin)});
    UVWGenInterface* gen = rig.make(params);
    ASSERT_NE(gen, nullptr);
    rig.begin();
    bool valid = true;
    EXPECT_NEAR(rig.at(gen, Vector(0.25f, 0, 0), valid).x, c.expected, 1e-6f);
  }
}

// tex_transform comes after wrap and crop (it may move the uvw out of the
// tile again); in wrap mode 0 the mirror comes after it.
TEST(UVWGenTest, FinalTransformAfterTheWrap) {
  const Transform twiceAndOn(Matrix(Vector(2, 0, 0), Vector(0, 2, 0), Vector(0, 0, 2)), Vector(0.1f, 0, 0));
  struct Case {
    const char* label;
    int wrapMode, wrap;
    float x, expected;
  } cases[] = {
      {"mode 1, wrap: 1.25 wraps to 0.25, then 0.6", 1, 1, 1.25f, 0.6f},
      {"mode 1, mirror: 0.75 mirrors to 0.5, then 1.1", 1, 2, 0.75f, 1.1f},
      {"mode 0, mirror: 0.2 stays, becomes 0.5, mirrors to 0.5", 0, 2, 0.2f, 0.5f},
      {"mode 0, mirror: 0.4 stays, becomes 0.9, mirrors to 0.9", 0, 2, 0.4f, 0.9f},
      {"mode 0, mirror: -0.4 stays, becomes -0.7, mirrors to 0.7", 0, 2, -0.4f, 0.7f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GenRig rig;
    UVWGenInterface* gen = rig.make({{"wrap_mode", I(c.wrapMode)}, {"wrap_u", I(c.wrap)}, {"tex_transform", XF(twiceAndOn)}});
    ASSERT_NE(gen, nullptr);
    rig.begin();
    bool valid = true;
    EXPECT_NEAR(rig.at(gen, Vector(c.x, 0.25f, 0), valid).x, c.expected, 1e-6f);
    EXPECT_TRUE(valid);
  }
}

// duvw_scale scales the derivatives: the footprint and the matrix of the
// transform, never the uvw of the reference point.
TEST(UVWGenTest, DerivativeScaleDoublesFootprintAndMatrix) {
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE(scale);
    GenRig rig;
    UVWGenInterface* gen = rig.make({{"duvw_scale", F(scale)}});
    ASSERT_NE(gen, nullptr);
    rig.begin();
    TeskContext& c = rig.next();
    c.currentPoint = c.referencePoint = TracePoint(0.5, 0.25, 0.125);
    c.rayresult.dPdx = Vector(0.1f, 0, -0.05f);
    c.rayresult.dPdy = Vector(0, 0.2f, 0);
    bool valid = true;
    expectVector(gen->getUVW(c, &valid), Vector(0.5f, 0.25f, 0.125f));
    expectVector(gen->getUVWFootprint(c, &valid), Vector(0.1f, 0.2f, 0.05f) * scale);
    const Transform t = gen->getUVWTransform(c, &valid);
    expectVector(t.m[0], Vector(scale, 0, 0));
    expectVector(t.m[1], Vector(0, scale, 0));
    expectVector(t.offs, Vector(0.5f, 0.25f, 0.125f));
    // A point moved off the reference (a bump's) goes through the matrix.
    c.currentPoint = TracePoint(0.75, 0.25, 0.125);
    EXPECT_NEAR(gen->getUVW(c, &valid).x, 0.5f + 0.25f * scale, 1e-6f);
    c.rayresult = TeskHitResult();
  }
}

// A current point moved off the reference point (as a bump steps it) maps
// to the uvw of that point whether the transform comes from the cache or is
// computed afresh, with any derivative scale.
TEST(UVWGenTest, AMovedPointMapsOnceWithOrWithoutTheCache) {
  struct Case {
    const char* label;
    unsigned flags;
    float scale;
  } cases[] = {
      {"cached", 0, 1.0f},
      {"computed afresh", rayFlagNoUVWCache, 1.0f},
      {"computed afresh, derivatives doubled", rayFlagNoUVWCache, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GenRig rig;
    UVWGenInterface* gen = rig.make({{"duvw_scale", F(c.scale)}});
    ASSERT_NE(gen, nullptr);
    rig.begin();
    TeskContext& rc = rig.next();
    rc.currentPoint = rc.referencePoint = TracePoint(0.5, 0.25, 0.125);
    bool valid = true;
    expectVector(gen->getUVW(rc, &valid), Vector(0.5f, 0.25f, 0.125f));
    rc.rayFlags = c.flags;
    rc.currentPoint = TracePoint(0.75, 0.375, 0.125);
    expectVector(gen->getUVW(rc, &valid), Vector(0.5f + 0.25f * c.scale, 0.25f + 0.125f * c.scale, 0.125f));
    EXPECT_TRUE(valid);
    rc.rayFlags = 0;
  }
}

// One shading point is computed once per thread and depth; a request with
// the no-cache flag, or from a thread without a table, is computed afresh
// and leaves the cache as it was.
TEST(UVWGenTest, CacheAndItsBypass) {
  GenRig rig;
  UVWGenInterface* gen = rig.make();
  ASSERT_NE(gen, nullptr);
  rig.begin();
  TeskContext& c = rig.next();
  bool valid = true;
  c.currentPoint = c.referencePoint = TracePoint(0.1, 0, 0);
  EXPECT_NEAR(gen->getUVW(c, &valid).x, 0.1f, 1e-6f);
  // The same shading point: the cached transform, wherever the point is now.
  c.currentPoint = c.referencePoint = TracePoint(0.2, 0, 0);
  EXPECT_NEAR(gen->getUVW(c, &valid).x, 0.1f, 1e-6f);
  c.rayFlags = rayFlagNoUVWCache;
  c.currentPoint = c.referencePoint = TracePoint(0.3, 0, 0);
  EXPECT_NEAR(gen->getUVW(c, &valid).x, 0.3f, 1e-6f);
  c.rayFlags = 0;
  c.currentPoint = c.referencePoint = TracePoint(0.4, 0, 0);
  EXPECT_NEAR(gen->getUVW(c, &valid).x, 0.1f, 1e-6f);
  // Another depth is another entry; the next frame starts empty.
  c.rayDepth = 2;
  EXPECT_NEAR(gen->getUVW(c, &valid).x, 0.4f, 1e-6f);
  c.rayDepth = 0;
  rig.frame();
  EXPECT_NEAR(gen->getUVW(c, &valid).x, 0.4f, 1e-6f);

  // The rig renders on one thread: a context of thread 1 has no table, so
  // each request there is computed afresh and stores nothing, neither in a
  // table of its own nor in thread 0's.
  TeskContext& other = rig.next();
  other.threadIndex = 1;
  other.currentPoint = other.referencePoint = TracePoint(0.5, 0, 0);
  EXPECT_NEAR(gen->getUVW(other, &valid).x, 0.5f, 1e-6f);
  EXPECT_TRUE(valid);
  other.currentPoint = other.referencePoint = TracePoint(0.6, 0, 0);
  EXPECT_NEAR(gen->getUVW(other, &valid).x, 0.6f, 1e-6f);
  other.threadIndex = 0;
  other.currentPoint = other.referencePoint = TracePoint(0.7, 0, 0);
  EXPECT_NEAR(gen->getUVW(other, &valid).x, 0.7f, 1e-6f) << "thread 1's results reached thread 0's table";
  other.currentPoint = other.referencePoint = TracePoint(0.8, 0, 0);
  EXPECT_NEAR(gen->getUVW(other, &valid).x, 0.7f, 1e-6f) << "thread 0 caches as before";
  other.threadIndex = -1;
  EXPECT_NEAR(gen->getUVW(other, &valid).x, 0.8f, 1e-6f);
  other.threadIndex = 0;
}

// A generator whose uvw_transform is registered with a non-zero flag takes
// the frame's scene offset off its initial transform (the raw uvw of the
// test generator is the world point): its single sample and each motion
// sample alike. The bounding-box generator (flag 0) keeps the offset.
TEST(UVWGenTest, AFlaggedTransformTakesTheSceneOffsetOff) {
  struct Case {
    const char* label;
    const char* type;
    int nsamples;
    bool motionBlur;
    double time;
    Vector expected;
  } cases[] = {
      {"flagged, one sample", "TestWorldUVWGen", 0, false, 0, Vector(10.25f - 3, 1, -0.5f)},
      {"flagged, three motion samples at time 1", "TestWorldUVWGen", 3, true, 1, Vector(12.25f - 3, 1, -0.5f)},
      {"flagged, three motion samples at time 0.5", "TestWorldUVWGen", 3, true, 0.5, Vector(11.25f - 3, 1, -0.5f)},
      {"flag 0: the offset stays", "UVWGenObjectBBox", 0, false, 0, Vector(10.25f, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GenRig rig;
    LoadedLibrary& lib = std::string(c.type) == "UVWGenObjectBBox" ? texMax() : testMapped();
    TextureRig::Texture& t = rig.TextureRig::make(lib, c.type, {{"nsamples", I(c.nsamples)}});
    ASSERT_NE(t.plugin, nullptr);
    t.setKeys("uvw_transform", {{0, XF(offsetBy(10, 0, 0))}, {1, XF(offsetBy(12, 0, 0))}});
    const TeskParameterListDesc* desc = t.tesk()->paramList->getDesc();
    ASSERT_NE(desc, nullptr);
    EXPECT_EQ(desc->getTransformFlag("uvw_transform"), std::string(c.type) == "UVWGenObjectBBox" ? 0 : 1);
    rig.renderer.getSequenceData().motionBlur.on = c.motionBlur ? 1 : 0;
    rig.renderer.getFrameData().pointOffset = TracePoint(3, -1, 0.5);
    rig.begin();
    UVWGenInterface* gen = uvwGenOf(t.plugin);
    ASSERT_NE(gen, nullptr);
    rig.rc.rayTime = c.time;
    bool valid = true;
    expectVector(rig.at(gen, Vector(0.25f, 0, 0), valid), c.expected, 1e-5f);
    EXPECT_TRUE(valid);
    rig.rc.rayTime = 0;
  }
}

TEST(UVWGenTest, NoAnswerBeforeTheRenderBegins) {
  GenRig rig;
  UVWGenInterface* gen = rig.make();
  ASSERT_NE(gen, nullptr);
  bool valid = true;
  rig.at(gen, Vector(0.5f, 0.5f, 0.5f), valid);
  EXPECT_FALSE(valid);
}

// The output uvw_coords is the uvw as a vector texture.
TEST(UVWGenTest, UVWCoordsOutput) {
  GenRig rig;
  UVWGenInterface* gen = rig.make({{"wrap_mode", I(1)}, {"wrap_u", I(1)}});
  ASSERT_NE(gen, nullptr);
  auto* out = rig.last->output<TextureVectorInterface>("uvw_coords");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->getId(), EXT_TEXTURE_VECTOR);
  rig.begin();
  TeskContext& c = rig.next();
  c.currentPoint = c.referencePoint = TracePoint(1.25, 0.5, 0);
  expectVector(out->getTexVector(c), Vector(0.25f, 0.5f, 0));
  Vector lo, hi;
  out->getTexVectorBounds(lo, hi);
  EXPECT_EQ(lo.x, -1e18f);
  EXPECT_EQ(hi.z, 1e18f);
}

// --- the bounding-box mapping ---

TEST(UVWGenTest, ObjectBoundingBoxMapping) {
  struct Case {
    const char* label;
    bool object, surface;
    StaticBox box;
    Vector point, uvw;
    Vector du;  // the uvw rate along world x
  } cases[] = {
      {"box (-1)-(3): its centre", false, true, StaticBox(Vector(-1, -1, -1), Vector(3, 3, 3)), Vector(1, 1, 1),
       Vector(0.5f, 0.5f, 0.5f), Vector(0.25f, 0, 0)},
      {"box (-1)-(3): its corners", false, true, StaticBox(Vector(-1, -1, -1), Vector(3, 3, 3)), Vector(3, -1, 3),
       Vector(1, 0, 1), Vector(0.25f, 0, 0)},
      {"a flat axis gives 0", false, true, StaticBox(Vector(0, 0, 2), Vector(4, 2, 2)), Vector(1, 1, 2),
       Vector(0.25f, 0.5f, 0), Vector(0.25f, 0, 0)},
      {"no surface info: the point", false, false, StaticBox(), Vector(0.3f, 0.6f, 0.9f), Vector(0.3f, 0.6f, 0.9f),
       Vector(1, 0, 0)},
      {"no surface info: the object point", true, false, StaticBox(), Vector(11, 1, 2), Vector(0.5f, 0.5f, 1),
       Vector(0.5f, 0, 0)},
      {"object and box", true, true, StaticBox(Vector(0, 0, 0), Vector(2, 4, 1)), Vector(12, 2, 1),
       Vector(0.5f, 0.25f, 0.5f), Vector(0.25f, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    GenRig rig;
    UVWGenInterface* gen = rig.make();
    ASSERT_NE(gen, nullptr);
    rig.begin();
    BoxObject object;
    BoxSurface surface(c.box);
    TeskContext& rc = rig.next();
    rc.rayresult.shadeInstance = c.object ? &object : nullptr;
    rc.rayresult.shadeData = c.surface ? &surface : nullptr;
    rc.currentPoint = rc.referencePoint = TracePoint(c.point);
    bool valid = false;
    expectVector(gen->getUVW(rc, &valid), c.uvw);
    EXPECT_TRUE(valid);
    expectVector(gen->getUVWTransform(rc, &valid).m[0], c.du);
    rc.rayresult = TeskHitResult();
  }
}

}  // namespace
