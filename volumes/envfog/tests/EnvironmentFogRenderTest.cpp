// EnvironmentFog through tesk-render: a camera at the origin looks down -z
// at a white light quad at z = -L; fog of black colour and emission e lies
// between. Every pixel shows e (1 - T) + T, with T = exp(-sigma l), sigma =
// density / distance and l the length of the pixel's ray that lies in the
// fog: all of it, the part below a height plane (z up, or y with yup), or
// the chord through a cube gizmo. Fog of colour 1 under a direct light adds
// the light scattered towards the camera, (1 - T) / 4.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

using namespace TUtils;

namespace {

const int width = 24, height = 18;
const double fov = 0.9;  // radians, horizontal
const double planeDistance = 6;
const double emission = 0.25;
const double density = 2, distance = 5;  // sigma = 0.4

struct Fog {
  const char* label;
  std::string params;   // the fog's parameters besides colour, emission, density and distance
  bool cube = false;    // the fog fills the gizmo [-0.5, 0.5]^2 x [-4, -2]
  int upAxis = -1;      // height plane along this axis, or none
  double plane = 0;     // at this height
  // Fog of colour 1 under a direct light of intensity 1 along -z, casting no
  // shadows: the same light at every fog point.
  bool lit = false;
  double reach = 0;  // the march covers no more than this (0: no limit)
  // The march's cutoff_threshold and step_size: the march stops, opaque,
  // after the first step that leaves less than cutoff (0: not checked).
  double cutoff = 0, step = 0;
  // Instead of the white light: a red "sun" and a green "moon", both as
  // the white one, that the wall does not take "moon" from (a light
  // linker); the gizmo's parameters besides its geometry.
  bool twoLights = false;
  std::string gizmoParams = "";
  // Fog of colour 1 and no light but the light of a wide emitter of
  // radiance 1 behind the camera, in front of a black wall.
  bool backLit = false;
};

std::string scene(const std::string& output, const Fog& fog) {
  const double q = 10;  // the quad's half size: it fills the view
  auto num = [](double v) { return std::to_string(v); };
  std::string s = "{\"render\": {\"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) +
                  ", \"samples\": 1, \"jitter\": false, " +
                  // Lit fog takes the light without weighing it against the phase function's samples.
                  (fog.lit || fog.twoLights || fog.backLit ? "\"light_mis\": false, " : "") + "\"output\": \"" + output + "\"},\n\"plugins\": [\n" +
                  "{\"type\": \"RenderView\", \"name\": \"view\", \"params\": {\"fov\": " + num(fov) +
                  ", \"transform\": {\"matrix\": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], \"offset\": [0, 0, 0]}}},\n" +
                  "{\"type\": \"GeomStaticMesh\", \"name\": \"quad\", \"params\": {\"vertices\": [[-" + num(q) +
                  ", -" + num(q) + ", -" + num(planeDistance) + "], [" + num(q) + ", -" + num(q) + ", -" +
                  num(planeDistance) + "], [" + num(q) + ", " + num(q) + ", -" + num(planeDistance) + "], [-" +
                  num(q) + ", " + num(q) + ", -" + num(planeDistance) +
                  "]], \"faces\": [0, 1, 2, 0, 2, 3]}},\n"
                  "{\"type\": \"TestBSDFMtl\", \"name\": \"white\", \"params\": {\"bsdf\": \"light\", \"color\": " +
                  (fog.backLit ? "[0, 0, 0]" : "[1, 1, 1]") + "}},\n"
                  "{\"type\": \"Node\", \"name\": \"wall\", \"params\": {\"geometry\": \"@quad\", \"material\": "
                  "\"@white\"}},\n";
  std::string gizmos;
  const auto light = [](const char* name, const char* color) {
    return std::string("{\"type\": \"LightDirect\", \"name\": \"") + name +
           "\", \"params\": {\"intensity\": 1, \"color\": " + color + ", \"shadows\": false}},\n";
  };
  if (fog.backLit)
    s += "{\"type\": \"GeomStaticMesh\", \"name\": \"back\", \"params\": {\"vertices\": [[-1e4, -1e4, 1], [1e4, -1e4, "
         "1], [1e4, 1e4, 1], [-1e4, 1e4, 1]], \"faces\": [0, 2, 1, 0, 3, 2]}},\n"
         "{\"type\": \"TestBSDFMtl\", \"name\": \"glow\", \"params\": {\"bsdf\": \"light\", \"color\": [1, 1, 1]}},\n"
         "{\"type\": \"Node\", \"name\": \"behind\", \"params\": {\"geometry\": \"@back\", \"material\": \"@glow\"}},\n";
  if (fog.twoLights) {
    s += light("sun", "[1, 0, 0]") + light("moon", "[0, 1, 0]") +
         "{\"type\": \"SettingsLightLinker\", \"name\": \"links\", \"params\": {\"ignored_lights\": [[\"@moon\", "
         "\"@wall\"]]}},\n";
  } else if (fog.lit) {
    s += light("sun", "[1, 1, 1]");
  }
  if (fog.cube) {
    s += "{\"type\": \"GeomStaticMesh\", \"name\": \"box\", \"params\": {\"vertices\": [";
    for (int i = 0; i < 8; i++)
      s += std::string(i ? ", " : "") + "[" + (i & 1 ? "0.5" : "-0.5") + ", " + (i & 2 ? "0.5" : "-0.5") + ", " +
           (i & 4 ? "-2" : "-4") + "]";
    // Counter-clockwise seen from outside (vertex bit k: the upper end along axis k).
    s += "], \"faces\": [0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4, 2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, "
         "1, 3, 7, 1, 7, 5]}},\n"
         "{\"type\": \"EnvFogMeshGizmo\", \"name\": \"gizmo\", \"params\": {\"geometry\": \"@box\"" +
         fog.gizmoParams + "}},\n";
    gizmos = ", \"gizmos\": [\"@gizmo\"]";
  }
  s += "{\"type\": \"EnvironmentFog\", \"name\": \"fog\", \"params\": {\"color\": " +
       std::string(fog.lit || fog.twoLights || fog.backLit ? "[1, 1, 1]" : "[0, 0, 0]") + ", \"emission\": [" +
       num(emission) + ", " + num(emission) + ", " + num(emission) + "], \"density\": " + num(density) +
       ", \"distance\": " + num(distance) + gizmos + fog.params + "}},\n" +
       "{\"type\": \"SettingsEnvironment\", \"name\": \"sky\", \"params\": {\"bg_color\": [0, 0, 0], "
       "\"environment_volume\": [\"@fog\"]}}\n]}\n";
  return s;
}

// The length of the segment 0 - e inside [lo, hi] (slabs).
double chord(const double e[3], const double lo[3], const double hi[3]) {
  double t0 = 0, t1 = 1;
  for (int k = 0; k < 3; k++) {
    if (std::fabs(e[k]) < 1e-12) {
      if (0 < lo[k] || 0 > hi[k]) return 0;
      continue;
    }
    double a = lo[k] / e[k], b = hi[k] / e[k];
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
  }
  return t1 > t0 ? (t1 - t0) * std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]) : 0;
}

