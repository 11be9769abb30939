// TexWater through the built tesk_TexWater.so: the library, paramdump's
// listing, the colour encoding (flat water, choppy 0, a wind), the grid
// sizes of `resolution`, invalid uvw, frames at two times, and the warnings.
#include "platform/testing/RenderTestSupport.h"
#include "textures/framework/tests/CommonTextureListing.h"
#include "textures/framework/tests/TextureRig.h"
#include "textures/standalone/tests/StandaloneRig.h"
#include "textures/standalone/water/TexWater.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace TUtils;
using namespace textest;

namespace {

using Texture = TextureRig::Texture;

// The tests load the built library by name, so they exercise its exported entry point as well.
LoadedLibrary& waterLibrary() { return standaloneLibrary("TexWater"); }

struct WaterRig : TextureRig {
  // The log takes the place of the renderer's progress callback, so each warning of the texture
  // can be compared as text.
  WaterRig() { renderer.getSequenceData().progress = &log; }
  ~WaterRig() {
    // An open render is ended while the log is still attached. The pointer is then cleared because
    // the log, a member of this struct, is destroyed before the renderer in the base.
    if (begun) end();
    renderer.getSequenceData().progress = nullptr;
  }
  Texture& water(Params params) {
    Texture& t = make(waterLibrary(), "TexWater", params);
    EXPECT_NE(t.plugin, nullptr);
    // The name appears in the expected warning texts, so changing it means changing those too.
    if (t.plugin) t.plugin->setPluginName("sea");
    return t;
  }
  // The plug-in object itself: its grid sizes and ranges.
  static TexWater& object(Texture& t) { return *static_cast<TexWater*>(t.plugin); }
  AColor at(Texture& t, float x, float y) {
    TeskContext& c = next();
    // Marks the context as a surface hit; without the flag the 3D mapping would read the ray
    // direction and ignore x and y.
    c.hitFlags = hitFlagSurface;
    c.rayresult.hitPoint = c.currentPoint = c.referencePoint = TracePoint(x, y, 0);
    return t.color()->getTexColor(c);
  }
  WarningLog log;
};

TEST(TexWaterLibrary, DescriptorsAndParamdumpListing) {
  expectOneClassLibrary("TexWater", "Water Texture plugin for Tesk", 2007010701);
  // Names, types, defaults and help texts repeat declareParams word for word, so a change there
  // needs the same change here.
  expectParamdumpListing("TexWater", {"uvwgen: plugin", "height_mult: float = 1, multiplier for the height of the water",
                                      "use_3d_mapping: bool = true", "wind_direction: float = 0, direction of the wind",
                                      "wind_magnitude: float = 0, magnitude of the wind",
                                      "wind_direction_mult: float = 0", "choppy_mult: float = 0",
                                      "movement_rate: float = 1", "seed: integer = 1, Used to produce different waters",
                                      "resolution: integer = 4, Resolution -> real resolution is 2^res",
                                      "patch_size: float = 128, Size of the patch -> real resolution is 2^res"});
}

TEST(TexWater, ColourEncoding) {
  struct Case {
    const char* what;
    Params params;
    bool choppyMoves, heightMoves;
  };
  const Case cases[] = {
      {"the defaults: flat water", {}, false, false},
      {"a wind, choppy 0: red and green stay 0.5", {{"wind_magnitude", F(10)}, {"resolution", I(1)}}, false, true},
      {"a wind, choppy 5", {{"wind_magnitude", F(10)}, {"resolution", I(1)}, {"choppy_mult", F(5)}}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WaterRig rig;
    Texture& w = rig.water(c.params);
    rig.begin();
    bool choppy = false, height = false;
    for (int k = 0; k < 40; k++) {
      // The two steps differ and are no whole numbers, so the points scatter over the tile: k = 3
      // reads (1.11, 1.83), which is (0.11, 0.83) within it.
      const AColor a = rig.at(w, 0.37f * k, 0.61f * k);
      // One moving point out of the 40 is enough, since the look-ups may also land where the water
      // happens to be level.
      choppy |= std::fabs(a.color.r - 0.5f) > 1e-5f || std::fabs(a.color.g - 0.5f) > 1e-5f;
      height |= std::fabs(a.color.b) > 1e-6f;
      EXPECT_EQ(a.alpha, 1.0f);
      if (!c.choppyMoves) {
        // Exact equality holds because a choppy factor of 0 makes the added term exactly 0,
        // whatever the displacement is.
        EXPECT_EQ(a.color.r, 0.5f);
        EXPECT_EQ(a.color.g, 0.5f);
      }
    }
    EXPECT_EQ(choppy, c.choppyMoves);
    EXPECT_EQ(height, c.heightMoves);
    // Lookups one scene unit apart are equal (world mapping repeats every unit).
    expectColor(rig.at(w, 0.3f, 0.2f), rig.at(w, 1.3f, -2.8f), 1e-5f);
  }
}

TEST(TexWater, ResolutionGivesTheGridSide) {
  struct Case {
    int resolution;
    int side;
    bool warned;
  };
  // Covers both ends of the valid range and one value beyond each end; the two rejected values
  // must give the default side of 512.
  const Case cases[] = {{4, 512, false}, {0, 32, false}, {6, 2048, false}, {10, 512, true}, {-1, 512, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resolution);
    WaterRig rig;
    Texture& w = rig.water({{"resolution", I(c.resolution)}});
    // The grid is made at render start; no frame is needed (and none is
    // spent on the 2048^2 transforms).
    w.tesk()->renderBegin(&rig.renderer);
    EXPECT_EQ(WaterRig::object(w).surface.n, c.side);
    EXPECT_EQ(WaterRig::object(w).surface.m, c.side);
    EXPECT_EQ(rig.log.warnings.size(), c.warned ? 1u : 0u);
    if (c.warned)
      EXPECT_EQ(rig.log.warnings[0], "TexWater \"sea\": resolution " + std::to_string(c.resolution) +
                                         " is outside 0 to 6; 4 (512 x 512 cells) is used\n");
    // Pairs with the direct renderBegin above, since this test does not go through rig.begin().
    w.tesk()->renderEnd(&rig.renderer);
  }
}

TEST(TexWater, InvalidUVWIsTransparentBlack) {
  WaterRig rig;
  // The switch is made without parameters and is expected to report its uvw as invalid. 3D mapping
  // is off below, as otherwise the generator would not be asked.
  Texture& none = rig.make(standaloneLibrary("TexSwitch"), "UVWGenSwitch");
  Texture& w = rig.water({{"use_3d_mapping", B(false)}, {"uvwgen", P(none.plugin)}, {"resolution", I(0)}});
  rig.begin();
  // Alpha 0 tells this result from flat water, which has alpha 1.
  expectColor(rig.at(w, 0.2f, 0.4f), AColor(0, 0, 0, 0));
}

TEST(TexWater, FramesAtTwoTimesShareTheAmplitudes) {
  WaterRig rig;
  Texture& w = rig.water({{"wind_magnitude", F(10)}, {"resolution", I(1)}, {"choppy_mult", F(3)}});
  // Must be set before begin, which runs the first frame. With the texture's time factor of 0.1
  // the two frames evolve the water to times 1 and 2.
  rig.renderer.getFrameData().t = 10;
  rig.begin();
  const WaterSurface& s = WaterRig::object(w).surface;
  // A copy is needed because amplitudes() points into the live grid. Resolution 1 has 64 x 64
  // cells of two floats, so 8192 values.
  const std::vector<float> first(s.amplitudes(), s.amplitudes() + 2 * size_t(s.n) * size_t(s.m));
  const AColor at10 = rig.at(w, 0.3f, 0.7f);
  rig.renderer.getFrameData().t = 20;
  rig.frame();
  const std::vector<float> second(s.amplitudes(), s.amplitudes() + 2 * size_t(s.n) * size_t(s.m));
  // Compared exactly: time enters only in evolve, which reads the amplitudes and does not write
  // them.
  EXPECT_EQ(first, second) << "the amplitudes are not drawn again";
  const AColor at20 = rig.at(w, 0.3f, 0.7f);
  // The differences of both channels are added, so the test passes if either the height or the x
  // displacement has moved at this point.
  EXPECT_GT(std::fabs(at10.color.b - at20.color.b) + std::fabs(at10.color.r - at20.color.r), 1e-6f);
  AColor lo, hi;
  w.color()->getTexColorBounds(lo, hi);
  // The factor 4 undoes the 0.25 that lookup applies, as the bound comes from the unscaled grid
  // minimum.
  EXPECT_LE(lo.color.b, at20.color.b * 4 + 1e-6f);
  EXPECT_LT(lo.color.b, hi.color.b);
}

TEST(TexWater, BadPatchAndRateWarnOncePerFrame) {
  WaterRig rig;
  // NaN and a negative patch take different branches of the checks in frameBegin. Resolution 0 is
  // valid, so it adds no warning and keeps the transforms small.
  Texture& w = rig.water({{"patch_size", F(-2)}, {"movement_rate", F(std::nan(""))}, {"resolution", I(0)}});
  rig.begin();
  // The surface holds the replacement, not the -2 of the parameter.
  EXPECT_FLOAT_EQ(WaterRig::object(w).surface.lx, 128);
  rig.frame();
  const std::vector<std::string> expected = {
      "TexWater \"sea\": patch_size -2 is not a positive number; 128 is used\n",
      "TexWater \"sea\": movement_rate is not a finite number; 1 is used\n",
      "TexWater \"sea\": patch_size -2 is not a positive number; 128 is used\n",
      "TexWater \"sea\": movement_rate is not a finite number; 1 is used\n"};
  // Two frames, one from begin and one from frame, with two warnings each and the patch before the
  // rate, as frameBegin checks them.
  EXPECT_EQ(rig.log.warnings, expected);
}

}  // namespace

namespace {

// scenes/water.json at 64 x 36, one sample through each pixel centre: one
// image on 1 and 8 threads (the transforms on the renderer's workers).
TEST(WaterScene, OneAndEightThreads) {
  std::ifstream in(std::string(TESK_SOURCE_DIR) + "/scenes/water.json");
  std::stringstream text;
  text << in.rdbuf();
  std::string scene = text.str();
  TempFolder dir;
  // Must match the scene file character for character; the assertion after the search stops the
  // test if the scene's settings are edited.
  const std::string from = "\"width\": 400, \"height\": 220, \"samples\": 4, \"seed\": 1, \"output\": \"out/water.png\"";
  const size_t at = scene.find(from);
  ASSERT_NE(at, std::string::npos);
  scene.replace(at, from.size(), "\"width\": 64, \"height\": 36, \"samples\": 1, \"seed\": 1, \"jitter\": false, \"output\": \"" +
                                     dir.file("one.exr") + "\"");
  const std::string path = dir.write("water.json", scene);
  Image one, eight;
  ASSERT_TRUE(renderOnOneAndEight(path, dir.file("one.exr"), dir.file("eight.exr"), one, eight));
  // No tolerance is allowed: each line is transformed on its own in private scratch, so the split
  // over workers must not change a single value.
  EXPECT_EQ(differingValues(one, eight), 0);
}

}  // namespace
