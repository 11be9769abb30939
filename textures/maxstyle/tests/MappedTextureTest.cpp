// The mapped texture through TestMappedTexture (its colour is its uvw after
// placement) on the library's UVWGenObjectBBox: a context without shade
// data maps a point to itself, so each case shows one step of the pipeline:
// the range check without wrap, crop and place, the jitter of tiles, UV
// noise (against the shared noise tables evaluated here), 3D mapping, a
// missing generator, filtered look-ups, and bump carried into shading space.
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskSequenceData.h"
#include "textures/framework/PerlinNoise.h"
#include "textures/maxstyle/tests/TexMaxTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>

using namespace textest;

namespace {

const AColor noUVW(0.5f, 0.5f, 0.5f, 1);

// A TestMappedTexture mapped through a generator (2D) with the values.
struct MappedRig : GenRig {
  TextureInterface* mapped(const Params& params, bool withGenerator = true) {
    Params all = params;
    if (withGenerator) {
      gen = GenRig::make();
      all.push_back({"uvwgen", P(last->plugin)});
    }
    Texture& t = TextureRig::make(testMapped(), "TestMappedTexture", all);
    texture = &t;
    return t.plugin ? t.color() : nullptr;
  }
  // The colour at point (x, y, z) of a new shading point (no hit).
  AColor at(TextureInterface* tex, float x, float y, float z = 0) {
    TeskContext& c = next();
    c.currentPoint = c.referencePoint = TracePoint(x, y, z);
    return tex->getTexColor(c);
  }
  UVWGenInterface* gen = nullptr;
  Texture* texture = nullptr;
};

TEST(MappedTextureTest, RangeCheckWithoutWrap) {
  struct Case {
    const char* label;
    bool wrap;
    float x;
    bool valid;
  } cases[] = {
      {"no wrap: 1.2 is out of range", false, 1.2f, false},
      {"no wrap: 1.0000005 is within rounding", false, 1.0000005f, true},
      {"no wrap: -1.2", false, -1.2f, false},
      {"wrap: 1.2 is taken", true, 1.2f, true},
      {"wrap: 1.0000005", true, 1.0000005f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MappedRig rig;
    TextureInterface* tex = rig.mapped({{"use_3d_mapping", B(false)}, {"wrap", B(c.wrap)}});
    ASSERT_NE(tex, nullptr);
    rig.begin();
    expectColor(rig.at(tex, c.x, 0.5f), c.valid ? AColor(c.x, 0.5f, 0, 1) : noUVW);
  }
}

TEST(MappedTextureTest, CropAndPlace) {
  struct Case {
    const char* label;
    int placement;
    float x, y;
    bool valid;
    float u, v;
  } cases[] = {
      {"crop: (0, 0)", 1, 0, 0, true, 0.25f, 0.5f},
      {"crop: (1, 1)", 1, 1, 1, true, 0.75f, 1},
      {"crop: outside the sector is still mapped", 1, 2, -1, true, 1.25f, 0},
      {"place: the sector's corner (0.25, 0.5)", 2, 0.25f, 0.5f, true, 0, 0},
      {"place: the opposite corner (0.75, 1)", 2, 0.75f, 1, true, 1, 1},
      {"place: the middle", 2, 0.5f, 0.75f, true, 0.5f, 0.5f},
      {"place: left of the sector", 2, 0.2f, 0.6f, false, 0, 0},
      {"place: right of the sector", 2, 0.8f, 0.6f, false, 0, 0},
      {"place: below the sector", 2, 0.5f, 0.4f, false, 0, 0},
      {"whole: unchanged", 0, 0.3f, 0.7f, true, 0.3f, 0.7f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MappedRig rig;
    TextureInterface* tex = rig.mapped({{"use_3d_mapping", B(false)}, {"placement_type", I(c.placement)},
                                        {"u", F(0.25)}, {"v", F(0)}, {"w", F(0.5)}, {"h", F(0.5)}});
    ASSERT_NE(tex, nullptr);
    rig.begin();
    expectColor(rig.at(tex, c.x, c.y), c.valid ? AColor(c.u, c.v, 0, 1) : noUVW, 1e-6f);
  }
}

// With tiling and jitter 1 every unit cell shows the sector at a corner of
// its own: the same for every point of the cell, another in other cells,
// the same in every run. The corner is read back from the placed uvw.
TEST(MappedTextureTest, JitteredTilesHaveOneCornerPerCell) {
  const float w = 0.5f, h = 0.5f;
  auto corners = [&]() {
    MappedRig rig;
    TextureInterface* tex = rig.mapped({{"use_3d_mapping", B(false)}, {"placement_type", I(2)}, {"w", F(w)},
                                        {"h", F(h)}, {"jitter", F(1)}, {"tile_u", I(1)}, {"tile_v", I(1)},
                                        {"nouvw_color", AC(0, 0, 0, 0)}});
    std::map<std::pair<int, int>, std::pair<float, float>> found;
    if (!tex) return found;
    rig.begin();
    const int steps = 16;
    for (int cx = -2; cx < 2; cx++)
      for (int cy = -2; cy < 2; cy++) {
        SCOPED_TRACE(testing::Message() << "cell " << cx << ", " << cy);
        int accepted = 0;
        for (int i = 0; i < steps; i++)
          for (int j = 0; j < steps; j++) {
            const float fx = (i + 0.5f) / steps, fy = (j + 0.5f) / steps;
            const AColor c = rig.at(tex, cx + fx, cy + fy);
            if (c.alpha != 1) continue;  // outside the sector: no uvw
            accepted++;
            const float uc = fx - c.color.r * w, vc = 1 - h - (fy - c.color.g * h);
            auto [it, fresh] = found.try_emplace({cx, cy}, uc, vc);
            if (!fresh) {
              EXPECT_NEAR(it->second.first, uc, 1e-5f);
              EXPECT_NEAR(it->second.second, vc, 1e-5f);
            }
          }
        EXPECT_GT(accepted, 0);
      }
    return found;
  };
  const auto first = corners(), second = corners();
  ASSERT_EQ(first.size(), 16u);
  EXPECT_EQ(first, second);
  std::set<std::pair<float, float>> distinct;
  for (const auto& [cell, corner] : first) {
    distinct.insert(corner);
    EXPECT_GE(corner.first, 0);
    EXPECT_LE(corner.first, 1 - w);
    EXPECT_GE(corner.second, 0);
    EXPECT_LE(corner.second, 1 - h);
  }
  EXPECT_GT(distinct.size(), 12u);
}

// UV noise against the shared noise's tables: u grows by |sum / 25| of the
// octaves along v, then v by those along the new u; levels 2.5 are two
// octaves with the amount and half of a third without it.
TEST(MappedTextureTest, UVNoiseOctaves) {
  const float size = 0.3f, amount = 3, phase = 0.7f;
  struct Case {
    const char* label;
    float levels;
    bool animate;
  } cases[] = {{"one level", 1, false}, {"levels 2.5", 2.5f, false}, {"animated, levels 2", 2, true}};
  PerlinNoise perlin;
  NoiseParams params(1);
  params.frequency = 1 / size;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MappedRig rig;
    TextureInterface* tex =
        rig.mapped({{"use_3d_mapping", B(false)}, {"uv_noise_on", I(1)}, {"uv_noise_size", F(size)},
                    {"uv_noise_amount", F(amount)}, {"uv_noise_levels", F(c.levels)},
                    {"uv_noise_animate", I(c.animate)}, {"un_noise_phase", F(phase)}});
    ASSERT_NE(tex, nullptr);
    rig.begin();
    const float ph = c.animate ? phase : 0;
    auto n = [&](float a, float k) { return perlin.noise(params, 0, a * k, ph * k); };
    auto series = [&](float a) {
      double s = n(a, 1) * amount;
      if (c.levels >= 2) s += n(a, 2) * amount / 2;
      if (c.levels == 2.5f) s += 0.5 * n(a, 4) / 4;
      return float(s);
    };
    for (float x : {0.1f, 0.37f, 0.62f})
      for (float y : {0.05f, 0.5f, 0.81f}) {
        const AColor got = rig.at(tex, x, y);
        const float u = x + std::fabs(series(y) / 25);
        const float v = y + std::fabs(series(u) / 25);
        EXPECT_NEAR(got.color.r, u > 1 ? u - std::floor(u) : u, 2e-6f) << x << " " << y;
        EXPECT_NEAR(got.color.g, v > 1 ? v - std::floor(v) : v, 2e-6f) << x << " " << y;
      }
  }
}

// Noise only adds: u and v grow, and come back into the tile only above 1
// (negative coordinates stay); a size of 0 adds nothing.
TEST(MappedTextureTest, UVNoiseOnlyIncreases) {
  for (float size : {0.05f, 0.0f}) {
    SCOPED_TRACE(size);
    MappedRig rig;
    TextureInterface* tex = rig.mapped({{"use_3d_mapping", B(false)}, {"uv_noise_on", I(1)},
                                        {"uv_noise_size", F(size)}, {"uv_noise_amount", F(20)}});
    ASSERT_NE(tex, nullptr);
    rig.begin();
    int moved = 0, wrapped = 0;
    for (int i = 0; i < 40; i++)
      for (int j = 0; j < 40; j++) {
        const float x = -0.5f + i / 26.0f, y = -0.5f + j / 26.0f;
        const AColor c = rig.at(tex, x, y);
        if (c.color.r < x) {
          wrapped++;
          EXPECT_LE(c.color.r, 1) << x;
          EXPECT_GE(c.color.r, 0) << x;
        } else if (c.color.r > x) {
          moved++;
        }
        EXPECT_TRUE(c.color.g >= y || (c.color.g >= 0 && c.color.g <= 1)) << y;
        if (x < 0) {
          EXPECT_GE(c.color.r, x);
        }
      }
    if (size == 0) {
      EXPECT_EQ(moved, 0);
      EXPECT_EQ(wrapped, 0);
    } else {
      EXPECT_GT(moved, 100);
      EXPECT_GT(wrapped, 0);
    }
  }
}

TEST(MappedTextureTest, ThreeDimensionalMapping) {
  BoxObject object;
  struct Case {
    const char* label;
    int hitFlags;
    bool object;
    AColor expected;
  } cases[] = {
      {"a missed ray: its direction", 0, false, AColor(0.6f, 0, -0.8f, 1)},
      {"a hit: the world point", hitFlagSurface, false, AColor(12, 2, 4, 1)},
      {"a hit on an object: the object point", hitFlagSurface, true, AColor(1, 1, 2, 1)},
      {"a volume hit counts", hitFlagOther, true, AColor(1, 1, 2, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MappedRig rig;
    TextureInterface* tex = rig.mapped({{"use_3d_mapping", B(true)}}, false);
    ASSERT_NE(tex, nullptr);
    rig.begin();
    TeskContext& rc = rig.next();
    rc.rayDir = Vector(0.6f, 0, -0.8f);
    rc.hitFlags = c.hitFlags;
    rc.rayresult.hitPoint = TracePoint(12, 2, 4);
    rc.rayresult.shadeInstance = c.object ? &object : nullptr;
    expectColor(tex->getTexColor(rc), c.expected);
    rc.rayresult = TeskHitResult();
    rc.hitFlags = 0;
  }
}

// Without a generator a 2D-mapped texture has no uvw anywhere: the
// nouvw_color, and one warning per frame. A 3D-mapped one needs none and
// says nothing.
TEST(MappedTextureTest, NoGeneratorWarnsOncePerFrameIn2D) {
  for (const bool threeD : {false, true}) {
    SCOPED_TRACE(threeD ? "3D mapping" : "2D mapping");
    MappedRig rig;
    RecordingProgress log;
    rig.renderer.getSequenceData().progress = &log;
    TextureInterface* tex =
        rig.mapped({{"use_3d_mapping", B(threeD)}, {"nouvw_color", AC(0.1f, 0.2f, 0.3f, 1)}}, false);
    ASSERT_NE(tex, nullptr);
    rig.begin();
    if (!threeD) {
      expectColor(rig.at(tex, 0.5f, 0.5f), AColor(0.1f, 0.2f, 0.3f, 1));
      expectColor(rig.at(tex, 0.1f, 0.5f), AColor(0.1f, 0.2f, 0.3f, 1));
    }
    rig.frame();
    int warnings = 0;
    for (const RecordingProgress::Entry& e : log.entries())
      if (e.entry == RecordingProgress::entryLine && e.kind == ProgressCallback::lineWarning) {
        warnings++;
        EXPECT_NE(e.text.find("[CommonMappedTexture] No uvw generator specified."), std::string::npos) << e.text;
      }
    EXPECT_EQ(warnings, threeD ? 0 : 2);
    rig.end();
    rig.renderer.getSequenceData().progress = nullptr;
  }
}

// A colour texture given as the generator is no generator: its texture part
// answers the same identifier but has no uvw operations.
TEST(MappedTextureTest, ColourTextureIsNoGenerator) {
  MappedRig rig;
  TextureRig::Texture& other = rig.TextureRig::make(testMapped(), "TestMappedTexture");
  ASSERT_NE(other.plugin, nullptr);
  TextureInterface* tex = rig.mapped({{"use_3d_mapping", B(false)}, {"uvwgen", P(other.plugin)}}, false);
  ASSERT_NE(tex, nullptr);
  rig.begin();
  expectColor(rig.at(tex, 0.5f, 0.5f), noUVW);
}

// A filtered look-up gets the generator's footprint, through the placement.
TEST(MappedTextureTest, FilteredLookupsAndTheirFootprint) {
  struct Case {
    const char* label;
    int placement;
    bool filterTextures;
    bool differentials;
    AColor expected;
  } cases[] = {
      {"filtered: the footprint", 0, true, true, AColor(0.1f, 0.2f, 0, 0.5f)},
      {"filtered through crop", 1, true, true, AColor(0.05f, 0.1f, 0, 0.5f)},
      {"filtered through place", 2, true, true, AColor(0.2f, 0.4f, 0, 0.5f)},
      {"no differentials: unfiltered", 0, true, false, AColor(0.5f, 0.5f, 0, 1)},
      {"filtering off", 0, false, true, AColor(0.5f, 0.5f, 0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MappedRig rig;
    TextureInterface* tex = rig.mapped({{"use_3d_mapping", B(false)}, {"show_footprint", B(true)},
                                        {"placement_type", I(c.placement)}, {"w", F(0.5)}, {"h", F(0.5)},
                                        {"u", F(0.25)}, {"v", F(0.25)}});
    ASSERT_NE(tex, nullptr);
    rig.begin();
    ShadingOptions options;
    options.filterTextures = c.filterTextures;
    TeskContext& rc = rig.next();
    rc.options = &options;
    rc.currentPoint = rc.referencePoint = TracePoint(0.5, 0.5, 0);
    if (c.differentials) {
      rc.rayresult.dPdx = Vector(0.1f, 0, 0);
      rc.rayresult.dPdy = Vector(0, 0.2f, 0);
    }
    expectColor(tex->getTexColor(rc), c.expected);
    rc.rayresult = TeskHitResult();
    rc.options = nullptr;
  }
}

// The uvw bump comes back along the shading-space direction in which that
// coordinate grows: uvw_transform turns the point by 90 degrees about z
// (u = -y, v = x) and may scale it (the directions stay unit).
TEST(MappedTextureTest, BumpAlongTheDirectionOfEachCoordinate) {
  const Transform turn(Matrix(Vector(0, 1, 0), Vector(-1, 0, 0), Vector(0, 0, 1)), Vector(0, 0, 0));
  const Transform turnAndScale(Matrix(Vector(0, 3, 0), Vector(-3, 0, 0), Vector(0, 0, 0.5f)), Vector(0, 0, 0));
  struct Case {
    const char* label;
    Transform uvwTransform;
    Vector uvwBump, expected;
  } cases[] = {
      {"identity", Transform::identity(), Vector(1, 2, 3), Vector(1, 2, 3)},
      {"turned: u grows along -y", turn, Vector(1, 0, 0), Vector(0, -1, 0)},
      {"turned: v grows along x", turn, Vector(0, 1, 0), Vector(1, 0, 0)},
      {"turned: all three", turn, Vector(1, 2, 3), Vector(2, -1, 3)},
      {"turned and scaled: unit directions", turnAndScale, Vector(1, 2, 3), Vector(2, -1, 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MappedRig rig;
    TextureInterface* tex = rig.mapped({{"use_3d_mapping", B(false)}, {"wrap", B(true)},
                                        {"uvw_bump", V(c.uvwBump.x, c.uvwBump.y, c.uvwBump.z)}});
    ASSERT_NE(tex, nullptr);
    rig.last->set("uvw_transform", XF(c.uvwTransform));
    rig.begin();
    TeskContext& rc = rig.next();
    rc.currentPoint = rc.referencePoint = TracePoint(0.3, 0.4, 0.1);
    expectVector(tex->getTexBump(rc), c.expected, 1e-5f);
  }
}

// The bump by differences of the colour's mean, (u + v + w) / 3: a zero
// step along an axis leaves that difference undivided (0, not NaN).
TEST(MappedTextureTest, BumpByDifferences) {
  struct Case {
    const char* label;
    Vector step, expected;
  } cases[] = {
      {"both steps", Vector(0.1f, 0.2f, 0), Vector(-0.01f / 3, -0.01f / 3, 0)},
      {"no v step", Vector(0.1f, 0, 0), Vector(-0.01f / 3, 0, 0)},
      {"no u step", Vector(0, 0.5f, 0), Vector(0, -0.01f / 3, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MappedRig rig;
    TextureInterface* tex =
        rig.mapped({{"use_3d_mapping", B(false)}, {"bump_step", V(c.step.x, c.step.y, c.step.z)}});
    ASSERT_NE(tex, nullptr);
    rig.begin();
    TeskContext& rc = rig.next();
    rc.currentPoint = rc.referencePoint = TracePoint(0.3, 0.4, 0.1);
    const Vector b = tex->getTexBump(rc);
    EXPECT_TRUE(std::isfinite(b.x) && std::isfinite(b.y) && std::isfinite(b.z));
    expectVector(b, c.expected, 1e-6f);
  }
}

}  // namespace