// The length of the pixel's ray from the eye to the wall inside the fog.
double fogLength(const Fog& fog, int px, int py) {
  const double s = 2 * std::tan(fov / 2) / width;
  const double dx = (px + 0.5 - width / 2.0) * s, dy = -(py + 0.5 - height / 2.0) * s;
  const double e[3] = {dx * planeDistance, dy * planeDistance, -planeDistance};
  const double length = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
  if (fog.cube) {
    const double lo[3] = {-0.5, -0.5, -4}, hi[3] = {0.5, 0.5, -2};
    return chord(e, lo, hi);
  }
  if (fog.upAxis < 0) return length;
  // The part of the segment from 0 (up coordinate 0) to e below the plane.
  const double up = e[fog.upAxis], h = fog.plane;
  if (0 <= h && up <= h) return length;
  if (0 > h && up > h) return 0;
  // The segment crosses the plane at the fraction h / up of its length.
  const double f = h / up;
  return length * (0 <= h ? f : 1 - f);
}

// A march of fog.step steps over l (the last one shorter) that ends,
// opaque, after the first step leaving less than fog.cutoff: the emission
// the steps took, and the wall behind when the march got through.
double cutoffMarch(const Fog& fog, double l, double sigma) {
  double t = 1;
  for (double done = 0; done < l - 1e-9; done += fog.step) {
    t *= std::exp(-sigma * std::min(fog.step, l - done));
    if (t < fog.cutoff) return emission * (1 - t);
  }
  return emission * (1 - t) + t;
}

