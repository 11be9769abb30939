// scenes/xsihair.json made small (one sample through each pixel's centre)
// on 1 and 8 threads, one image, each object as its node gives it: the
// strands in their root colours and greys, the root-to-tip fan darker at
// the roots, the sprites exactly dark red, the quad red through its ID-1
// fog and blue through its ID-2 fog, and the ID switch's two greys. And
// texRenderHair on strands of known vertices: every pixel's p against the
// position along the strand of the point nearest the pixel's ray, found by
// the test's own segment-ray distance.
#include "platform/testing/PinholeReference.h"
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace TUtils;

// A namespace of its own: the folder's tests are built as one unit.
namespace xsihairrender {

// The values make_xsihair.py writes.
constexpr int strands = 10;
const Color background(0.05f, 0.05f, 0.08f);

bool isBackground(const float* p) {
  return std::fabs(p[0] - background.r) < 1e-6f && std::fabs(p[1] - background.g) < 1e-6f &&
         std::fabs(p[2] - background.b) < 1e-6f;
}

TEST(XSIHairScene, OneAndEightThreadsAndWhatItShows) {
  TempFolder dir;
  const std::string scenes = std::string(TESK_SOURCE_DIR) + "/scenes/";
  const std::string text = editedText(scenes + "xsihair.json", {
      {"\"width\": 240, \"height\": 160, \"samples\": 4, \"seed\": 1, \"output\": \"out/xsihair.png\"",
       "\"width\": 96, \"height\": 64, \"samples\": 1, \"jitter\": false, \"output\": \"" + dir.file("one.exr") + "\""},
  });
  ASSERT_FALSE(text.empty());
  Image one, eight;
  ASSERT_TRUE(renderOnOneAndEight(dir.write("xsihair.json", text), dir.file("one.exr"), dir.file("eight.exr"), one,
                                  eight));
  ASSERT_EQ(one.width, 96);
  EXPECT_EQ(differingValues(one, eight), 0);

  // The scene's root colours (hues s / 10 at saturation 0.8, value 1, to
  // three decimals) and greys.
  std::vector<Color> roots;
  for (int s = 0; s < strands; s++) {
    const float h = 6.0f * float(s) / strands, f = h - std::floor(h);
    const float p = 0.2f, q = 1 - 0.8f * f, t = 1 - 0.8f * (1 - f);
    const Color c[6] = {{1, t, p}, {q, 1, p}, {p, 1, t}, {p, q, 1}, {t, p, 1}, {1, p, q}};
    const Color& k = c[int(h) % 6];
    roots.push_back(Color(std::round(k.r * 1000) / 1000, std::round(k.g * 1000) / 1000, std::round(k.b * 1000) / 1000));
  }
  auto nearest = [](const std::vector<float>& values, float v) {
    float best = 1e9f;
    for (float x : values) best = std::min(best, std::fabs(x - v));
    return best;
  };
  std::vector<float> greys;
  for (int s = 0; s < strands; s++) greys.push_back(std::round((0.2f + 0.8f * s / (strands - 1)) * 1000) / 1000);

  // Thirds across, the hair above row 35, the row of flat things below.
  std::set<int> coloursSeen, greysSeen;
  int tipPixels = 0, sprite = 0, redFog = 0, blueFog = 0, quarter = 0, threeQuarters = 0;
  float tipTop = 0, tipBottom = 0;
  int tipTopCount = 0, tipBottomCount = 0;
  for (int y = 0; y < one.height; y++)
    for (int x = 0; x < one.width; x++) {
      const float* p = one.pixel(x, y);
      if (isBackground(p)) continue;
      SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(y));
      const int third = x < 32 ? 0 : x < 64 ? 1 : 2;
      if (y < 35) {
        if (third == 0) {
          int match = -1;
          for (int s = 0; s < strands; s++)
            if (std::fabs(p[0] - roots[s].r) < 1e-5f && std::fabs(p[1] - roots[s].g) < 1e-5f &&
                std::fabs(p[2] - roots[s].b) < 1e-5f)
              match = s;
          EXPECT_GE(match, 0) << "not a root colour: " << p[0] << " " << p[1] << " " << p[2];
          coloursSeen.insert(match);
        } else if (third == 1) {
          EXPECT_EQ(p[0], p[1]);
          EXPECT_EQ(p[1], p[2]);
          EXPECT_LT(nearest(greys, p[0]), 1e-5f) << p[0];
          greysSeen.insert(int(std::lround(p[0] * 1000)));
        } else {
          tipPixels++;
          EXPECT_GT(p[0], p[1]);
          EXPECT_GT(p[1], p[2]);
          (y < 18 ? tipTop : tipBottom) += p[0];
          (y < 18 ? tipTopCount : tipBottomCount)++;
        }
      } else {
        if (third == 0) {
          sprite += p[0] == 0.5f && p[1] == 0 && p[2] == 0;
        } else if (third == 1) {
          redFog += x < 46 && p[0] > p[2] + 0.2f;
          blueFog += x > 50 && p[2] > p[0] + 0.2f;
        } else {
          quarter += x < 82 && p[0] == 0.25f && p[1] == 0.25f && p[2] == 0.25f;
          threeQuarters += x > 86 && p[0] == 0.75f && p[1] == 0.75f && p[2] == 0.75f;
        }
      }
    }
  EXPECT_GE(coloursSeen.size(), 8u) << "each strand its own root colour";
  EXPECT_GE(greysSeen.size(), 8u) << "each strand its own grey";
  ASSERT_GT(tipPixels, 50);
  ASSERT_GT(tipTopCount, 0);
  ASSERT_GT(tipBottomCount, 0);
  EXPECT_GT(tipTop / tipTopCount, 2 * (tipBottom / tipBottomCount)) << "tips brighter than roots";
  EXPECT_GT(sprite, 30);
  EXPECT_GT(redFog, 100);
  EXPECT_GT(blueFog, 100);
  EXPECT_GT(quarter, 60);
  EXPECT_GT(threeQuarters, 60);
}

