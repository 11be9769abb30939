// The standard material's volume: absorbing fog by Beer-Lambert at the
// volume's own operation and through tesk-render (IOR-1 slabs in a white
// sky, the light through fogged glass onto a ground), and translucency's
// scatter cases with chosen sampler values, then a translucent slab lit from
// behind and inside a furnace.
#include "platform/testing/PinholeReference.h"
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"
#include "shading/stdmtl/tests/BoxMeshParams.h"
#include "shading/stdmtl/tests/StdMtlHit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <utility>

using namespace TUtils;
using namespace TUtils::StdMtlTest;

namespace {

// A context whose ray ran from the origin to (0, 0, -length) and hit a
// surface of geometric normal +z from behind (the far side of a medium).
// Its children answer the sampler values `values` in order and record the
// ray they trace; each traced ray sees `traced`.
struct SegmentContext : TeskContext {
  struct Child : TeskContext {
    SegmentContext* owner = nullptr;
    float getDMCParam(int dimension) override { return owner->values[dimension]; }
    Color traceUnitRay(const TraceRay& ray, double, double) override {
      owner->tracedRays.push_back(ray);
      owner->childFlags = rayFlags;
      owner->childPath = pathMultiplier;
      return owner->traced;
    }
  };

  explicit SegmentContext(double length, unsigned flags = 0) {
    rayOrigin = TracePoint(0, 0, 0);
    rayDir = Vector(0, 0, -1);
    rayresult.hitPoint = TracePoint(0, 0, -length);
    rayresult.gnormal = rayresult.normal = Vector(0, 0, 1);
    rayresult.backFace = 1;
    rayresult.distance = length;
    hitFlags = hitFlagSurface;
    rayFlags = flags;
    child.owner = this;
  }
  TeskContext* newSpawnContext(int kind, const Color& filter, unsigned flags, const Vector& normal) override {
    spawned++;
    spawnKind = kind;
    spawnFlags = flags;
    spawnDir = normal;
    child.rayFlags = flags | rayFlagInsideTranslucent;  // as if the core kept the parent's flag
    child.pathMultiplier = pathMultiplier * filter;
    return &child;
  }
  void releaseContext(TeskContext*) override { released++; }