// The fog rendered by tesk-render into the folder's file `name`; an empty
// image (a test failure) when the render fails.
Image render(const TempFolder& dir, const Fog& fog, const std::string& name) {
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
  const std::string out = dir.file(name);
  const RunResult r = runRender(plugins + "-q " + dir.write("scene.json", scene(out, fog)));
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  if (r.exitCode != 0) return Image();
  const Image image = readImage(out);
  EXPECT_EQ(image.width, width);
  return image;
}

TEST(EnvironmentFogRender, PixelsShowTheAnalyticTransmittance) {
  TempFolder dir;
  const Fog fogs[] = {
      {"homogeneous, no height", ", \"use_height\": false"},
      {"height plane along z", ", \"height\": -3", false, 2, -3},
      {"height plane along y", ", \"height\": -0.5, \"yup\": true", false, 1, -0.5},
      {"cube gizmo", "", true},
      {"light scattered", ", \"use_height\": false", false, -1, 0, true},
      {"constant density texture, marched", ", \"use_height\": false, \"density_tex\": 2, \"step_size\": 0.5"},
      {"light scattered in marched fog", ", \"use_height\": false, \"density_tex\": 2, \"step_size\": 0.5", false, -1,
       0, true},
      {"marched no further than max_steps x step_size",
       ", \"use_height\": false, \"density_tex\": 2, \"step_size\": 0.5, \"max_steps\": 9", false, -1, 0, false,
       4.5},
      {"marched until below cutoff_threshold",
       ", \"use_height\": false, \"density_tex\": 2, \"step_size\": 0.5, \"cutoff_threshold\": 0.3", false, -1, 0,
       false, 0, 0.3, 0.5},
  };
  const double sigma = density / distance;
  int index = 0;
  for (const Fog& fog : fogs) {
    SCOPED_TRACE(fog.label);
    const Image image = render(dir, fog, "fog" + std::to_string(index++) + ".exr");
    ASSERT_EQ(image.width, width);
    int clear = 0, fogged = 0;
    for (int py = 0; py < height; py++)
      for (int px = 0; px < width; px++) {
        const double l = fog.reach > 0 ? std::min(fog.reach, fogLength(fog, px, py)) : fogLength(fog, px, py);
        const double t = std::exp(-sigma * l);
        // The white phase function passes a quarter of the light's colour.
        const double scattered = fog.lit ? (1 - t) * 0.25 : 0;
        double expected = emission * (1 - t) + t + scattered;
        if (fog.cutoff > 0) expected = cutoffMarch(fog, l, sigma);
        const bool marched = fog.params.find("density_tex") != std::string::npos;
        const double tolerance =
            fog.lit ? 0.02 * scattered + (marched ? 0.01 * expected : 1e-4) : marched ? 0.01 * expected
                    : fog.cube ? 1e-3 : 1e-4;
        EXPECT_NEAR(image.pixel(px, py)[0], expected, tolerance) << "pixel " << px << ", " << py;
        (l > 0 ? fogged : clear)++;
      }
    EXPECT_GT(fogged, 0);
    if (fog.upAxis == 1 || fog.cube) EXPECT_GT(clear, 0);  // rays that stay above the plane, or miss the cube
  }
}

