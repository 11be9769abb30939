// White furnaces through tesk-render: an object with the test material inside
// a uniform environment of radiance 1. A convex object never sees itself, so
// every BSDF that reflects or lets through all it receives shows exactly the
// environment; a BSDF may lose energy (glossy lobes cut below the surface)
// but never gain it. Oren-Nayar loses energy by design: a plane seen at a
// known angle shows the model's directional albedo.
#include "platform/testing/PinholeReference.h"
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ostream>

using namespace TUtils;

namespace {

constexpr double pi = 3.14159265358979323846;

// The measured mean goes into the test log, so that runs show how close they are.
void record(const Mean& m, double expected = -1) {
  char text[160];
  std::snprintf(text, sizeof text, "%.4f %.4f %.4f over %d pixels (expected %.4f)", m.rgb[0], m.rgb[1], m.rgb[2],
                m.pixels, expected);
  testing::Test::RecordProperty("mean", text);
  std::printf("  mean %s\n", text);
}

enum class Shape { sphere, plane };

// A unit sphere, or a plane through the origin facing the camera and filling its view.
FurnaceScene furnaceScene(const std::string& mtlParams, int samples, Shape shape = Shape::sphere) {
  FurnaceScene s;
  s.mtlParams = mtlParams;
  const char* plane = R"({"vertices": [[-20, -20, 0], [20, -20, 0], [20, 20, 0], [-20, 20, 0]],
                          "faces": [0, 1, 2, 0, 2, 3]})";
  s.meshParams = shape == Shape::sphere ? facetedSphereParams(16, 32) : plane;
  s.samples = samples;
  s.position[2] = 3.2f;
  s.fov = 40;
  return s;
}

enum class Expect { near, atMost };

struct FurnaceCase {
  const char* name;
  const char* mtlParams;
  Expect expect;
  float rgb[3];      // near: the expected mean; atMost: the most it may show
  double tolerance;  // near: relative; atMost: the noise margin above rgb
  double floor;      // atMost: the least it must show (a lobe that reflects nothing fails)
  int samples;
  Shape shape = Shape::sphere;
};

