// The measured BRDF plug-in through the loaded library: the layout its frame
// start derives from the bitmap's size and the angular counts (and the
// counts it refuses, each with its one warning), the frames without a
// usable bitmap, the BSDF's light samples against the bitmap's value, its
// sides, a disabled BSDF, not-a-number texels, and the reflection sampling
// with and without the importance-sampling tables.
#include "shading/materials/brdfsampled/tests/LoadedSampled.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

const Vector view = normalize(Vector(0.3f, 0.2f, -1));
const Vector light = normalize(Vector(0.4f, -0.5f, 1));
constexpr float sureLight = 1e18f;  // a light probability that leaves the weight 1

std::vector<std::string> warningsOf(const LoadedSampled& s) {
  std::vector<std::string> texts;
  for (const auto& e : s.log.entries())
    if (e.entry == RecordingProgress::entryLine && e.kind == ProgressCallback::lineWarning) texts.push_back(e.text);
  return texts;
}

TEST(BRDFSampledPluginTest, LayoutFromTheBitmapAndTheCounts) {
  struct Case {
    const char* label;
    int width, height, diffTheta, diffPhi;
    int tileColumns, tileHeight, tileWidth, tileRows;  // all 0: refused
    const char* warning;                               // the warning's text, when refused
  };
  const char* mismatch = "does not match the given number of angular samples";
  const Case cases[] = {
      {"256 x 64 with the defaults", 256, 64, 0, 1, 4, 64, 64, 1, nullptr},
      {"d_theta 4, d_phi 2", 256, 64, 4, 2, 4, 2, 64, 32, nullptr},
      {"d_theta 3: the mismatch", 256, 64, 3, 1, 0, 0, 0, 0,
       "Sampling bitmap resolution (256 x 64) does not match the given number of angular samples (3 x 1)"},
      {"d_phi 3 does not divide 64", 256, 64, 4, 3, 0, 0, 0, 0, mismatch},
      {"taller than wide with the defaults", 64, 256, 0, 1, 0, 0, 0, 0,
       "[BRDFSampled] BRDFSampled1: the sampling bitmap measured (64 x 256) needs positive angular sample counts "
       "(0 x 1); the BRDF is black"},
      {"d_theta 0 with d_phi 2", 256, 64, 0, 2, 0, 0, 0, 0,
       "measured (256 x 64) needs positive angular sample counts (0 x 2)"},
      {"d_phi 0", 256, 64, 4, 0, 0, 0, 0, 0, "measured (256 x 64) needs positive angular sample counts (4 x 0)"},
      {"negative d_theta", 256, 64, -4, 1, 0, 0, 0, 0, "needs positive angular sample counts (-4 x 1)"},
      {"d_theta wider than the bitmap", 256, 64, 512, 1, 0, 0, 0, 0,
       "measured (256 x 64) is smaller than the angular sample counts (512 x 1)"},
      {"d_phi taller than the bitmap", 256, 64, 4, 128, 0, 0, 0, 0,
       "measured (256 x 64) is smaller than the angular sample counts (4 x 128)"},
      {"a bitmap of no pixels", 0, 0, 0, 1, 0, 0, 0, 0, "[BRDFSampled] No bitmap dimensions specified"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedSampled s;
    ASSERT_TRUE(s.ok());
    s.set("brdf_importance_sampling_resolution", 4);  // the build is not what this test looks at
    BitmapPlugin bitmap(c.width, c.height);
    bitmap.fill(Color(1.0f));
    s.frameOver(&bitmap, c.diffTheta, c.diffPhi);
    const MeasuredBRDFTable& t = s.self().table;
    const auto warnings = warningsOf(s);
    if (!c.warning) {
      EXPECT_EQ(t.bitmap, static_cast<BitmapBufferInterface*>(&bitmap));
      EXPECT_EQ(t.diffThetaCount, c.tileColumns);
      EXPECT_EQ(t.diffPhiCount, c.tileHeight);
      EXPECT_EQ(t.halfThetaCells, c.tileWidth);
      EXPECT_EQ(t.halfPhiCells, c.tileRows);
      EXPECT_TRUE(warnings.empty()) << warnings.front();
      EXPECT_EQ(s.lines("Calculating data for BRDF importance sampling.").size(), 1u);
      EXPECT_NE(s.self().tables.getWarp(), nullptr);
      // B is the resolution for an anisotropic table, else 1.
      EXPECT_EQ(s.self().tables.viewFactors().cols(), c.diffPhi > 1 ? 4 * 4 : 4);
      continue;
    }
    EXPECT_EQ(t.bitmap, nullptr);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
    EXPECT_EQ(s.self().tables.getWarp(), nullptr) << "no build";
    ShadingTestContext rc = lookingAlong(view);
    SampledBSDF* b = s.take<SampledBSDF>(rc);
    ASSERT_NE(b, nullptr);
    Color l(1.0f), o(1.0f);
    const Color r = b->eval(rc, light, l, o, sureLight, evalFlagSpecular);
    EXPECT_EQ(r, Color(0.0f)) << "black";
    s.giveBack(rc, b);
  }
}

TEST(BRDFSampledPluginTest, FramesWithoutAUsableBitmap) {
  LoadedSampled s;
  ASSERT_TRUE(s.ok());
  s.set("brdf_importance_sampling_on", false);  // the tables are built all the same
  s.frame();
  s.frame();
  EXPECT_EQ(s.lines("[BRDFSampled] No bitmap specified\n").size(), 2u) << "every frame";
  EXPECT_EQ(s.self().tables.getWarp(), nullptr);

  BitmapPlugin bitmap(32, 8);
  bitmap.fill(Color(0.5f));
  s.set("brdf_importance_sampling_resolution", 4);
  s.frameOver(&bitmap, 4, 1);
  EXPECT_EQ(s.lines("Calculating data for BRDF importance sampling.").size(), 1u);
  const HalfVectorWarp* built = s.self().tables.getWarp();
  ASSERT_NE(built, nullptr);
  // The bitmap then reports no pixels: a warning, black, and the last
  // frame's tables stay.
  bitmap.texels = BitmapTexels();
  s.frame();
  EXPECT_EQ(s.lines("[BRDFSampled] No bitmap dimensions specified").size(), 1u);
  EXPECT_EQ(s.self().table.bitmap, nullptr);
  EXPECT_EQ(s.self().tables.getWarp(), built);
}

// The resolution's cost (R^4 resampled entries on anisotropic data, R^3 on
// isotropic) is bounded: past the bound, one warning naming the plug-in and
// the resolution used, whatever the bitmap.
TEST(BRDFSampledPluginTest, SamplingResolutionIsBoundedByItsCost) {
  struct Case {
    const char* label;
    int resolution, diffPhi;
    int used;
    const char* warning;  // null: none
  };
  const Case cases[] = {
      {"200 on anisotropic data", 200, 2, 64,
       "[BRDFSampled] BRDFSampled1: brdf_importance_sampling_resolution 200 on anisotropic data needs 1.6e+09 "
       "resampled entries each frame, more than the 1.678e+07 allowed; 64 is used"},
      {"64 on anisotropic data is the largest", 64, 2, 64, nullptr},
      {"65 on anisotropic data", 65, 2, 64, "resolution 65 on anisotropic data"},
      {"300 on isotropic data", 300, 1, 256, "resolution 300 on isotropic data"},
      {"256 on isotropic data is the largest", 256, 1, 256, nullptr},
      {"the default", 32, 2, 32, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedSampled s;
    ASSERT_TRUE(s.ok());
    s.set("brdf_importance_sampling_resolution", c.resolution);
    // No bitmap: the bound does not wait for one (and no table is built).
    s.frameOver(nullptr, 0, c.diffPhi);
    EXPECT_EQ(s.self().usedResolution, c.used);
    const auto warnings = warningsOf(s);
    std::string bound;
    for (const std::string& w : warnings)
      if (w.find("brdf_importance_sampling_resolution") != std::string::npos) bound = w;
    if (!c.warning) {
      EXPECT_EQ(bound, "");
      continue;
    }
    EXPECT_NE(bound.find(c.warning), std::string::npos) << bound;
  }
}

// A Phong lobe of 16 half-angle cells in 4 tile columns, isotropic.
struct Frame {
  LoadedSampled s;
  BitmapPlugin bitmap{64, 16};
  Frame() {
    fillPhong(bitmap, 16, 8);
    s.set("brdf_importance_sampling_resolution", 8);
    s.frameOver(&bitmap, 4, 16);
  }
};

// A light sample is the table's value at the pair times the reflection
// colour, halved, and what passes on is the transparency.
TEST(BRDFSampledPluginTest, LightSamplesReadTheTable) {
  Frame f;
  ASSERT_TRUE(f.s.ok());
  const float norm = f.s.self().tables.getNormalization();
  ASSERT_GT(norm, 0);
  struct Case {
    const char* label;
    Vector view, light;
    int flags;
    float prob;
    bool lit;
  };
  const Case cases[] = {
      {"a light above the surface", view, light, evalFlagSpecular, sureLight, true},
      {"near the mirror direction", view, normalize(Vector(0.3f, 0.2f, 1)), evalFlagSpecular, sureLight, true},
      {"the light along the normal", view, Vector(0, 0, 1), evalFlagSpecular, sureLight, true},
      {"no specular flag", view, light, evalFlagDiffuse, sureLight, false},
      {"a light below the surface", view, normalize(Vector(0.4f, -0.5f, -0.1f)), evalFlagSpecular, sureLight, false},
      {"a light of probability 0", view, light, evalFlagSpecular, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ShadingTestContext rc = lookingAlong(c.view);
    SampledBSDF* b = f.s.take<SampledBSDF>(rc);
    ASSERT_NE(b, nullptr);
    Color l(1, 2, 4), o(1.0f);
    const Color r = b->eval(rc, c.light, l, o, c.prob, c.flags);
    // The table is isotropic: its value does not depend on the frame about the normal.
    const Color t = c.lit ? f.s.self().table.eval(c.light, -c.view) : Color(0.0f);
    const float k = 0.5f * 0.5f * norm;
    EXPECT_NEAR(r.r, t.r * k * 1, 1e-3f * t.r * k + 1e-9f);
    EXPECT_NEAR(r.g, t.g * k * 2, 1e-3f * t.r * k + 1e-9f);
    EXPECT_NEAR(r.b, t.b * k * 4, 1e-3f * t.r * k + 1e-9f);
    if (c.lit) EXPECT_GT(r.r, 0);
    EXPECT_EQ(l, Color(0.5f, 1, 2)) << "the transparency passes on";
    EXPECT_EQ(o, Color(0.5f));
    f.s.giveBack(rc, b);
  }
}

TEST(BRDFSampledPluginTest, SidesAndDisabledBSDFs) {
  struct Case {
    const char* label;
    bool backSideParam;
    Vector view;
    int flags;
    bool disabled;
    bool front, back;  // getBRDF(0), getBRDF(1) answer
  };
  const Vector fromBehind = normalize(Vector(0.3f, 0.2f, 1));
  const Case cases[] = {
      {"front hit, two-sided", false, view, 0, false, true, false},
      {"front hit, one-sided", false, view, bsdfFlagOneSided, false, true, false},
      {"back hit without back_side", false, fromBehind, 0, true, false, true},
      {"back hit with back_side", true, fromBehind, 0, false, false, true},
      {"back hit, one-sided", true, fromBehind, bsdfFlagOneSided, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Frame f;
    ASSERT_TRUE(f.s.ok());
    f.s.set("back_side", c.backSideParam);
    f.s.frame();
    ShadingTestContext rc = lookingAlong(c.view);
    SampledBSDF* b = f.s.take<SampledBSDF>(rc, c.flags);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->disabled != 0, c.disabled);
    EXPECT_EQ(b->getBRDF(bsdfSideFront) != nullptr, c.front);
    EXPECT_EQ(b->getBRDF(bsdfSideBack) != nullptr, c.back);
    if (c.disabled) {
      Color m(1.0f);
      EXPECT_EQ(b->getLightMult(m), Color(0.0f));
      int id = 0;
      EXPECT_EQ(b->getNewContext(rc, id, 0), nullptr);
      Color l(1.0f), o(1.0f);
      EXPECT_EQ(b->eval(rc, -fromBehind, l, o, sureLight, evalFlagSpecular), Color(0.0f));
      EXPECT_EQ(l, Color(0.5f)) << "still passes the transparency";
    }
    f.s.giveBack(rc, b);
  }
}

TEST(BRDFSampledPluginTest, CausticsRaysTakeNoSamples) {
  Frame f;
  ASSERT_TRUE(f.s.ok());
  ShadingTestContext rc = lookingAlong(view);
  SampledBSDF* b = f.s.take<SampledBSDF>(rc);
  EXPECT_EQ(b->getSubdivs(rc), 64);
  rc.rayFlags |= rayFlagCaustics;
  EXPECT_EQ(b->getSubdivs(rc), 0);
  f.s.giveBack(rc, b);
}

TEST(BRDFSampledPluginTest, NotANumberTexelsGiveAFiniteBSDF) {
  LoadedSampled s;
  ASSERT_TRUE(s.ok());
  BitmapPlugin bitmap(64, 16);
  fillPhong(bitmap, 16, 8);
  for (size_t i = 0; i < bitmap.texels.texels.size(); i += 7) bitmap.texels.texels[i] = AColor(Color(NAN), NAN);
  s.set("brdf_importance_sampling_resolution", 8);
  s.frameOver(&bitmap, 4, 1);
  EXPECT_TRUE(std::isfinite(s.self().tables.getNormalization()));
  std::mt19937 random(5);
  std::uniform_real_distribution<float> unit(0, 1);
  for (int i = 0; i < 200; i++) {
    ShadingTestContext rc = lookingAlong(Vector(unit(random) - 0.5f, unit(random) - 0.5f, -1), i + 1);
    SampledBSDF* b = s.take<SampledBSDF>(rc);
    Color l(1.0f), o(1.0f);
    const Vector L = normalize(Vector(unit(random) - 0.5f, unit(random) - 0.5f, unit(random)));
    const Color r = b->eval(rc, L, l, o, 1, evalFlagSpecular);
    ASSERT_TRUE(std::isfinite(r.r) && std::isfinite(r.g) && std::isfinite(r.b)) << i;
    int id = 0;
    if (TeskContext* child = b->getNewContext(rc, id, 0)) {
      b->setupContext(rc, *child, unit(random), 0);
      const Color& w = child->colorMultiplier;
      ASSERT_TRUE(std::isfinite(w.r) && std::isfinite(w.g) && std::isfinite(w.b)) << i;
    }
    s.giveBack(rc, b);
  }
}

// The mean sample weight of reflections in a white furnace, with the
// tables' sampling and with uniform sampling: the same within 2%, the
// tables' with the lower variance.
TEST(BRDFSampledPluginTest, FurnaceWithAndWithoutImportanceSampling) {
  struct Estimate {
    double mean = 0, variance = 0;
  };
  auto furnace = [](bool importance) {
    LoadedSampled s;
    BitmapPlugin bitmap(64, 16);
    fillPhong(bitmap, 16, 30);
    // Dark enough that the tables' clamp of a sample's weight at 1 cuts nothing.
    s.set("color", Color(0.5f));
    s.set("transparency", Color(0.0f));
    s.set("brdf_importance_sampling_on", importance);
    s.set("brdf_importance_sampling_resolution", 16);
    s.frameOver(&bitmap, 4, 1);
    ShadingTestContext rc = lookingAlong(view, 7);
    SampledBSDF* b = s.take<SampledBSDF>(rc);
    int id = 0;
    TeskContext* child = b->getNewContext(rc, id, 0);
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(0, 1);
    const int n = 100000;
    double sum = 0, sum2 = 0;
    for (int i = 0; i < n; i++) {
      child->colorMultiplier = Color(0.0f);
      const float ready = b->setupContext(rc, *child, unit(random), 0);
      const double w = ready ? child->colorMultiplier.r : 0;
      sum += w;
      sum2 += w * w;
    }
    s.giveBack(rc, b);
    Estimate e;
    e.mean = sum / n;
    e.variance = sum2 / n - e.mean * e.mean;
    return e;
  };
  const Estimate on = furnace(true), off = furnace(false);
  std::printf("  furnace: importance %.4f (variance %.4g), uniform %.4f (variance %.4g)\n", on.mean, on.variance,
              off.mean, off.variance);
  ASSERT_GT(off.mean, 0.02);
  EXPECT_NEAR(on.mean / off.mean, 1, 0.02);
  EXPECT_LT(on.variance, off.variance);
}

}  // namespace