// Three bent strands of five vertices, texRenderHair with crossover 0 and a
// yellow tip colour: every hair pixel shows (p, p, 0) on blue.
TEST(XSIHairScene, StrandPositionIsThatOfThePointNearestTheRay) {
  constexpr int count = 5, W = 48, H = 48;
  std::vector<Vector> v;
  for (int s = 0; s < 3; s++)
    for (int k = 0; k < count; k++) {
      const float t = float(k) / (count - 1);
      v.push_back(Vector(-0.6f + 0.6f * s + 0.15f * t * t, 1.1f * t, 0.4f * t * t - 0.2f * s * t));
    }
  const Vector eye(0, 0.55f, 3), target(0, 0.55f, 0);
  const float fov = 40;
  TempFolder dir;
  std::ostringstream scene, vertices, widths;
  for (size_t i = 0; i < v.size(); i++) {
    vertices << (i ? ", " : "") << "[" << v[i].x << ", " << v[i].y << ", " << v[i].z << "]";
    widths << (i ? ", " : "") << 0.06;
  }
  scene << R"({"render": {"width": 48, "height": 48, "samples": 1, "jitter": false, "output": ")" << dir.file("one.exr")
        << R"(",
    "camera": {"position": [0, 0.55, 3], "target": [0, 0.55, 0], "up": [0, 1, 0], "fov": 40}},
  "plugins": [
    {"type": "SettingsEnvironment", "name": "sky", "params": {"bg_color": [0, 0, 1]}},
    {"type": "xsiUVWGenChannel", "name": "strandUVW", "params": {}},
    {"type": "texRenderHair", "name": "position", "params": {"uvwgen": "@strandUVW", "root_crossover_tex": 0,
      "a_color_tex": [0, 1, 1, 1], "b_color_tex": [1, 1, 0, 1]}},
    {"type": "TestBSDFMtl", "name": "glow", "params": {"bsdf": "light", "color": "@position"}},
    {"type": "GeomMayaHair", "name": "hair", "params": {"num_hair_vertices": [5, 5, 5], "hair_vertices": [)"
        << vertices.str() << R"(], "widths": [)" << widths.str() << R"(], "opacity": 1.0}},
    {"type": "Node", "name": "hairNode", "params": {"geometry": "@hair", "material": "@glow"}}]})";
  Image one, eight;
  ASSERT_TRUE(renderOnOneAndEight(dir.write("strands.json", scene.str()), dir.file("one.exr"), dir.file("eight.exr"),
                                  one, eight));
  EXPECT_EQ(differingValues(one, eight), 0);
  const PinholeReference camera(eye, target, Vector(0, 1, 0), float(fov * M_PI / 180), W, H);
  int checked = 0;
  float highest = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      const float* c = one.pixel(x, y);
      if (c[2] > 0.5f) continue;  // the sky
      highest = std::max(highest, c[0]);
      // The segment nearest the ray, in double: the closest points of the
      // ray's line and the segment's, the segment's parameter clamped.
      const Vector d = camera.direction(x, y);
      double best = 1e30, bestT = 0;
      int bestSegment = 0;
      for (int s = 0; s < 3; s++)
        for (int i = 0; i + 1 < count; i++) {
          const Vector& a = v[size_t(s * count + i)];
          const Vector& b = v[size_t(s * count + i + 1)];
          const double e[3] = {double(b.x) - a.x, double(b.y) - a.y, double(b.z) - a.z};
          const double w[3] = {double(a.x) - eye.x, double(a.y) - eye.y, double(a.z) - eye.z};
          const double dd[3] = {d.x, d.y, d.z};
          auto dot = [](const double* p, const double* q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; };
          const double A = dot(dd, dd), B = dot(dd, e), C = dot(e, e), D = dot(dd, w), E = dot(e, w);
          double t = (A * C - B * B) > 1e-12 ? (B * D - A * E) / (A * C - B * B) : 0;
          t = std::clamp(t, 0.0, 1.0);
          const double u = (D + B * t) / A;  // the ray's point nearest the segment's point at t
          double dist2 = 0;
          for (int k = 0; k < 3; k++) dist2 += std::pow(w[k] + t * e[k] - u * dd[k], 2);
          if (dist2 < best) best = dist2, bestT = t, bestSegment = i;
        }
      // Near a joint or an end the ribbon and the nearest segment may disagree.
      if (bestT < 0.02 || bestT > 0.98) continue;
      const double p = (bestSegment + bestT) / (count - 1);
      ASSERT_NEAR(c[0], p, 1e-4) << x << ", " << y;
      ASSERT_NEAR(c[1], p, 1e-4) << x << ", " << y;
      checked++;
    }
  EXPECT_GT(checked, 60);
  EXPECT_GT(highest, 0.97f) << "the last segments' far ends";
}

}  // namespace xsihairrender