  float values[3] = {0.5f, 0.5f, 0.5f};
  Color traced{1, 1, 1};
  Child child;
  int spawned = 0, released = 0, spawnKind = -1;
  unsigned spawnFlags = 0, childFlags = 0;
  Vector spawnDir;
  Color childPath;
  std::vector<TraceRay> tracedRays;
};

void expectResult(const ShadeResult& r, const Color& color, const Color& transparency, const Color& alpha,
                  const Color& alphaTransparency, double tol = 1e-5) {
  {
    SCOPED_TRACE("colour");
    expectColor(r.color, color, tol);
  }
  {
    SCOPED_TRACE("transparency");
    expectColor(r.transparency, transparency, tol);
  }
  {
    SCOPED_TRACE("alpha");
    expectColor(r.alpha, alpha, tol);
  }
  {
    SCOPED_TRACE("alpha transparency");
    expectColor(r.alphaTransparency, alphaTransparency, tol);
  }
}

TEST(StdMtlVolumeTest, AbsorbingFogIsBeerLambertOverTheBiasedLength) {
  struct Case {
    const char* label;
    std::function<void(LoadedMaterial&)> given;
    double length;
    unsigned flags;
    float expected;  // the transparency
  };
  const Case cases[] = {
      {"fog 0.5, length 2",
       [](LoadedMaterial& m) {
         m.set("fog_color", Color(0.5f));
         m.set("fog_unit_scale_on", 0);
       },
       2, 0, 0.25f},
      {"fog_bias 1 at length 4: exponent 2",
       [](LoadedMaterial& m) {
         m.set("fog_color", Color(0.5f));
         m.set("fog_bias", 1.0f);
         m.set("fog_unit_scale_on", 0);
       },
       4, 0, 0.25f},
      {"fog_bias -1 at length 2: exponent 4",
       [](LoadedMaterial& m) {
         m.set("fog_color", Color(0.5f));
         m.set("fog_bias", -1.0f);
         m.set("fog_unit_scale_on", 0);
       },
       2, 0, 0.0625f},
      {"metres scale 0.02 with unit scale: per centimetre",
       [](LoadedMaterial& m) {
         m.set("fog_color", Color(0.5f));
         m.renderer.getSequenceData().unitsInfo.metersScale = 0.02;
       },
       2, 0, 0.0625f},
      {"fog texture raised to fog_mult",
       [](LoadedMaterial& m) {
         m.setTexture("fog_color_tex", Color(0.5f));
         m.set("fog_mult", 2.0f);
         m.set("fog_unit_scale_on", 0);
       },
       2, 0, 0.0625f},
      {"translucent medium, shadow ray: fog",
       [](LoadedMaterial& m) {
         m.set("fog_color", Color(0.5f));
         m.set("fog_unit_scale_on", 0);
         m.set("translucency", 1);
       },
       2, rayFlagShadow | rayFlagInsideTranslucent, 0.25f},
      {"translucent medium, ray that did not enter as translucent: fog",
       [](LoadedMaterial& m) {
         m.set("fog_color", Color(0.5f));
         m.set("fog_unit_scale_on", 0);
         m.set("translucency", 1);
       },
       2, 0, 0.25f},
      {"refract_ior texture without fog: clear", [](LoadedMaterial& m) { m.setTexture("refract_ior", 1.5f); }, 3, 0,
       1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedMaterial m;
    ASSERT_TRUE(m.ok());
    c.given(m);
    m.frame();
    ASSERT_EQ(m.mtl->volume, &m.mtl->volumePart);
    SegmentContext rc(c.length, c.flags);
    EXPECT_EQ(m.mtl->volume->shadeVolume(rc), 1);
    const float t = c.expected;
    expectResult(rc.volresult, Color(0.0f), Color(t), Color(1 - t), Color(t));
    EXPECT_EQ(rc.spawned, 0);
  }
}

TEST(StdMtlVolumeTest, MaxFogColorAndIndex) {
  LoadedMaterial m;
  ASSERT_TRUE(m.ok());
  m.set("fog_color", Color(0.2f, 0.7f, 0.4f));
  m.set("fog_unit_scale_on", 0);
  m.setTexture("refract_ior", 1.4f);
  m.frame();
  SegmentContext rc(1);
  EXPECT_FLOAT_EQ(m.mtl->volume->getMaxFogColor(rc), 0.7f);
  EXPECT_FLOAT_EQ(m.mtl->volume->getIOR(rc), 1.4f);
}

// Translucency: fog 0.5 per unit (m = 0.5), a segment of length 4; the free
// path is ln(u) / ln(0.5), so u = 0.5 scatters at 1, u = 0.25 at 2.
TEST(StdMtlVolumeTest, TranslucentScatterCases) {
  struct Case {
    const char* label;
    float coeff;      // translucency_scatter_coeff (k)
    float thickness;  // translucency_thickness
    Color fog;
    float values[3];  // u, u1, u2
    int traces;       // 1: scatters; 0: no child ray
    Color transparency;
    float dirZ;  // the scattered direction's z (the segment runs along -z)
  };
  const Case cases[] = {
      {"k = 0 with u1 = 1: forward along the ray", 0, 1e18f, Color(0.5f), {0.5f, 1.0f, 0.3f}, 1, Color(0.0f), -1},
      {"k = 0 with u1 = 0: forward, perpendicular (no 0 / 0)", 0, 1e18f, Color(0.5f), {0.5f, 0.0f, 0.3f}, 1,
       Color(0.0f), 0},
      {"k = 1 with u1 = 1: backward against the ray", 1, 1e18f, Color(0.5f), {0.5f, 1.0f, 0.3f}, 1, Color(0.0f), 1},
      {"k = 1 with u1 = 0: backward, perpendicular", 1, 1e18f, Color(0.5f), {0.5f, 0.0f, 0.3f}, 1, Color(0.0f), 0},
      {"free path past the segment: fog", 0, 1e18f, Color(0.5f), {0.01f, 0.5f, 0.5f}, 0, Color(0.0625f), 0},
      {"thickness below the free path: opaque black", 0, 1.5f, Color(0.5f), {0.25f, 0.5f, 0.5f}, 0, Color(0.0f), 0},
      {"white fog: clear", 0, 1e18f, Color(1.0f), {0.5f, 0.5f, 0.5f}, 0, Color(1.0f), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    LoadedMaterial m;
    ASSERT_TRUE(m.ok());
    m.set("fog_color", c.fog);
    m.set("fog_unit_scale_on", 0);
    m.setTexture("refract_ior", 1.0f);
    m.set("translucency", 1);
    m.set("translucency_scatter_coeff", c.coeff);
    m.set("translucency_thickness", c.thickness);
    m.set("translucency_light_mult", 2.0f);
    m.set("translucency_scatter_dir", 0.0f);  // e = 0: cos(theta) = a
    m.frame();
    SegmentContext rc(4, rayFlagInsideTranslucent | rayFlagRefraction);
    rc.traced = Color(0.3f, 0.6f, 0.9f);
    std::copy(c.values, c.values + 3, rc.values);
    EXPECT_EQ(m.mtl->volume->shadeVolume(rc), 1);
    ASSERT_EQ(int(rc.tracedRays.size()), c.traces);
    EXPECT_EQ(rc.released, rc.spawned);
    const ShadeResult& r = rc.volresult;
    if (c.traces) {
      EXPECT_EQ(rc.spawnKind, int(rayKindCamera));
      EXPECT_EQ(rc.spawnFlags, unsigned(rayFlagSeesEnvironment));
      EXPECT_NEAR(rc.spawnDir.z, -1, 1e-6);
      EXPECT_EQ(rc.childFlags & rayFlagInsideTranslucent, 0u);
      // The medium's colour and its largest component cancel (grey fog):
      // the weight is the light multiplier.
      expectColor(rc.childPath, Color(2.0f));
      const float s = std::log(c.values[0]) / std::log(0.5f);
      const TraceRay& ray = rc.tracedRays[0];
      EXPECT_NEAR(ray.p.z, -s, 1e-6);
      EXPECT_NEAR(ray.dir.length(), 1, 1e-5);
      EXPECT_NEAR(ray.dir.z, c.dirZ, 1e-5);
      expectResult(r, Color(0.6f, 1.2f, 1.8f), Color(0.0f), Color(1.0f), Color(0.0f));
    } else if (c.transparency.r == 0) {
      expectResult(r, Color(0.0f), Color(0.0f), Color(1.0f), Color(0.0f));
    } else {
      const Color t = c.transparency;
      expectResult(r, Color(0.0f), t, Color(1 - t.r), t);
    }
  }
}

// A coloured medium: the scatter weight is c^s x light mult / m^s.
TEST(StdMtlVolumeTest, ScatterWeightOfAColouredMedium) {
  LoadedMaterial m;
  ASSERT_TRUE(m.ok());
  m.set("fog_color", Color(0.5f, 0.25f, 0.125f));
  m.set("fog_unit_scale_on", 0);
  m.setTexture("refract_ior", 1.0f);
  m.set("translucency", 1);
  m.frame();
  SegmentContext rc(4, rayFlagInsideTranslucent);
  rc.values[0] = 0.25f;  // s = 2
  EXPECT_EQ(m.mtl->volume->shadeVolume(rc), 1);
  ASSERT_EQ(rc.tracedRays.size(), 1u);
  expectColor(rc.childPath, Color(1.0f, 0.25f, 0.0625f), 1e-5);
  expectColor(rc.volresult.color, Color(1.0f, 0.25f, 0.0625f), 1e-5);
}

TEST(StdMtlVolumeTest, FogThroughAnIorOneSlabIsBeerLambert) {
  struct Case {
    const char* label;
    float thickness;
    std::string mtl;       // extra material parameters
    std::string settings;  // extra plug-ins
    double perUnit;        // the expected transmission over one unit
    double exponent;       // of the length (the bias)
  };
  const Case cases[] = {
      {"fog 0.5, thickness 2", 2, R"("fog_color": [0.5, 0.5, 0.5], "fog_unit_scale_on": false)", "", 0.5, 1},
      {"fog_bias 1, thickness 4", 4, R"("fog_color": [0.5, 0.5, 0.5], "fog_bias": 1, "fog_unit_scale_on": false)", "",
       0.5, 0.5},
      {"metres scale 0.02, thickness 2", 2, R"("fog_color": [0.5, 0.5, 0.5])",
       R"({"type": "SettingsUnitsInfo", "name": "units", "params": {"meters_scale": 0.02}},)", 0.25, 1},
      {"fog texture 0.5 with fog_mult 2, thickness 2", 2,
       R"("fog_color_tex": "@fogTex", "fog_mult": 2, "fog_unit_scale_on": false)",
       R"({"type": "TestLightTex", "name": "fogTex", "params": {"mode": 0, "color_a": [0.5, 0.5, 0.5]}},)", 0.25, 1},
  };
  const int W = 8, H = 8;
  const float fov = 10;
  const Vector position(0, 0, 10), target(0, 0, 0), up(0, 1, 0);
  const PinholeReference camera(position, target, up, fov * float(pi / 180), W, H);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MtlTempFolder dir;
    Image image;
    std::string errors;
    ASSERT_TRUE(renderSceneText(dir, R"({"render": {"width": 8, "height": 8, "samples": 1, "jitter": false,
        "camera": {"position": [0, 0, 10], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 10}},
      "plugins": [)" + c.settings + R"(
        {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [1, 1, 1], "gi_color": [1, 1, 1]}},
        {"type": "BRDFTeskMtl", "name": "fogged", "params": {"diffuse": [0, 0, 0], "reflect": [0, 0, 0],
          "refract": [1, 1, 1], "refract_ior": 1, )" + c.mtl + R"(}},
        {"type": "GeomStaticMesh", "name": "slabMesh", "params": )" +
                                    boxParams(-20, 20, -20, 20, -c.thickness / 2, c.thickness / 2) + R"(},
        {"type": "Node", "name": "slab", "params": {"geometry": "@slabMesh", "material": "@fogged"}}]})",
                               image, errors))
        << errors;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        const Vector d = camera.direction(x, y);
        const double length = c.thickness / std::fabs(d.z);
        const double expected = std::pow(c.perUnit, std::pow(length, c.exponent));
        for (int ch = 0; ch < 3; ch++)
          ASSERT_NEAR(image.pixel(x, y)[ch], expected, 0.005 * expected) << "pixel " << x << "," << y;
      }
  }
}