// Albedo-1 BSDFs show the environment within 1%; coloured ones their colour.
// Without the power heuristic the mean of 292 pixels at 128 samples still
// scatters by about 0.7% from seed to seed, so that case takes 512 samples
// (about 0.35%) to keep the 1% bound three deviations away.
const FurnaceCase furnaceCases[] = {
    {"Diffuse", R"({"bsdf": "diffuse"})", Expect::near, {1, 1, 1}, 0.01, 0, 64},
    {"DiffuseWithoutPowerHeuristic", R"({"bsdf": "diffuse", "power_heuristic": false})", Expect::near, {1, 1, 1},
     0.01, 0, 512},
    {"DiffuseColoured", R"({"bsdf": "diffuse", "color": [0.2, 0.5, 0.8]})", Expect::near, {0.2f, 0.5f, 0.8f}, 0.01,
     0, 64},
    {"OrenNayarSigma0", R"({"bsdf": "orennayar", "roughness": 0})", Expect::near, {1, 1, 1}, 0.01, 0, 64},
    {"Mirror", R"({"bsdf": "mirror"})", Expect::near, {1, 1, 1}, 0.001, 0, 4},
    {"MirrorColoured", R"({"bsdf": "mirror", "color": [0.9, 0.5, 0.1]})", Expect::near, {0.9f, 0.5f, 0.1f}, 0.001, 0,
     4},
    {"Light", R"({"bsdf": "light", "color": [0.3, 0.6, 0.9]})", Expect::near, {0.3f, 0.6f, 0.9f}, 0.001, 0, 4},
    {"ClearGlassIor1", R"({"bsdf": "glass", "glossiness": 1, "ior": 1})", Expect::near, {1, 1, 1}, 0.01, 0, 4},
    {"ClearGlassIor1_5", R"({"bsdf": "glass", "glossiness": 1, "ior": 1.5})", Expect::near, {1, 1, 1}, 0.01, 0, 4},
    {"DispersiveGlass", R"({"bsdf": "glass", "glossiness": 1, "dispersion": true, "abbe": 30, "subdivs": 3})",
     Expect::near, {1, 1, 1}, 0.03, 0, 16},
    // A transparent plane shows what it reflects plus the environment through it.
    {"TransparentDiffusePlane", R"({"bsdf": "diffuse", "transparency": [0.5, 0.5, 0.5]})", Expect::near, {1, 1, 1},
     0.01, 0, 64, Shape::plane},
    {"TransparentBlackPlane", R"({"bsdf": "diffuse", "color": [0, 0, 0], "transparency": [0.25, 0.5, 0.75]})",
     Expect::near, {0.25f, 0.5f, 0.75f}, 0.001, 0, 4, Shape::plane},
    {"TransparentMirrorPlane", R"({"bsdf": "mirror", "transparency": [0.3, 0.3, 0.3]})", Expect::near, {1, 1, 1},
     0.001, 0, 4, Shape::plane},
    {"GlossyGlass", R"({"bsdf": "glass", "glossiness": 0.7, "subdivs": 2})", Expect::atMost, {1, 1, 1}, 0.02, 0.8,
     16},
    {"Phong0_3", R"({"bsdf": "phong", "glossiness": 0.3, "subdivs": 2})", Expect::atMost, {1, 1, 1}, 0.02, 0.3, 16},
    {"Phong0_6", R"({"bsdf": "phong", "glossiness": 0.6, "subdivs": 2})", Expect::atMost, {1, 1, 1}, 0.02, 0.5, 16},
    {"Phong0_9", R"({"bsdf": "phong", "glossiness": 0.9, "subdivs": 2})", Expect::atMost, {1, 1, 1}, 0.02, 0.7, 16},
    {"PhongMirror", R"({"bsdf": "phong", "glossiness": 1})", Expect::near, {1, 1, 1}, 0.001, 0, 4},
    {"Blinn0_3", R"({"bsdf": "blinn", "glossiness": 0.3, "subdivs": 2})", Expect::atMost, {1, 1, 1}, 0.02, 0.3, 16},
    {"Blinn0_6", R"({"bsdf": "blinn", "glossiness": 0.6, "subdivs": 2})", Expect::atMost, {1, 1, 1}, 0.02, 0.5, 16},
    {"Blinn0_9", R"({"bsdf": "blinn", "glossiness": 0.9, "subdivs": 2})", Expect::atMost, {1, 1, 1}, 0.02, 0.7, 16},
    {"BlinnAnisotropic", R"({"bsdf": "blinn", "glossiness": 0.7, "anisotropy": 0.6, "subdivs": 2})", Expect::atMost,
     {1, 1, 1}, 0.02, 0.5, 16},
    {"Ward0_3", R"({"bsdf": "ward", "glossiness": 0.3, "subdivs": 2})", Expect::atMost, {1, 1, 1}, 0.02, 0.3, 16},
    {"Ward0_6", R"({"bsdf": "ward", "glossiness": 0.6, "subdivs": 2})", Expect::atMost, {1, 1, 1}, 0.02, 0.5, 16},
    {"Ward0_9", R"({"bsdf": "ward", "glossiness": 0.9, "subdivs": 2})", Expect::atMost, {1, 1, 1}, 0.02, 0.7, 16},
    {"WardAnisotropic", R"({"bsdf": "ward", "glossiness": 0.7, "anisotropy": -0.6, "anisotropy_rotation": 0.5,
       "subdivs": 2})", Expect::atMost, {1, 1, 1}, 0.02, 0.5, 16},
};

// Test names in logs and CTest: the case's name, not its bytes.
void PrintTo(const FurnaceCase& c, std::ostream* os) { *os << c.name; }

class WhiteFurnaceTest : public testing::TestWithParam<FurnaceCase> {};