// light_mode picks the lights of the fog's points from the fog's "lights",
// the gizmo's, or those of the object the ray hit (the wall, lit by "sun"
// alone): each light scatters (1 - T) / 4 of its colour into its channel.
TEST(EnvironmentFogRender, TheLightModeChoosesTheLightsOfTheFog) {
  struct Case {
    const char* label;
    std::string params;  // light_mode and the fog's lights
    bool cube;
    const char* gizmoParams;
    bool sun, moon;  // what the fog is lit by
  };
  const std::string moon = ", \"lights\": [\"@moon\"]", both = ", \"lights\": [\"@sun\", \"@moon\"]";
  const Case cases[] = {
      {"no lights", ", \"light_mode\": 0" + both, false, "", false, false},
      {"the wall's lights", ", \"light_mode\": 1" + moon, false, "", true, false},
      {"the fog's lights", ", \"light_mode\": 2" + moon, false, "", false, true},
      {"the fog's lights the wall also has", ", \"light_mode\": 3" + moon, false, "", false, false},
      {"the wall's and the fog's lights", ", \"light_mode\": 4" + moon, false, "", true, true},
      {"the gizmo's lights", ", \"light_mode\": 1" + both, true, ", \"lights\": [\"@moon\"]", false, true},
      {"a gizmo without lights: every light", ", \"light_mode\": 1" + moon, true, "", true, true},
      {"the fog's lights the gizmo also has", ", \"light_mode\": 3" + both, true, ", \"lights\": [\"@moon\"]", false,
       true},
      {"the gizmo's and the fog's lights", ", \"light_mode\": 4" + moon, true, ", \"lights\": [\"@sun\"]", true, true},
  };
  // Short chords through the cube leave a sample more or less in the fog.
  const double quarterOfOneSample = 0.25 / 64;
  TempFolder dir;
  const double sigma = density / distance;
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Fog fog{c.label, ", \"use_height\": false" + c.params, c.cube};
    fog.twoLights = true;
    fog.gizmoParams = c.gizmoParams;
    const Image image = render(dir, fog, "lights" + std::to_string(index++) + ".exr");
    ASSERT_EQ(image.width, width);
    for (int py = 0; py < height; py++)
      for (int px = 0; px < width; px++) {
        const double t = std::exp(-sigma * fogLength(fog, px, py));
        const double plain = emission * (1 - t) + t;
        const double lit[2] = {c.sun ? (1 - t) * 0.25 : 0, c.moon ? (1 - t) * 0.25 : 0};
        for (int k = 0; k < 2; k++)
          EXPECT_NEAR(image.pixel(px, py)[k], plain + lit[k], 0.02 * lit[k] + (c.cube ? quarterOfOneSample : 1e-4))
              << "pixel " << px << ", " << py << ", channel " << k;
      }
  }
}

// Fog that fades out over the radius R towards the gizmo's surface, by the
// fog's radius or by the gizmo's own: the extinction at a point d from the
// surface is sigma min(d, R) / R, integrated along the ray by quadrature.
TEST(EnvironmentFogRender, FogFadesOutTowardsTheGizmoSurface) {
  const double radius = 0.4;
  struct Case {
    const char* label;
    const char* fog;
    const char* gizmo;
  };
  const Case cases[] = {
      {"the fog's radius", ", \"fade_out_radius\": 0.4", ""},
      {"the gizmo's radius", ", \"per_object_fade_out_radius\": true", ", \"fade_out_radius\": 0.4"},
  };
  const double sigma = density / distance;
  TempFolder dir;
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Fog fog{c.label, std::string(", \"step_size\": 0.05") + c.fog, true};
    fog.gizmoParams = c.gizmo;
    const Image image = render(dir, fog, "fade" + std::to_string(index++) + ".exr");
    ASSERT_EQ(image.width, width);
    int faded = 0;
    for (int py = 0; py < height; py++)
      for (int px = 0; px < width; px++) {
        const double s = 2 * std::tan(fov / 2) / width;
        const double dir[3] = {(px + 0.5 - width / 2.0) * s, -(py + 0.5 - height / 2.0) * s, -1};
        const double norm = std::sqrt(dir[0] * dir[0] + dir[1] * dir[1] + 1);
        // The ray enters the cube's depth range at z = -2 and leaves at z = -4.
        const int n = 2000;
        double depth = 0;
        for (int i = 0; i < n; i++) {
          const double z = -2 - 2 * (i + 0.5) / n;
          const double x = dir[0] * -z, y = dir[1] * -z;
          const double d = std::min({x + 0.5, 0.5 - x, y + 0.5, 0.5 - y, z + 4, -2 - z});
          if (d > 0) depth += sigma * std::min(d, radius) / radius * (2.0 / n) * norm;
        }
        const double t = std::exp(-depth), plain = std::exp(-sigma * fogLength(fog, px, py));
        EXPECT_NEAR(image.pixel(px, py)[0], emission * (1 - t) + t, 4e-3) << "pixel " << px << ", " << py;
        if (t > plain + 0.05) faded++;
      }
    EXPECT_GT(faded, 0);
  }
}