// The length of the segment a -> b inside the box lo <= p <= hi.
double lengthInBox(const Vector& a, const Vector& b, const Vector& lo, const Vector& hi) {
  double t0 = 0, t1 = 1;
  for (int k = 0; k < 3; k++) {
    const double d = double(b[k]) - a[k];
    if (std::fabs(d) < 1e-12) {
      if (a[k] < lo[k] || a[k] > hi[k]) return 0;
      continue;
    }
    const double u = (lo[k] - a[k]) / d, v = (hi[k] - a[k]) / d;
    t0 = std::max(t0, std::min(u, v));
    t1 = std::min(t1, std::max(u, v));
  }
  return t1 > t0 ? (t1 - t0) * double((b - a).length()) : 0;
}

// Fogged glass of index 1 between a point light and a diffuse ground, seen
// from below the glass at a low angle, in a black sky: light that reaches
// the ground through the glass's fog is dimmed by Beer-Lambert over the
// length it travelled inside, per channel; the render's ground, divided by
// the same ground without the glass, shows it. Without
// refract_affect_shadows the glass shadows as any opaque object. Boxes of
// glass around the ground (and the lamp) dim the camera's view of the ground
// too.
TEST(StdMtlVolumeTest, FogInsideGlassDimsTheLightThroughItByBeerLambert) {
  struct Case {
    const char* label;
    Vector lo, hi;  // the glass box
    Color fog;
    bool affectShadows;
  };
  // A layer of glass over the whole view.
  const auto layer = [](float z0, float z1) { return std::pair(Vector(-30, -30, z0), Vector(30, 30, z1)); };
  const auto [above, aboveHi] = layer(4, 6);
  const auto [around, aroundHi] = layer(-1, 1);
  const Case cases[] = {
      {"fog 0.5, the light through 2 units", above, aboveHi, Color(0.5f), true},
      {"coloured fog: each channel its own", above, aboveHi, Color(0.5f, 0.7f, 0.9f), true},
      {"without refract_affect_shadows: the shadow as before", above, aboveHi, Color(0.5f), false},
      {"white fog: no volume to dim", above, aboveHi, Color(1.0f), true},
      {"the ground inside the fog: camera and shadow rays both dimmed", around, aroundHi, Color(0.8f, 0.9f, 0.6f),
       true},
      {"the lamp inside the fog too: the shadow ray's last segment ends at it", Vector(-5, -30, -1),
       Vector(30, 30, 12), Color(0.9f, 0.95f, 0.85f), true},
  };
  const int W = 8, H = 8;
  const Vector position(-8, 0, 2), target(0, 0, 0), up(0, 0, 1), lamp(0, 0, 10);
  const PinholeReference camera(position, target, up, 10 * float(pi / 180), W, H);
  const auto scene = [&](const std::string& glass) {
    return R"({"render": {"width": 8, "height": 8, "samples": 1, "jitter": false,
        "camera": {"position": [-8, 0, 2], "target": [0, 0, 0], "up": [0, 0, 1], "fov": 10}},
      "plugins": [
        {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0], "gi_color": [0, 0, 0]}},
        {"type": "LightOmni", "name": "lamp", "params": {"intensity": 10,
          "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 0, 10]}}},
        {"type": "BRDFTeskMtl", "name": "floor", "params": {"diffuse": [0.5, 0.5, 0.5]}},
        {"type": "GeomStaticMesh", "name": "groundMesh", "params": {"vertices": [[-40, -40, 0], [40, -40, 0],
          [40, 40, 0], [-40, 40, 0]], "faces": [0, 1, 2, 0, 2, 3]}},
        {"type": "Node", "name": "ground", "params": {"geometry": "@groundMesh", "material": "@floor"}})" +
           glass + "]}";
  };
  MtlTempFolder dir;
  Image open;
  std::string errors;
  ASSERT_TRUE(renderSceneText(dir, scene(""), open, errors)) << errors;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::ostringstream glass;
    glass << R"(,
        {"type": "BRDFTeskMtl", "name": "fogged", "params": {"diffuse": [0, 0, 0], "reflect": [0, 0, 0],
          "refract": [1, 1, 1], "refract_ior": 1, "fog_unit_scale_on": false, "fog_color": [)"
          << c.fog.r << ", " << c.fog.g << ", " << c.fog.b
          << "], \"refract_affect_shadows\": " << (c.affectShadows ? "true" : "false") << R"(}},
        {"type": "GeomStaticMesh", "name": "glassMesh", "params": )"
          << boxParams(c.lo.x, c.hi.x, c.lo.y, c.hi.y, c.lo.z, c.hi.z) << R"(},
        {"type": "Node", "name": "glass", "params": {"geometry": "@glassMesh", "material": "@fogged"}})";
    Image image;
    ASSERT_TRUE(renderSceneText(dir, scene(glass.str()), image, errors)) << errors;
    int wrong = 0;
    std::string first;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        // The ground point the pixel sees, the camera ray's and the shadow
        // ray's lengths inside the glass.
        const Vector d = camera.direction(x, y);
        ASSERT_LT(d.z, 0);
        const Vector p = position + d * (-position.z / d.z);
        const double camLength = lengthInBox(position, p, c.lo, c.hi);
        const double shadowLength = lengthInBox(p, lamp, c.lo, c.hi);
        const float fog[3] = {c.fog.r, c.fog.g, c.fog.b};
        for (int ch = 0; ch < 3; ch++) {
          const double lit = open.pixel(x, y)[ch];
          ASSERT_GT(lit, 0.01) << "pixel " << x << "," << y;
          const double expected =
              std::pow(fog[ch], camLength) * (c.affectShadows ? std::pow(fog[ch], shadowLength) : 0.0);
          const double ratio = image.pixel(x, y)[ch] / lit;
          if (std::fabs(ratio - expected) <= std::max(0.01 * expected, 1e-4)) continue;
          if (!wrong++)
            first = "pixel " + std::to_string(x) + "," + std::to_string(y) + " channel " + std::to_string(ch) +
                    ": " + std::to_string(ratio) + " of the open ground, expected " + std::to_string(expected);
        }
      }
    EXPECT_EQ(wrong, 0) << "first " << first;
  }
}

}  // namespace