TEST_P(WhiteFurnaceTest, ObjectShowsNoMoreThanTheEnvironment) {
  const FurnaceCase& c = GetParam();
  MtlTempFolder dir;
  Image image, depth;
  std::string errors;
  const FurnaceScene scene = furnaceScene(c.mtlParams, c.samples, c.shape);
  ASSERT_TRUE(renderFurnace(dir, "furnace", scene, image, depth, errors)) << errors;
  EXPECT_EQ(errors, "");
  const Mean m = objectMean(image, depth);
  record(m);
  ASSERT_GT(m.pixels, image.width * image.height / 4);
  for (int ch = 0; ch < 3; ch++) {
    if (c.expect == Expect::near)
      EXPECT_NEAR(m.rgb[ch], c.rgb[ch], c.tolerance * c.rgb[ch]) << "channel " << ch;
    else {
      EXPECT_LE(m.rgb[ch], c.rgb[ch] + c.tolerance) << "channel " << ch;
      EXPECT_GE(m.rgb[ch], c.floor) << "channel " << ch;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Bsdfs, WhiteFurnaceTest, testing::ValuesIn(furnaceCases),
                         [](const testing::TestParamInfo<FurnaceCase>& info) { return info.param.name; });

// The directional albedo of the Oren-Nayar model the diffuse BSDF evaluates,
// for a view at angle thetaR to the normal: the hemisphere integral of
// cos(theta_i)/pi (A + B max(0, cos dphi) sin(alpha) tan(beta)); the azimuth
// integral of max(0, cos dphi) is 2.
double orenNayarAlbedo(double sigma, double thetaR) {
  const double s = sigma * sigma;
  const double A = 1 - 0.5 * s / (s + 0.33), B = 0.45 * s / (s + 0.09);
  const int n = 4000;
  double sum = 0;
  for (int i = 0; i < n; i++) {
    const double ti = (i + 0.5) * (pi / 2) / n;
    const double a = std::max(ti, thetaR), b = std::min(ti, thetaR);
    sum += std::cos(ti) * std::sin(ti) * std::sin(a) * std::tan(b);
  }
  return A + 2 * B / pi * sum * (pi / 2) / n;
}

struct OrenNayarCase {
  float sigma;
  float tiltDegrees;  // of the plane's normal away from the camera
};

void PrintTo(const OrenNayarCase& c, std::ostream* os) { *os << "sigma " << c.sigma << ", tilt " << c.tiltDegrees; }

class OrenNayarFurnaceTest : public testing::TestWithParam<OrenNayarCase> {};

// A plane that fills the view, lit only through light samples (no power
// heuristic: the BSDF's own cosine-sampled rays are Lambertian), shows the
// mean of the model's albedo over the view angles of its pixels.
TEST_P(OrenNayarFurnaceTest, PlaneShowsTheModelsDirectionalAlbedo) {
  const OrenNayarCase& c = GetParam();
  const double t = c.tiltDegrees * pi / 180;
  const float ct = float(std::cos(t)), st = float(std::sin(t));
  const Vector e1(1, 0, 0), e2(0, ct, -st), n(0, st, ct);
  std::string v;
  const Vector corners[4] = {-e1 - e2, e1 - e2, e1 + e2, -e1 + e2};
  for (const Vector& p : corners)
    v += (v.empty() ? "" : ", ") + std::string("[") + std::to_string(p.x * 20) + ", " + std::to_string(p.y * 20) +
         ", " + std::to_string(p.z * 20) + "]";
  FurnaceScene s;
  s.meshParams = "{\"vertices\": [" + v + "], \"faces\": [0, 1, 2, 0, 2, 3]}";
  s.mtlParams = R"({"bsdf": "orennayar", "power_heuristic": false, "roughness": )" + std::to_string(c.sigma) + "}";
  s.width = s.height = 32;
  s.samples = 192;
  s.fov = 10;
  MtlTempFolder dir;
  Image image, depth;
  std::string errors;
  ASSERT_TRUE(renderFurnace(dir, "plane", s, image, depth, errors)) << errors;
  const Mean m = objectMean(image, depth);
  ASSERT_EQ(m.pixels, (s.width - 2) * (s.height - 2));

  const PinholeReference camera(Vector(s.position[0], s.position[1], s.position[2]), Vector(0, 0, 0), Vector(0, 1, 0),
                             float(s.fov * pi / 180), s.width, s.height);
  double expected = 0;
  for (int y = 1; y < s.height - 1; y++)
    for (int x = 1; x < s.width - 1; x++)
      expected += orenNayarAlbedo(c.sigma, std::acos(std::clamp(double(-dotf(camera.direction(x, y), n)), -1.0, 1.0)));
  expected /= m.pixels;
  record(m, expected);
  EXPECT_LE(expected, 1.0 + 1e-9);
  for (int ch = 0; ch < 3; ch++) EXPECT_NEAR(m.rgb[ch], expected, 0.01 * expected) << "channel " << ch;
}

INSTANTIATE_TEST_SUITE_P(Roughness, OrenNayarFurnaceTest,
                         testing::Values(OrenNayarCase{0, 0}, OrenNayarCase{0.3f, 0}, OrenNayarCase{0.6f, 0},
                                         OrenNayarCase{1, 0}, OrenNayarCase{0.3f, 60}, OrenNayarCase{0.6f, 60},
                                         OrenNayarCase{1, 60}),
                         [](const testing::TestParamInfo<OrenNayarCase>& info) {
                           return "Sigma" + std::to_string(int(info.param.sigma * 10)) + "Tilt" +
                                  std::to_string(int(info.param.tiltDegrees));
                         });

// A material whose bsdf names no class renders (it shades nothing) and says
// so once, naming the material.
TEST(TestBSDFMtlTest, UnknownBsdfIsReportedWithTheMaterialsName) {
  MtlTempFolder dir;
  const std::string scene = writeFurnaceScene(dir, "bad.json", furnaceScene(R"({"bsdf": "velvet"})", 1));
  const ProgramRun r =
      runProgram("tesk-render", "-q -plugindir " + pluginDirs() + " -o " + dir.file("bad.exr") + " " + scene);
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  EXPECT_NE(r.errors.find("[TestBSDFMtl] mtl: unknown bsdf \"velvet\""), std::string::npos) << r.errors;
}

}  // namespace

// Not a furnace: a far light seen through a tilted slab of glass with
// parallel faces. Refraction in and out again leaves every ray's direction as
// it was (the slab only shifts it sideways by a fraction of its thickness),
// so the light shows where it shows without the slab, just as bright. A ray
// refracted the wrong way on its way out misses the light.
std::string slabScene(const MtlTempFolder& dir, const std::string& name, float ior) {
  // A 4 x 4 x 0.2 box turned 45 degrees about y, faces wound outwards.
  const float c = std::cos(float(pi / 4)), s = std::sin(float(pi / 4));
  Vector p[8];
  for (int i = 0; i < 8; i++) {
    const Vector q((i & 1) ? 2.0f : -2.0f, (i & 2) ? 2.0f : -2.0f, (i & 4) ? 0.1f : -0.1f);
    p[i] = Vector(q.x * c + q.z * s, q.y, -q.x * s + q.z * c);
  }
  const int quads[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
  std::string v, f;
  for (const Vector& x : p)
    v += (v.empty() ? "" : ", ") + std::string("[") + std::to_string(x.x) + ", " + std::to_string(x.y) + ", " +
         std::to_string(x.z) + "]";
  for (const auto& q : quads)
    for (int t = 0; t < 2; t++) {
      int a = q[0], b = q[1 + t], d = q[2 + t];
      const Vector centre = (p[a] + p[b] + p[d]) * (1.0f / 3);
      if (dotf(crossf(p[b] - p[a], p[d] - p[a]), centre) < 0) std::swap(b, d);
      f += (f.empty() ? "" : ", ") + std::to_string(a) + ", " + std::to_string(b) + ", " + std::to_string(d);
    }
  const std::string slab =
      ior > 0 ? R"(,
      {"type": "TestBSDFMtl", "name": "glass", "params": {"bsdf": "glass", "glossiness": 1, "ior": )" +
                    std::to_string(ior) + R"(}},
      {"type": "GeomStaticMesh", "name": "slabMesh", "params": {"vertices": [)" + v + "], \"faces\": [" + f + R"(]}},
      {"type": "Node", "name": "slab", "params": {"geometry": "@slabMesh", "material": "@glass"}})"
              : "";
  return dir.write(name, R"({"render": {"width": 32, "height": 32, "samples": 4, "seed": 5,
      "camera": {"position": [0, 0, 5], "target": [0, 0, 0], "up": [0, 1, 0], "fov": 20}},
    "plugins": [
      {"type": "SettingsEnvironment", "name": "dark", "params": {"bg_color": [0, 0, 0], "gi_color": [0, 0, 0]}},
      {"type": "TestBSDFMtl", "name": "lampMtl", "params": {"bsdf": "light", "color": [1, 1, 1]}},
      {"type": "GeomStaticMesh", "name": "lampMesh", "params": )" + facetedSphereParams(8, 16) + R"(},
      {"type": "Node", "name": "lamp", "params": {"geometry": "@lampMesh", "material": "@lampMtl",
       "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 0, -20]}}})" + slab + "]}");
}

struct Spot {
  double total = 0, x = 0, y = 0;  // summed brightness and its centroid
};

Spot spotOf(const Image& image) {
  Spot s;
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++) {
      const float* p = image.pixel(x, y);
      const double l = (p[0] + p[1] + p[2]) / 3;
      s.total += l;
      s.x += l * x;
      s.y += l * y;
    }
  if (s.total > 0) {
    s.x /= s.total;
    s.y /= s.total;
  }
  return s;
}

TEST(GlassSlabTest, ParallelFacesKeepTheDirectionOfTheLightThrough) {
  MtlTempFolder dir;
  Spot spots[3];
  const float iors[3] = {0, 1.0f, 1.5f};  // no slab, a slab that bends nothing, glass
  for (int i = 0; i < 3; i++) {
    const std::string name = "slab" + std::to_string(i);
    const std::string scene = slabScene(dir, name + ".json", iors[i]);
    const ProgramRun r = runProgram("tesk-render", "-q -plugindir " + pluginDirs() + " -o " + dir.file(name + ".exr") +
                                                       " " + scene);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    Image image;
    std::string e;
    ASSERT_TRUE(readEXR(dir.file(name + ".exr"), image, e)) << e;
    spots[i] = spotOf(image);
  }
  ASSERT_GT(spots[0].total, 10);
  for (int i = 1; i < 3; i++) {
    EXPECT_NEAR(spots[i].total, spots[0].total, 0.05 * spots[0].total) << "ior " << iors[i];
    EXPECT_NEAR(spots[i].x, spots[0].x, 1.0) << "ior " << iors[i];
    EXPECT_NEAR(spots[i].y, spots[0].y, 1.0) << "ior " << iors[i];
  }
}

// Values outside a parameter's range are brought into it, each with a
// message naming the material; the render goes on and shows no NaN.
TEST(TestBSDFMtlTest, OutOfRangeValuesAreReportedAndBroughtIntoRange) {
  MtlTempFolder dir;
  const std::string scene = writeFurnaceScene(
      dir, "range.json",
      furnaceScene(R"({"bsdf": "glass", "ior": 0, "glossiness": 1.5, "anisotropy": 1, "subdivs": -2})", 2));
  const ProgramRun r = runProgram("tesk-render", "-q -plugindir " + pluginDirs() + " -o " + dir.file("range.exr") +
                                                     " " + scene);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  for (const char* text : {"[TestBSDFMtl] mtl: ior 0 is outside 0.01..100; 0.01 is used",
                           "[TestBSDFMtl] mtl: glossiness 1.5 is outside 0..1; 1 is used",
                           "[TestBSDFMtl] mtl: anisotropy 1 is outside -0.99..0.99; 0.99 is used",
                           "[TestBSDFMtl] mtl: subdivs -2 is outside 0..1024; 0 is used"})
    EXPECT_NE(r.errors.find(text), std::string::npos) << text << "\n" << r.errors;
  Image image;
  std::string e;
  ASSERT_TRUE(readEXR(dir.file("range.exr"), image, e)) << e;
  for (float v : image.rgba) ASSERT_TRUE(std::isfinite(v));
}