// With scatter_gi the fog scatters the indirect light of its points: at a
// point of a camera ray of unit direction d, the emitter behind the camera
// covers the part (1 + |d.z|) / 2 of the cosine-weighted hemisphere about
// -d (the fog's GI rays are not fogged), so the pixel shows that times
// (1 - T) besides the emission; without scatter_gi, the emission alone.
TEST(EnvironmentFogRender, ScatterGIScattersTheIndirectLight) {
  struct Case {
    const char* label;
    const char* params;
    bool gi;
  };
  const Case cases[] = {
      {"scatter_gi off", ", \"scatter_gi\": false", false},
      {"scatter_gi on", ", \"scatter_gi\": true", true},
      {"scatter_gi on, marched", ", \"scatter_gi\": true, \"density_tex\": 2, \"step_size\": 0.5", true},
  };
  const double sigma = density / distance;
  TempFolder dir;
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Fog fog{c.label, std::string(", \"use_height\": false, \"affect_gi\": false") + c.params};
    fog.backLit = true;
    const Image image = render(dir, fog, "gi" + std::to_string(index++) + ".exr");
    ASSERT_EQ(image.width, width);
    // A few GI rays a fog point: each pixel within its noise, their mean
    // within 1% of the light.
    double error = 0, light = 0;
    for (int py = 0; py < height; py++)
      for (int px = 0; px < width; px++) {
        const double s = 2 * std::tan(fov / 2) / width;
        const double x = (px + 0.5 - width / 2.0) * s, y = -(py + 0.5 - height / 2.0) * s;
        const double dz = 1 / std::sqrt(x * x + y * y + 1);
        const double t = std::exp(-sigma * fogLength(fog, px, py));
        const double gi = c.gi ? (1 - t) * (1 + dz) / 2 : 0;
        const double expected = emission * (1 - t) + gi;
        EXPECT_NEAR(image.pixel(px, py)[0], expected, 0.1 * gi + 0.01 * emission + 1e-4)
            << "pixel " << px << ", " << py;
        error += image.pixel(px, py)[0] - expected;
        light += gi;
      }
    EXPECT_NEAR(error, 0, 0.01 * light + 1e-3);
  }
}

// Textured fog with one sample a ray: each pixel shows the fog's emission at
// one free-path point (fully opaque) or the wall (fully clear).
TEST(EnvironmentFogRender, OneSampleLeavesEachRayClearOrOpaque) {
  TempFolder dir;
  const Fog fog{"subdivs 1", ", \"use_height\": false, \"density_tex\": 2, \"subdivs\": 1"};
  const Image image = render(dir, fog, "single.exr");
  ASSERT_EQ(image.width, width);
  int opaque = 0, clear = 0;
  for (int py = 0; py < height; py++)
    for (int px = 0; px < width; px++) {
      const float v = image.pixel(px, py)[0];
      if (std::fabs(v - emission) < 1e-5) opaque++;
      else if (std::fabs(v - 1) < 1e-5) clear++;
      else ADD_FAILURE() << "pixel " << px << ", " << py << " is " << v;
    }
  // Along about 6.5 units of fog of extinction 0.4 most rays end in it.
  EXPECT_GT(opaque, clear);
  EXPECT_GT(clear, 0);
}