namespace {

// A translucent medium (the hybrid mode 2): rays that enter scatter inside,
// and what they meet from inside refracts them out again.
std::string translucentParams(int translucency) {
  return R"("diffuse": [0, 0, 0], "reflect": [0, 0, 0], "refract": [1, 1, 1], "refract_ior": 1,
    "fog_color": [0.5, 0.5, 0.5], "fog_unit_scale_on": false, "translucency_scatter_coeff": 0.5,
    "translucency_scatter_dir": 0.3, "refract_affect_shadows": true, "translucency": )" +
         std::to_string(translucency);
}

// The mean red of the 4 x 4 centre pixels of the slab of thickness 1 at
// z = 0, of the wax of `waxParams`, seen from z = 10 under a black sky with
// the light plug-ins `lighting` behind it.
double slabCentre(const std::string& lighting, const std::string& waxParams, int samples) {
  MtlTempFolder dir;
  Image image;
  std::string errors;
  EXPECT_TRUE(renderSceneText(dir, R"({"render": {"width": 8, "height": 8, "samples": )" + std::to_string(samples) + R"(,
        "camera": {"position": [0, 0, 10], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 5}},
      "plugins": [
        {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0], "gi_color": [0, 0, 0]}},
        )" + lighting + R"(
        {"type": "BRDFTeskMtl", "name": "wax", "params": {)" + waxParams + R"(}},
        {"type": "GeomStaticMesh", "name": "slabMesh", "params": )" + boxParams(-20, 20, -20, 20, -0.5f, 0.5f) + R"(},
        {"type": "Node", "name": "slab", "params": {"geometry": "@slabMesh", "material": "@wax"}}]})",
                              image, errors))
      << errors;
  EXPECT_EQ(errors, "");
  if (image.width != 8) return -1;
  double centre = 0;
  for (int y = 2; y < 6; y++)
    for (int x = 2; x < 6; x++) centre += image.pixel(x, y)[0] / 16;
  return centre;
}

