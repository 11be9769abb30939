// The IES lights of the loaded library at shading points below them: the
// brightness against the file's candela values, power, colour, filter and
// units; LightIESMax against LightIES; unreadable files; shadow points on the
// luminous shape; the beam cone; the real-time record.
#include "lights/ies/tests/IESLightTestSupport.h"
#include "platform/core/TeskPhotonContext.h"
#include "platform/testing/TestData.h"
#include "shading/brdflib/tests/ChiSquare.h"

#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>

namespace TUtils {
namespace {

constexpr double pi = std::numbers::pi;

// 3.ies: its first candela value (the nadir) times its candela multiplier.
constexpr double nadirCandela3 = 4895.584 * 1.0043784;
// The flux that the power case divides by.
constexpr double lumens3 = 13359.57;  // measured independently

// A small type C file of 1000 lm (one lamp) with 500 cd straight down.
std::string thousandLumenFile(const TempFolder& dir, const std::string& name = "thousand.ies") {
  // The numbers describe one lamp of 1000 lm with a multiplier of 1, three vertical angles and a
  // single horizontal one, so the light is the same all round its axis. The luminous size is zero,
  // which leaves the shape to the parameters a test sets.
  return dir.write(name,
                   "IESNA:LM-63-2002\nTILT=NONE\n1 1000 1 3 1 1 2 0 0 0\n1 1 50\n0 90 180\n0\n500 300 100\n");
}

// The profile's intensity is the candela value over pi. At distance 2 straight down the cosine is
// 1, so 500 cd gives 500 / pi / 4 = 39.79.
TEST(LightIES, BrightnessFollowsTheProfile) {
  TESK_REQUIRE_TEST_DATA();
  TempFolder dir;
  const std::string thousand = thousandLumenFile(dir);
  struct Case {
    const char* label;
    std::string file;
    std::function<void(IESTestLight&)> set;
    double metersScale;
    Color expected;  // at the point 2 below the light, straight down
    double tolerance;
  } cases[] = {
      {"the nadir candela value over 4 pi", iesFile(3), [](IESTestLight&) {}, 1,
       Color(float(nadirCandela3 / (4 * pi))), 0.005},
      {"power 1000 scales by 1000 / flux", iesFile(3), [](IESTestLight& L) { L.set("power", TeskParamValue::ofFloat(1000)); },
       1, Color(float(nadirCandela3 / (4 * pi) * 1000 / lumens3)), 0.005},
      {"power 2000 on a 1000 lm profile doubles it", thousand,
       [](IESTestLight& L) { L.set("power", TeskParamValue::ofFloat(2000)); }, 1, Color(float(2 * 500 / (4 * pi))),
       1e-4},
      {"color (2, 2, 2) is color (1, 1, 1)", thousand,
       [](IESTestLight& L) { L.set("color", TeskParamValue::ofColor(Color(2, 2, 2))); }, 1,
       Color(float(500 / (4 * pi))), 1e-4},
      {"a colour sets the hue only", thousand,
       [](IESTestLight& L) { L.set("color", TeskParamValue::ofColor(Color(0.5f, 1, 1.5f))); }, 1,
       Color(float(0.5 * 500 / (4 * pi)), float(500 / (4 * pi)), float(1.5 * 500 / (4 * pi))), 1e-4},
      {"filter_color (1, 0, 0) lights red only", thousand,
       [](IESTestLight& L) { L.set("filter_color", TeskParamValue::ofColor(Color(1, 0, 0))); }, 1,
       Color(float(500 / (4 * pi)), 0, 0), 1e-4},
      {"a black colour gives a black light", thousand,
       [](IESTestLight& L) { L.set("color", TeskParamValue::ofColor(Color(0, 0, 0))); }, 1, Color(0, 0, 0), 0},
      {"meters_scale 0.01 multiplies by 10^4", thousand, [](IESTestLight&) {}, 0.01,
       Color(float(1e4 * 500 / (4 * pi))), 1e-4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    IESTestLight L;
    ASSERT_TRUE(L.ok());
    // The units and parameters must be in place before begin(), whose render and frame set-up read
    // them.
    L.renderer.getSequenceData().unitsInfo.metersScale = c.metersScale;
    L.file(c.file);
    L.at(Vector(0, 0, 2));
    c.set(L);
    L.begin();
    EXPECT_TRUE(L.errors().empty());
    const Color got = L.lightAt(TracePoint(0, 0, 0));
    const float gotChannels[3] = {got.r, got.g, got.b}, expected[3] = {c.expected.r, c.expected.g, c.expected.b};
    for (int k = 0; k < 3; k++) {
      EXPECT_TRUE(std::isfinite(gotChannels[k]));
      // The small absolute term leaves room for rounding where a channel is expected to be exactly
      // 0.
      EXPECT_NEAR(gotChannels[k], expected[k], c.tolerance * expected[k] + 1e-9) << "channel " << k;
    }
  }
}

// Checks the direction lookup, the squared distance and the surface cosine together. For the point
// (3, 2, 0) the squared distance is 9 + 4 + 4 = 17 and the cosine 2 / sqrt(17) = 0.485.
TEST(LightIES, OffAxisPointsGetTheProfileOverTheSquaredDistance) {
  TESK_REQUIRE_TEST_DATA();
  IESTestLight L;
  ASSERT_TRUE(L.ok());
  L.file(iesFile(3));
  L.at(Vector(0, 0, 2));
  L.begin();
  // A second copy of the profile, loaded directly, gives the expected values without passing
  // through the light.
  IESProfile reference;
  ASSERT_EQ(reference.load(iesFile(3).c_str()), nullptr);
  for (const TracePoint& p : {TracePoint(0.7, 0, 0), TracePoint(0, -1.3, 0), TracePoint(1.1, 0.9, 0), TracePoint(3, 2, 0)}) {
    SCOPED_TRACE(testing::Message() << p.x << " " << p.y);
    // Runs from the light to the point. The light is not rotated, so this world direction is also
    // the direction in its own frame.
    const Vector d(float(p.x), float(p.y), -2);
    const double d2 = dotd(d, d);
    const double cosine = 2 / std::sqrt(d2);
    const double expected = reference.getIntensity(d / std::sqrt(float(d2)), iesSmooth, false) / d2 * cosine;
    EXPECT_NEAR(L.lightAt(p).g, expected, 1e-4 * expected);
  }
}

// The two lights normalise and rotate in opposite order, which gives the same direction as long as
// the transform keeps lengths, as a pure rotation and a translation do.
TEST(LightIES, MaxAgreesForARotatedLight) {
  TESK_REQUIRE_TEST_DATA();
  // A rotation about (1, 2, 3) by 0.7 radians, and a translation.
  const Vector a = normalize(Vector(1, 2, 3));
  const float c = std::cos(0.7f), s = std::sin(0.7f);
  Matrix m;
  for (int k = 0; k < 3; k++) {
    Vector e;
    e[k] = 1;
    // Rodrigues' rotation formula applied to each unit axis in turn, so m.f[k] is where axis k
    // ends up.
    m.f[k] = e * c + crossf(a, e) * s + a * (dotf(a, e) * (1 - c));
  }
  const Transform t(m, Vector(0.3f, -0.2f, 3));
  IESTestLight plain("LightIES"), max("LightIESMax");
  for (IESTestLight* L : {&plain, &max}) {
    ASSERT_TRUE(L->ok());
    L->file(iesFile(1));
    L->set("transform", TeskParamValue::ofTransform(t));
    L->begin();
  }
  for (const TracePoint& p : {TracePoint(0, 0, 0), TracePoint(1.5, 0.4, 0), TracePoint(-2, 1, 0.5), TracePoint(0.2, -3, 0)}) {
    const float expected = plain.lightAt(p).r;
    // Guards the comparison below, which two black lights would pass.
    EXPECT_GT(expected, 0);
    EXPECT_NEAR(max.lightAt(p).r, expected, 1e-4f * expected);
  }
}

TEST(LightIES, UnreadableFilesAreReportedOnceAndLightUniformly) {
  TempFolder dir;
  const std::string broken = dir.write("broken.ies", "IESNA:LM-63-2002\nTILT=NONE\n1 1000 1 0 1 1 2 0 0 0\n1 1 50\n");
  struct Case {
    const char* label;
    std::string file;
    std::string message;
  } cases[] = {
      {"a missing file", dir.file("missing.ies"),
       "Cannot open IES profile \"" + dir.file("missing.ies") + "\": cannot be opened (No such file or directory)\n"},
      {"a count of 0", broken, "Error in IES profile format \"" + broken + "\"\n"},
      {"no file at all", "", "Cannot open IES profile \"\": cannot be opened (no file name)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    IESTestLight L;
    ASSERT_TRUE(L.ok());
    // An empty entry leaves the parameter unset, which tests the default name.
    if (!c.file.empty()) L.file(c.file);
    L.at(Vector(0, 0, 2));
    L.begin();
    ASSERT_EQ(L.errors().size(), 1u);
    EXPECT_EQ(L.errors()[0], "LightIES \"\": parameter \"ies_file\": " + c.message);
    // The empty profile answers 1 in every direction: 1 / d^2 x cos.
    EXPECT_NEAR(L.lightAt(TracePoint(0, 0, 0)).r, 0.25f, 1e-6f);
    // The squared distance is 4 + 4 = 8 and the cosine 2 / sqrt(8) = 1 / sqrt(2).
    EXPECT_NEAR(L.lightAt(TracePoint(2, 0, 0)).r, 0.125f / std::sqrt(2.0f), 1e-6f);
    L.tesk->frameEnd(&L.renderer);
    // A second frame without a new renderBegin: the file is loaded there, so it must not be
    // reported again.
    L.tesk->frameBegin(&L.renderer);
    EXPECT_EQ(L.errors().size(), 1u);  // once per render, not per frame
  }
}

TEST(LightIES, RelativeNamesAreFoundBesideTheScene) {
  TempFolder dir;
  thousandLumenFile(dir);
  // The folder is needed while begin() resolves the relative name. It is global state, so it is
  // cleared straight afterwards and does not reach the later tests.
  setAssetFolder(dir.path.string());
  IESTestLight L;
  ASSERT_TRUE(L.ok());
  L.file("thousand.ies");
  L.at(Vector(0, 0, 2));
  L.begin();
  setAssetFolder("");
  EXPECT_TRUE(L.errors().empty());
  EXPECT_NEAR(L.lightAt(TracePoint(0, 0, 0)).r, 500 / (4 * pi), 1e-4);
}

TEST(LightIES, ALongFileNameIsResolvedWhole) {
  // Names far past 511 characters, absolute and relative to the scene's
  // folder, are looked up whole. A name whose first 511 characters name
  // another file is missing, and the message names it as far as an error
  // record holds (511 characters).
  TempFolder dir;
  std::string deep;
  // Ten folder names of 60 characters and a slash make 610 characters, while each single name
  // stays within what common file systems accept.
  for (int i = 0; i < 10; i++) deep += std::string(60, char('a' + i)) + "/";
  std::filesystem::create_directories(dir.path / deep);
  const std::string found = thousandLumenFile(dir, deep + "thousand.ies");
  ASSERT_GT(found.size(), 600u);
  // Keeps the first six folders, 6 x 61 = 366 characters with the last slash, so the cut at 511
  // falls in the row of z that follows.
  const std::string shallow = deep.substr(0, 6 * 61);
  const std::string missing = dir.file(shallow + std::string(200, 'z') + ".ies");
  const std::string cut = missing.substr(0, 511);
  // Holds unless the temporary folder's own path is very long; then the cut would fall in a folder
  // name and the case would prove nothing.
  ASSERT_GT(cut.size(), dir.file(shallow).size()) << "the cut falls in the file's own name";
  // Writes a readable profile under the shortened name. A light that cut the name would load this
  // one and report no error. The substr removes the temporary folder and its slash, since the
  // helper takes a name relative to it.
  thousandLumenFile(dir, cut.substr(dir.path.string().size() + 1));
  struct Case {
    const char* label;
    std::string name;
    std::string message;  // empty: the file loads
  } cases[] = {
      {"an absolute name", found, ""},
      {"a name relative to the scene's folder", deep + "thousand.ies", ""},
      {"the name cut at 511 is another file", missing,
       "LightIES \"\": parameter \"ies_file\": " + ("Cannot open IES profile \"" + missing + "\"").substr(0, 511) + "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Set for each case, because it is cleared again after begin(); an absolute name must load
    // with a folder set too.
    setAssetFolder(dir.path.string());
    IESTestLight L;
    ASSERT_TRUE(L.ok());
    L.file(c.name);
    L.at(Vector(0, 0, 2));
    L.begin();
    setAssetFolder("");
    if (c.message.empty()) {
      // The streamed text is evaluated only when the check fails, so the empty list is not indexed
      // on success.
      EXPECT_TRUE(L.errors().empty()) << L.errors()[0];
      EXPECT_NEAR(L.lightAt(TracePoint(0, 0, 0)).r, 500 / (4 * pi), 1e-4);
    } else {
      ASSERT_EQ(L.errors().size(), 1u);
      EXPECT_EQ(L.errors()[0], c.message);
      EXPECT_NEAR(L.lightAt(TracePoint(0, 0, 0)).r, 0.25f, 1e-6f) << "the uniform light of the empty profile";
    }
  }
}

TEST(LightIES, ShadowPointsLieOnTheLuminousShape) {
  TempFolder dir;
  const std::string file = thousandLumenFile(dir);
  struct Case {
    const char* label;
    bool soft;
    double metersScale;
    double radius;  // of the disc the points fill, in scene units
  } cases[] = {
      {"soft shadows off: the light's position", false, 1, 0},
      {"a disc of diameter 0.5 m", true, 1, 0.25},
      {"in centimetres the disc is 100 times larger", true, 0.01, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    IESTestLight L;
    ASSERT_TRUE(L.ok());
    // The shape's size is given in metres, so at 0.01 metres per unit the radius 0.25 becomes 25
    // scene units.
    L.renderer.getSequenceData().unitsInfo.metersScale = c.metersScale;
    L.file(file);
    L.set("soft_shadows", TeskParamValue::ofBool(c.soft));
    // With this value the points fill a disc whose size comes from the diameter parameter alone.
    L.set("ies_light_shape", TeskParamValue::ofInt(2));
    L.set("ies_light_diameter", TeskParamValue::ofFloat(0.5));
    L.at(Vector(1, 2, 3));
    // The parameters are set before begin(): renderBegin hands the shape to the profile, and
    // frameBegin copies the soft shadow switch that sampleShadowPoint reads.
    L.begin();
    LightTestContext rc;
    rc.renderer = &L.renderer;
    const TracePoint origin(0.5, 0.5, 0);
    double farthest = 0;
    for (int k = 0; k < 400; k++) {
      // Starts at 0 so that the check for 1 shows that the call wrote it.
      float weight = 0;
      // The centres of a 20 x 20 grid over the unit square: k = 0 gives (0.025, 0.025) and k = 399
      // gives (0.975, 0.975).
      const float u = (k % 20 + 0.5f) / 20, v = (k / 20 + 0.5f) / 20;
      const Vector q = L.object().sampleShadowPoint(rc, origin, u, v, weight, nullptr);
      EXPECT_EQ(weight, 1.0f);
      // The returned vector starts at origin; adding that and taking away the light's position (1,
      // 2, 3) leaves the offset from the centre of the shape.
      const double x = q.x + origin.x - 1, y = q.y + origin.y - 2, z = q.z + origin.z - 3;
      // The light is not rotated, so its disc lies flat at the light's height.
      EXPECT_NEAR(z, 0, 1e-5);
      farthest = std::max(farthest, std::hypot(x, y));
      EXPECT_LE(std::hypot(x, y), c.radius * (1 + 1e-5) + 1e-5);
    }
    // The grid stops half a cell short of the square's edge, so the farthest point may fall 3%
    // short of the rim. This also fails if the points gather near the centre, which the upper
    // bound above would let pass.
    EXPECT_NEAR(farthest, c.radius, 0.03 * c.radius + 1e-5);
  }
}

TEST(LightIES, BeamConeHoldsTheSpotsAxis) {
  TempFolder dir;
  // 1000 cd up to 30 degrees from the nadir, dark from 40 degrees on.
  const std::string spot = dir.write(
      "spot.ies", "IESNA:LM-63-2002\nTILT=NONE\n1 -1 1 8 1 1 2 0 0 0\n1 1 50\n0 10 20 30 40 50 90 180\n0\n"
                  "1000 1000 1000 1000 0 0 0 0\n");
  IESTestLight L;
  ASSERT_TRUE(L.ok());
  L.file(spot);
  L.at(Vector(0, 0, 2));
  L.begin();
  // This first query also runs the analysis; the fields of beam read further down hold no result
  // before it.
  EXPECT_EQ(L.object().isInBeam(TracePoint(0, 0, 0)), 1.0f);     // on the -z axis
  EXPECT_EQ(L.object().isInBeam(TracePoint(0, 0, 4)), 0.0f);     // on the +z axis
  // The offset from the light is (2, 0, -0.1), about 87 degrees off the axis.
  EXPECT_EQ(L.object().isInBeam(TracePoint(2, 0, 1.9)), 0.0f);   // far off to the side
  // The angle is the full opening. The profile falls to zero between 30 and 40 degrees, so the
  // cone must lie between about 60 degrees (1.05) and 80 degrees (1.40).
  EXPECT_GE(L.object().beam.coneAngle, 1.05f);
  EXPECT_LE(L.object().beam.coneAngle, 1.40f);
  // Three queries came before this, yet the analysis ran once.
  EXPECT_EQ(L.object().beam.runs, 1);
}

TEST(LightIES, CullsByTheAnalysedCone) {
  TESK_REQUIRE_TEST_DATA();
  TempFolder dir;
  const std::string spot = dir.write(
      "spot.ies", "IESNA:LM-63-2002\nTILT=NONE\n1 -1 1 8 1 1 2 0 0 0\n1 1 50\n0 10 20 30 40 50 90 180\n0\n"
                  "1000 1000 1000 1000 0 0 0 0\n");
  {
    IESTestLight L;
    ASSERT_TRUE(L.ok());
    L.file(spot);
    L.at(Vector(0, 0, 2));
    L.begin();
    // Asked through the plugin, as a renderer would; the request itself runs the analysis that
    // decides the answer.
    auto* cull = static_cast<AcceleratedSpotLightInterface*>(L.plugin->getInterface(EXT_ACCEL_LIGHT));
    ASSERT_NE(cull, nullptr) << "a beam narrower than 2.8 rad is offered for culling";
    Vector a, w;
    float angle = 0;
    cull->getCone(a, w, angle);
    EXPECT_NEAR(a.z, 2, 1e-6);
    EXPECT_NEAR(w.z, -1, 1e-6);
    EXPECT_EQ(angle, L.object().beam.coneAngle);
    EXPECT_EQ(cull->containsPoint(Vector(0, 0, 0)), 1);
    EXPECT_EQ(cull->containsPoint(Vector(0, 0, 4)), 0);
    // Everything the downward cone reaches lies below a plane above the
    // light; a plane below it cuts the cone.
    EXPECT_EQ(cull->planeSide(Plane{0, 0, 1, -3}), -1);
    // The plane's expression -z + 1 is -1 at the apex and positive below z = 1, so the cone lies
    // on both sides and the answer is 0.
    EXPECT_EQ(cull->planeSide(Plane{0, 0, -1, 1}), 0);

    // After prepareQueries: (I - floor) x ratio, never negative, and the
    // energy (the integral over directions, here over the cone's ring of
    // points on the plane below) kept within the analysis' 3%.
    const float floor = L.object().beam.floor, ratio = L.object().beam.ratio;
    // Sums the intensity over the sphere of directions. The profile is the same all round, so one
    // arc of points stands for the whole sphere.
    auto energy = [&](bool culled) {
      double e = 0;
      for (int i = 0; i < 4000; i++) {
        // Equal steps in z cover equal areas, so a plain sum is proportional to the integral. The
        // half step takes the middle of each slice and avoids the poles.
        const double z = -1 + 2 * (i + 0.5) / 4000;  // uniform in cos over the sphere
        const double r = std::sqrt(1 - z * z);
        // Each point lies exactly 2 from the light at (0, 0, 2).
        const TracePoint p(2 * r, 0, 2 + 2 * z);
        LightTestContext rc;
        rc.renderer = &L.renderer;
        rc.at(p, Vector(0, 0, 1));
        // The factor 4 cancels the division by the squared distance and leaves the intensity.
        const float value = L.object().getAttenuation(rc).r * 4;  // at distance 2
        EXPECT_GE(value, 0);
        // With culling, points outside the cone count as unlit, as a culling renderer would leave
        // them.
        if (!culled || L.object().isInBeam(p)) e += value;
      }
      return e;
    };
    // Must be measured before prepareQueries, which changes what getAttenuation returns.
    const double full = energy(false);
    cull->prepareQueries(0);
    LightTestContext rc;
    rc.renderer = &L.renderer;
    rc.at(TracePoint(0, 0, 0), Vector(0, 0, 1));
    const float nadir = L.object().getAttenuation(rc).r * 4;
    // 1000 cd is an intensity of 1000 / pi = 318.3 straight down; the floor comes off before the
    // ratio is applied.
    EXPECT_NEAR(nadir, (1000 / pi - floor) * ratio, 1e-3 * nadir);
    EXPECT_NEAR(energy(true), full, 0.03 * full);
    // The next frame emits the profile itself again.
    L.frameEnd();
    // frameBegin sets the scale back to 1 and the floor to 0.
    L.tesk->frameBegin(&L.renderer);
    EXPECT_NEAR(L.object().getAttenuation(rc).r * 4, 1000 / pi, 1e-3);
  }
  // The real files light down to their horizon: no culling.
  for (int n = 1; n <= 5; n++) {
    SCOPED_TRACE(n);
    IESTestLight L;
    ASSERT_TRUE(L.ok());
    L.file(iesFile(n));
    L.begin();
    EXPECT_EQ(L.plugin->getInterface(EXT_ACCEL_LIGHT), nullptr);
  }
}

TEST(LightIES, PhotonsAreUniformWeightedByTheProfile) {
  TESK_REQUIRE_TEST_DATA();
  IESProfile reference;
  ASSERT_EQ(reference.load(iesFile(3).c_str()), nullptr);
  struct Case {
    const char* label;
    bool soft;
    double radius;  // of the disc the origins fill
  } cases[] = {{"from the light's position", false, 0}, {"from a disc of diameter 0.5 m", true, 0.25}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    IESTestLight L;
    ASSERT_TRUE(L.ok());
    L.file(iesFile(3));
    L.set("soft_shadows", TeskParamValue::ofBool(c.soft));
    L.set("ies_light_shape", TeskParamValue::ofInt(2));
    L.set("ies_light_diameter", TeskParamValue::ofFloat(0.5));
    // Differs from a neutral factor of 1, so the power check shows that diffuse photons use it.
    L.set("diffuseMult", TeskParamValue::ofFloat(3));
    L.at(Vector(1, 2, 3));
    L.begin();
    // The light's colour after the normalisation: its value 1 below it
    // over the profile's nadir intensity (seen from a point light: the
    // colour does not depend on the shape).
    double colour = 0;
    {
      IESTestLight point;
      ASSERT_TRUE(point.ok());
      point.file(iesFile(3));
      point.at(Vector(1, 2, 3));
      point.begin();
      // The point lies 1 straight below the light, so distance and cosine are both 1. The light
      // there is colour x intensity, and the division leaves the colour.
      colour = point.lightAt(TracePoint(1, 2, 2)).r / reference.getIntensity(Vector(0, 0, -1), iesSmooth, false);
    }
    ChiSquare::SphereHistogram histogram(16, 32);
    double farthest = 0;
    for (int i = 0; i < 100000; i++) {
      TeskPhotonContext pc(uint64_t(i) + 1);
      // The first flag selects diffuseMult over causticMult; the second makes emitPhoton fill in
      // the emission densities.
      pc.rayFlags = rayFlagDiffusePhoton | rayFlagPhotonDensities;
      L.light->emitPhoton(pc, 0, 0.5f);
      // The directions must be uniform whatever the profile, because the profile enters through
      // the power alone.
      histogram.add(pc.rayDir);
      const double x = pc.rayOrigin.x - 1, y = pc.rayOrigin.y - 2, z = pc.rayOrigin.z - 3;
      ASSERT_NEAR(z, 0, 1e-5);
      farthest = std::max(farthest, std::hypot(x, y));
      ASSERT_LE(std::hypot(x, y), c.radius * (1 + 1e-5) + 1e-6);
      // The power check is exact per photon, so a sample is enough, while the origins and
      // directions use all 100000 photons.
      if (i < 200) {
        // colour x I(direction) x 2 x share x diffuseMult
        const double expected = colour * reference.getIntensity(pc.rayDir, iesSmooth, false) * 2 * 0.5 * 3;
        // With a share of 0.5 and diffuseMult 3 the factors 2 x 0.5 x 3 make 3 x colour x
        // intensity.
        EXPECT_NEAR(pc.power.g, expected, 1e-4 * expected + 1e-9);
        EXPECT_EQ(pc.rayTime, 0) << "motion blur off: time 0";
        EXPECT_EQ(pc.emissionDensity, 0.5f);
      }
    }
    // Shows that the origins reach the rim; with this many random photons 1% slack is enough.
    EXPECT_NEAR(farthest, c.radius, 0.01 * c.radius + 1e-6);
    // The expected density is one over the sphere's area, 4 pi.
    const ChiSquare::Result r = histogram.test([](const Vector&) { return 1 / (4 * pi); });
    EXPECT_GT(r.pValue, 1e-3) << r.details;
  }
}

TEST(LightIES, RealtimeRecordAtItsOffsets) {
  TESK_REQUIRE_TEST_DATA();
  // One sample takes the single-transform layout; three samples move the positions and the profile
  // further back.
  for (int n : {1, 3}) {
    SCOPED_TRACE(n);
    IESTestLight L;
    ASSERT_TRUE(L.ok());
    if (n > 1) {
      // Motion blur must be on for the light to take more than one sample.
      L.renderer.getSequenceData().motionBlur.on = 1;
      L.set("nsamples", TeskParamValue::ofInt(n));
    }
    L.file(iesFile(3));
    L.at(Vector(1, 2, 3));
    L.begin();
    auto* rt = static_cast<RTLightInterface*>(L.plugin->getInterface(EXT_RTLIGHT));
    ASSERT_NE(rt, nullptr);
    RTLightData* record = rt->getRTLightData();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->kind, 5);
    const float* w = static_cast<const float*>(record->data);
    // 21 words per sample behind 16 header words: 37 for one sample and 79 for three.
    const int offset = 21 * n + 16;
    int kind = 0, at = 0;
    // These two words hold integer bits, so they are copied out and not converted from float.
    std::memcpy(&kind, w, 4);
    std::memcpy(&at, w + 3, 4);
    EXPECT_EQ(kind, 5);
    EXPECT_EQ(at, offset);
    EXPECT_EQ(w[10], float(n));
    EXPECT_EQ(w[11], 16.0f);
    // The positions follow n inverse and n forward matrices of 9 words each: word 34 for one
    // sample, 70 for three. The light stands at (1, 2, 3), so the first word is 1 and the third is
    // 3.
    EXPECT_EQ(w[16 + 18 * n], 1.0f);   // the first position
    EXPECT_EQ(w[16 + 18 * n + 2], 3.0f);
    EXPECT_EQ(w[offset + 0], 1.0f);    // type C
    EXPECT_EQ(w[offset + 1], 25.0f);   // horizontal angles
    EXPECT_EQ(w[offset + 2], 37.0f);   // vertical angles
    // A position counted from the start of the record, not from the profile's part: 60 for one
    // sample.
    EXPECT_EQ(w[offset + 3], float(offset + 23));
    // The size is in bytes and includes the 25 x 37 table. For one sample the words add up to
    // 1257, which is 5028 bytes.
    EXPECT_EQ(record->size, int(sizeof(float)) * (offset + 23 + 25 + 37 + 25 * 37 + 30 + 180));
    // Goes back through the same interface, since the record and its data need different releases.
    rt->freeRTLightData(record);
  }
}

}  // namespace
}  // namespace TUtils