// GI rays through textured fog: a white diffuse wall at z = -6 lit only by
// the emission of fog between it and a black wall at z = 1 behind the
// camera (camera rays unfogged), so a GI ray of the wall leaving at angle
// theta to its normal crosses l = 7 / cos(theta) of fog and brings back
// e (1 - exp(-sigma l)); the wall shows that averaged over the cosine.
// The one free-path sample a GI ray takes leaves it fully clear or fully
// opaque; with simplify_gi it is marched in one step, whose emission over
// the step is the same on average with far less noise.
TEST(EnvironmentFogRender, SimplifiedGIMarchAgreesWithTheFullOneWithLessNoise) {
  const double e = 0.5, sigma = 2.0 / 5;  // density texture 2 over distance 5
  auto sceneText = [&](const std::string& output, bool simplify) {
    return std::string(R"({"render": {"width": 16, "height": 12, "samples": 2, "seed": 3, "output": ")") + output +
           R"("},
  "plugins": [
    {"type": "RenderView", "name": "view", "params": {"fov": 0.5,
      "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 0, 0]}}},
    {"type": "GeomStaticMesh", "name": "front", "params": {"vertices": [[-1e4, -1e4, -6], [1e4, -1e4, -6],
      [1e4, 1e4, -6], [-1e4, 1e4, -6]], "faces": [0, 1, 2, 0, 2, 3]}},
    {"type": "GeomStaticMesh", "name": "back", "params": {"vertices": [[-1e4, -1e4, 1], [1e4, -1e4, 1],
      [1e4, 1e4, 1], [-1e4, 1e4, 1]], "faces": [0, 2, 1, 0, 3, 2]}},
    {"type": "TestBSDFMtl", "name": "white", "params": {"bsdf": "diffuse", "color": [1, 1, 1]}},
    {"type": "TestBSDFMtl", "name": "black", "params": {"bsdf": "light", "color": [0, 0, 0]}},
    {"type": "Node", "name": "wall", "params": {"geometry": "@front", "material": "@white"}},
    {"type": "Node", "name": "behind", "params": {"geometry": "@back", "material": "@black"}},
    {"type": "EnvironmentFog", "name": "fog", "params": {"color": [0, 0, 0], "emission": [0.5, 0.5, 0.5],
      "density": 1, "density_tex": 2, "distance": 5, "use_height": false, "affect_camera": false,
      "subdivs": 4, "step_size": 1, "simplify_gi": )" +
           (simplify ? "true" : "false") + R"(}},
    {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0], "gi_color": [0, 0, 0],
      "environment_volume": ["@fog"]}}]}
)";
  };
  // The wall's radiance: e (1 - exp(-sigma 7 / mu)) over the cosine density 2 mu.
  double expected = 0;
  const int n = 20000;
  for (int i = 0; i < n; i++) {
    const double mu = (i + 0.5) / n;
    expected += 2 * mu * e * (1 - std::exp(-sigma * 7 / mu)) / n;
  }
  TempFolder dir;
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
  double mean[2], deviation[2];
  for (int simplify = 0; simplify < 2; simplify++) {
    SCOPED_TRACE(simplify ? "simplify_gi on" : "simplify_gi off");
    const std::string out = dir.file(simplify ? "simplified.exr" : "full.exr");
    const RunResult r = runRender(plugins + "-q " + dir.write("gi.json", sceneText(out, simplify)));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    const Image image = readImage(out);
    ASSERT_EQ(image.width, 16);
    double sum = 0, sum2 = 0;
    const int pixels = image.width * image.height;
    for (int y = 0; y < image.height; y++)
      for (int x = 0; x < image.width; x++) {
        const double v = image.pixel(x, y)[0];
        sum += v;
        sum2 += v * v;
      }
    mean[simplify] = sum / pixels;
    deviation[simplify] = std::sqrt(std::max(0.0, sum2 / pixels - mean[simplify] * mean[simplify]));
    std::printf("  simplify_gi %s: mean %.4f (expected %.4f), pixel deviation %.4f\n", simplify ? "on" : "off",
                mean[simplify], expected, deviation[simplify]);
    EXPECT_NEAR(mean[simplify], expected, 0.04 * expected);
  }
  EXPECT_LT(deviation[1], 0.6 * deviation[0]) << "the one-step march is less noisy than the free-path sample";
}