// A slab of thickness 1 in front of a glowing wall, under a black sky: fog
// alone passes 0.5 of the wall's light straight through; scattered light
// comes through too, spread, and never more than the wall gives.
TEST(StdMtlVolumeTest, TranslucentSlabLitFromBehindLetsLightThrough) {
  const std::string wall =
      R"({"type": "BRDFTeskMtl", "name": "glow", "params": {"diffuse": [0, 0, 0], "self_illumination": [1, 1, 1]}},
        {"type": "GeomStaticMesh", "name": "wallMesh", "params": )" + boxParams(-50, 50, -50, 50, -3, -2) + R"(},
        {"type": "Node", "name": "wall", "params": {"geometry": "@wallMesh", "material": "@glow"}},)";
  double centre[2] = {0, 0};
  for (int translucent = 0; translucent < 2; translucent++) {
    SCOPED_TRACE(translucent ? "translucent" : "fog only");
    centre[translucent] = slabCentre(wall, translucentParams(translucent ? 2 : 0), 256);
  }
  EXPECT_NEAR(centre[0], 0.5, 0.0025);
  EXPECT_GT(centre[1], 0.05);
  EXPECT_LT(centre[1], 1.0);
  std::printf("  slab before a glowing wall: fog only %.4f, translucent %.4f\n", centre[0], centre[1]);
}

