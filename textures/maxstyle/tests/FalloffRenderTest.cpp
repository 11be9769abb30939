// The demo's falloff scene (scenes/falloff.json: a Fresnel and a
// towards/away sphere and a distance-blended ground, all shown through the
// test material's light BSDF) rendered by tesk-render with a camera of the
// test's: at each pixel centre whose ray meets a sphere well inside its
// outline, or the ground, the image holds the colour worked from the exact
// sphere or plane (the mesh's facets allow a little); the spheres' rims are
// brighter than their centres; 8 threads give the image of 1.
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/PinholeReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

using namespace TUtils;

namespace {

const int width = 160, height = 90;
const Vector eye(0, 0.8f, 5.5f), target(0, -0.1f, 0), up(0, 1, 0);
const double fovDegrees = 50;

std::string testScene(const TempFolder& dir, const std::string& output) {
  std::ifstream in(std::string(TESK_SOURCE_DIR) + "/scenes/falloff.json");
  std::stringstream text;
  text << in.rdbuf();
  const std::string scene = text.str();
  const size_t plugins = scene.find("\"plugins\"");
  if (plugins == std::string::npos) return "";
  std::ostringstream render;
  render << "{\"render\": {\"width\": " << width << ", \"height\": " << height
         << ", \"samples\": 1, \"jitter\": false, \"output\": \"" << output << "\", \"camera\": {\"position\": ["
         << eye.x << ", " << eye.y << ", " << eye.z << "], \"target\": [" << target.x << ", " << target.y << ", "
         << target.z << "], \"up\": [0, 1, 0], \"fov\": " << fovDegrees << "}},\n";
  // The mesh file is found beside the scene.
  std::string rest = scene.substr(plugins);
  const std::string obj = "\"obj\": \"sphere.obj\"";
  const size_t at = rest.find(obj);
  if (at != std::string::npos)
    rest.replace(at, obj.size(), "\"obj\": \"" + std::string(TESK_SOURCE_DIR) + "/scenes/sphere.obj\"");
  return dir.write("falloff.json", render.str() + rest);
}

struct Rgb {
  double r, g, b;
};
Rgb mix(const Rgb& c1, const Rgb& c2, double a) {
  return {c1.r * (1 - a) + c2.r * a, c1.g * (1 - a) + c2.g * a, c1.b * (1 - a) + c2.b * a};
}

// The colours and parameters of scenes/falloff.json.
const Rgb fresnel1{0.05, 0.1, 0.35}, fresnel2{1, 1, 1};
const Rgb towards1{0.12, 0.04, 0.02}, towards2{1, 0.55, 0.15};
const Rgb ground1{0.02, 0.03, 0.08}, ground2{0.55, 0.6, 0.5};
const double ior = 1.6, nearDist = 4, farDist = 16;
const double centres[2] = {-1.2, 1.2};  // x of the Fresnel and the towards/away sphere

double fresnelAt(double c) {
  const double g = std::sqrt(ior * ior - 1 + c * c);
  const double a = (g - c) / (g + c), b = (c * (g + c) - 1) / (c * (g - c) + 1);
  return 0.5 * a * a * (1 + b * b);
}

// What the ray d from the eye meets: the sphere index (0, 1) with the
// cosine between the normal and -d, the ground (2) with the distance, or
// nothing (-1).
int meet(const Vector& d, double& value) {
  double best = 1e30;
  int what = -1;
  for (int s = 0; s < 2; s++) {
    const double ox = eye.x - centres[s], oy = eye.y, oz = eye.z;
    const double b = ox * d.x + oy * d.y + oz * d.z, c = ox * ox + oy * oy + oz * oz - 1;
    const double disc = b * b - c;
    if (disc < 0) continue;
    const double t = -b - std::sqrt(disc);
    if (t <= 0 || t >= best) continue;
    best = t;
    what = s;
    const double nx = ox + t * d.x, ny = oy + t * d.y, nz = oz + t * d.z;
    value = -(nx * d.x + ny * d.y + nz * d.z);
  }
  if (d.y < 0) {
    const double t = (-1 - eye.y) / d.y;
    const double z = eye.z + t * d.z, x = eye.x + t * d.x;
    if (t < best && z > -20 && z < 8 && std::fabs(x) < 12) {
      what = 2;
      value = t;
    }
  }
  return what;
}

TEST(FalloffRender, TheImageHoldsTheFalloffs) {
  TempFolder dir;
  const std::string path = testScene(dir, dir.file("one.exr"));
  ASSERT_FALSE(path.empty());
  Image image, other;
  ASSERT_TRUE(renderOnOneAndEight(path, dir.file("one.exr"), dir.file("eight.exr"), image, other));
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  EXPECT_EQ(differingValues(image, other), 0);

  const PinholeReference view(eye, target, up, float(fovDegrees * M_PI / 180), width, height);
  // Per sphere, the brightest pixel near the outline and the one nearest the centre.
  double rim[2] = {0, 0}, centre[2] = {0, 0}, centreCos[2] = {0, 0};
  int checked[3] = {0, 0, 0}, off = 0;
  for (int py = 0; py < height; py++)
    for (int px = 0; px < width; px++) {
      double value = 0;
      const int what = meet(view.direction(px, py), value);
      if (what < 0) continue;
      const float* p = image.pixel(px, py);
      const double sum = p[0] + p[1] + p[2];
      Rgb expected;
      double tolerance = 0.01;  // the facets' normals
      if (what < 2) {
        if (value < 0.35) {
          rim[what] = std::max(rim[what], sum);
          continue;  // the facets' outline
        }
        if (value > centreCos[what]) centreCos[what] = value, centre[what] = sum;
        expected = what == 0 ? mix(fresnel1, fresnel2, fresnelAt(value)) : mix(towards1, towards2, 0.5 - 0.5 * value);
      } else {
        // Rays that pass close by a sphere may meet the ground behind its facets.
        bool nearSphere = false;
        for (int dx = -1; dx <= 1; dx++)
          for (int dy = -1; dy <= 1; dy++) {
            double v = 0;
            if (meet(view.direction(px + dx, py + dy), v) != 2) nearSphere = true;
          }
        if (nearSphere) continue;
        const double a = std::clamp((value - farDist) / (nearDist - farDist), 0.0, 1.0);
        expected = mix(ground1, ground2, a);
        tolerance = 1e-5;
      }
      checked[what]++;
      const bool fits = std::fabs(p[0] - expected.r) < tolerance && std::fabs(p[1] - expected.g) < tolerance &&
                        std::fabs(p[2] - expected.b) < tolerance;
      if (!fits && off++ < 5)
        ADD_FAILURE() << "pixel (" << px << ", " << py << ") of " << what << ": " << p[0] << " " << p[1] << " " << p[2]
                      << ", expected " << expected.r << " " << expected.g << " " << expected.b;
    }
  EXPECT_EQ(off, 0);
  for (int s = 0; s < 3; s++) EXPECT_GT(checked[s], 100) << s;
  for (int s = 0; s < 2; s++) {
    SCOPED_TRACE(s);
    EXPECT_GT(centreCos[s], 0.99);
    EXPECT_GT(rim[s], centre[s] + 0.3) << "the rim is no brighter than the centre";
  }
}

}  // namespace