// A marched step's emission is the emission texture averaged over the
// step's tex_samples sub-cells, not its value at the step point: an
// orthographic view along -z of a black wall at z = -6 through fog that
// glows 1 beyond z = -3 and 0 before it, marched in one step of 6 with four
// sub-cells (two on each side of the split), shows e (1 - T) with e = 0.5
// in every pixel; one point per step would show 1 or 0 by its jitter.
TEST(EnvironmentFogRender, AMarchedStepAveragesTheEmissionOverItsSubCells) {
  const double sigma = 1.0 / 5, length = 6;
  const std::string text = R"({"render": {"width": 12, "height": 8, "samples": 2, "seed": 2, "output": "x.exr"},
  "plugins": [
    {"type": "RenderView", "name": "view", "params": {"orthographic": true, "orthographicWidth": 2,
      "transform": {"matrix": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], "offset": [0, 0, 0]}}},
    {"type": "GeomStaticMesh", "name": "quad", "params": {"vertices": [[-10, -10, -6], [10, -10, -6], [10, 10, -6],
      [-10, 10, -6]], "faces": [0, 1, 2, 0, 2, 3]}},
    {"type": "TestBSDFMtl", "name": "black", "params": {"bsdf": "light", "color": [0, 0, 0]}},
    {"type": "Node", "name": "wall", "params": {"geometry": "@quad", "material": "@black"}},
    {"type": "UVWGenPlanarWorld", "name": "world", "params": {}},
    {"type": "TestLightTex", "name": "glow", "params": {"mode": 1, "axis": 2, "split": -3, "uvwgen": "@world",
      "color_a": [1, 1, 1], "color_b": [0, 0, 0]}},
    {"type": "EnvironmentFog", "name": "fog", "params": {"color": [0, 0, 0], "emission": [0, 0, 0],
      "emission_tex": "@glow", "density": 1, "distance": 5, "use_height": false, "subdivs": 2, "step_size": 6,
      "max_steps": 1, "tex_samples": 4}},
    {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 0], "environment_volume": ["@fog"]}}]}
)";
  TempFolder dir;
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
  const std::string out = dir.file("average.exr");
  const RunResult r = runRender(plugins + "-q -o " + out + " " + dir.write("average.json", text));
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  const Image image = readImage(out);
  ASSERT_EQ(image.width, 12);
  const double expected = 0.5 * (1 - std::exp(-sigma * length));
  for (int y = 0; y < image.height; y++)
    for (int x = 0; x < image.width; x++)
      EXPECT_NEAR(image.pixel(x, y)[0], expected, 0.01) << "pixel " << x << ", " << y;
}

// Scattered light in fog inside a gizmo, shaded by eight render threads at
// once: the image of one thread, bit for bit.
TEST(EnvironmentFogRender, EightThreadsRenderTheImageOfOne) {
  TempFolder dir;
  Fog fog{"lit gizmo", "", true};
  fog.lit = true;
  const std::string one = dir.file("one.exr"), eight = dir.file("eight.exr");
  Image a, b;
  ASSERT_TRUE(renderOnOneAndEight(dir.write("scene.json", scene(one, fog)), one, eight, a, b));
  EXPECT_EQ(differingValues(a, b), 0);
}

}  // namespace