// The same slab, its refraction glossy, lit from behind by a point light in
// a black sky: a point light reaches the surface a ray leaves the slab
// through only as light on that surface's outside, which its diffuse share
// of the translucency takes (mode 1: all of it; mode 2: 1 - the refraction
// glossiness, for the rays that scattered). Without translucency the glossy
// refraction sees only the black sky.
TEST(StdMtlVolumeTest, TranslucentSlabLitFromBehindByAPointLight) {
  struct Mode {
    const char* label;
    int translucency;
    double centre;
  } modes[] = {{"mode 2", 2, 0}, {"mode 1", 1, 0}, {"no translucency", 0, 0}};
  const std::string lamp =
      R"({"type": "LightOmni", "name": "lamp", "params": {"intensity": 10, "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 0, -3]}}},)";
  for (Mode& m : modes) {
    SCOPED_TRACE(m.label);
    m.centre = slabCentre(lamp, translucentParams(m.translucency) + R"(, "refract_glossiness": 0.6)", 16);
  }
  EXPECT_GT(modes[0].centre, 0.02) << "mode 2";
  EXPECT_GT(modes[1].centre, 0.02) << "mode 1";
  EXPECT_LT(modes[2].centre, 1e-6) << "no translucency";
  std::printf("  slab lit from behind by a point light: mode 2 %.4f, mode 1 %.4f\n", modes[0].centre, modes[1].centre);
}

// A camera ray that enters fog through an open sheet and meets nothing
// after it travels on inside the fog without end: a fog that absorbs hides
// the sky, a clear one shows it.
TEST(StdMtlVolumeTest, ARayInFogThatMeetsNothingIsDimmedByTheFog) {
  struct Case {
    const char* label;
    const char* fog;
    double expected;
  } cases[] = {{"absorbing fog", "[0.5, 0.5, 0.5]", 0}, {"clear fog", "[1, 1, 1]", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MtlTempFolder dir;
    Image image;
    std::string errors;
    ASSERT_TRUE(renderSceneText(dir, std::string(R"({"render": {"width": 4, "height": 4, "samples": 4,
        "camera": {"position": [0, 0, 5], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 10}},
      "plugins": [
        {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [1, 1, 1], "gi_color": [1, 1, 1]}},
        {"type": "BRDFTeskMtl", "name": "fog", "params": {"diffuse": [0, 0, 0], "refract": [1, 1, 1],
          "refract_ior": 1, "fog_unit_scale_on": false, "fog_color": )") + c.fog + R"(}},
        {"type": "GeomStaticMesh", "name": "sheetMesh", "params": {"vertices": [[-5, -5, 0], [5, -5, 0], [5, 5, 0],
          [-5, 5, 0]], "faces": [0, 1, 2, 0, 2, 3]}},
        {"type": "Node", "name": "sheet", "params": {"geometry": "@sheetMesh", "material": "@fog"}}]})",
                                image, errors))
        << errors;
    EXPECT_EQ(errors, "");
    for (int k = 0; k < 3; k++) EXPECT_NEAR(image.pixel(2, 2)[k], c.expected, 1e-4) << "channel " << k;
  }
}

TEST(StdMtlVolumeTest, TranslucentBallNeverExceedsTheFurnace) {
  const FurnaceScene s =
      closeSphereFurnace("BRDFTeskMtl", "{" + translucentParams(2) + R"(, "translucency_light_mult": 1})", 64);
  MtlTempFolder dir;
  Image image, depth;
  std::string errors;
  ASSERT_TRUE(renderFurnace(dir, "furnace", s, image, depth, errors)) << errors;
  const Mean m = objectMean(image, depth);
  ASSERT_GT(m.pixels, 100);
  for (int k = 0; k < 3; k++) {
    EXPECT_LE(m.rgb[k], 1.01) << "channel " << k;
    EXPECT_GT(m.rgb[k], 0.1) << "channel " << k;
  }
  std::printf("  translucent ball in a white furnace: %.4f %.4f %.4f over %d pixels\n", m.rgb[0], m.rgb[1], m.rgb[2],
              m.pixels);
}

}  // namespace
