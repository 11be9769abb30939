// UVWGenChannel through tesk-render on the spot mesh of the shared data
// (its OBJ uvs fill map channel 1), every sample through its pixel's
// centre, the uvw test texture as a light material: each hit shows the
// file's uv interpolated at the hit, found by casting the pixel's ray
// against every triangle of the file (the test's own reader and
// intersection). Then with `uvwgen` set: the chained generator's uvw and,
// where it crops, no colour.
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

const int width = 48, height = 36;
const double fovDegrees = 40;
const double eye[3] = {2.2, 0.6, 2.4};

std::string spotPath() { return std::string(TESK_DATA_DIR) + "/meshes/spot.obj"; }

struct Obj {
  std::vector<double> v, vt;        // three and two numbers each
  std::vector<int> faces, uvFaces;  // three per triangle, from 0
};

Obj readObj(const std::string& path) {
  Obj o;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string key;
    s >> key;
    if (key == "v") {
      double x, y, z;
      s >> x >> y >> z;
      o.v.insert(o.v.end(), {x, y, z});
    } else if (key == "vt") {
      double u, w;
      s >> u >> w;
      o.vt.insert(o.vt.end(), {u, w});
    } else if (key == "f") {
      std::string corner;
      for (int k = 0; k < 3 && s >> corner; k++) {
        o.faces.push_back(std::stoi(corner) - 1);
        o.uvFaces.push_back(std::stoi(corner.substr(corner.find('/') + 1)) - 1);
      }
    }
  }
  return o;
}

// The ray of pixel centre (px, py) of a pinhole camera at `eye` looking at
// the origin, y up.
void pixelRay(int px, int py, double d[3]) {
  double f[3] = {-eye[0], -eye[1], -eye[2]};
  const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
  for (double& c : f) c /= fl;
  double r[3] = {-f[2], 0, f[0]};  // forward x (0, 1, 0)
  const double rl = std::sqrt(r[0] * r[0] + r[2] * r[2]);
  r[0] /= rl, r[2] /= rl;
  const double u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
  const double s = 2 * std::tan(fovDegrees * M_PI / 360) / width;
  const double cx = (px + 0.5 - width / 2.0) * s, cy = -(py + 0.5 - height / 2.0) * s;
  for (int k = 0; k < 3; k++) d[k] = r[k] * cx + u[k] * cy + f[k];
}

// The nearest triangle along the ray and its barycentric (b1, b2) of
// corners 1 and 2; -1 for none.
int nearestHit(const Obj& o, const double d[3], double& b1, double& b2) {
  int best = -1;
  double bestT = 1e30;
  for (size_t i = 0; i < o.faces.size() / 3; i++) {
    const double* p0 = &o.v[3 * o.faces[3 * i]];
    const double* p1 = &o.v[3 * o.faces[3 * i + 1]];
    const double* p2 = &o.v[3 * o.faces[3 * i + 2]];
    double e1[3], e2[3], s[3];
    for (int k = 0; k < 3; k++) e1[k] = p1[k] - p0[k], e2[k] = p2[k] - p0[k], s[k] = eye[k] - p0[k];
    const double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
    const double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    if (std::fabs(det) < 1e-15) continue;
    const double a = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) / det;
    const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
    const double b = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) / det;
    const double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
    if (a < 0 || b < 0 || a + b > 1 || t <= 1e-9 || t >= bestT) continue;
    bestT = t, best = int(i), b1 = a, b2 = b;
  }
  return best;
}

std::string scene(const std::string& output, const std::string& generators) {
  return "{\"render\": {\"width\": " + std::to_string(width) + ", \"height\": " + std::to_string(height) +
         ", \"samples\": 1, \"jitter\": false, \"output\": \"" + output +
         "\", \"camera\": {\"position\": [2.2, 0.6, 2.4], \"target\": [0, 0, 0], \"up\": [0, 1, 0], \"fov\": 40}},\n"
         "\"plugins\": [\n" +
         generators +
         "{\"type\": \"GeomStaticMesh\", \"name\": \"spot\", \"obj\": \"" + spotPath() +
         "\"},\n"
         "{\"type\": \"TestMappedTexture\", \"name\": \"uvwTex\", \"params\": {\"use_3d_mapping\": false, \"wrap\": "
         "false, \"uvwgen\": \"@chan\", \"nouvw_color\": [0, 0, 0, 0]}},\n"
         "{\"type\": \"TestBSDFMtl\", \"name\": \"mtl\", \"params\": {\"bsdf\": \"light\", \"color\": \"@uvwTex\"}},\n"
         "{\"type\": \"Node\", \"name\": \"cow\", \"params\": {\"geometry\": \"@spot\", \"material\": \"@mtl\"}},\n"
         "{\"type\": \"SettingsEnvironment\", \"name\": \"sky\", \"params\": {\"bg_color\": [0, 0, 0]}}\n]}\n";
}

Image render(const TempFolder& dir, const std::string& name, const std::string& generators) {
  const std::string out = dir.file(name + ".exr");
  const std::string path = dir.write(name + ".json", scene(out, generators));
  const std::string plugins = std::string("-plugindir \"") + TESK_PLUGIN_DIR + ";" + TESK_TEST_PLUGIN_DIR + "\" ";
  const RunResult r = runRender(plugins + "-q " + path);
  EXPECT_EQ(r.exitCode, 0) << r.errors;
  return readImage(out);
}

TEST(ChannelRender, HitsShowTheFilesUVAndTheChainedGenerator) {
  const Obj obj = readObj(spotPath());
  ASSERT_GT(obj.faces.size(), 1000u);
  ASSERT_EQ(obj.faces.size(), obj.uvFaces.size());
  TempFolder dir;
  struct Case {
    const char* label;
    std::string generators;
    float shift;  // added to u by the chain (0: no chain)
    bool cropped;
  } cases[] = {
      {"channel 1", "{\"type\": \"UVWGenChannel\", \"name\": \"chan\", \"params\": {\"uvw_channel\": 1}},\n", 0, false},
      {"through a chained generator",
       "{\"type\": \"UVWGenChannel\", \"name\": \"inner\", \"params\": {\"uvw_channel\": 1, \"wrap_mode\": 1, "
       "\"crop_u\": 1, \"uvw_transform\": {\"matrix\": [[1, 0, 0], [0, 1, 0], [0, 0, 1]], \"offset\": [0.5, 0, 0]}}},\n"
       "{\"type\": \"UVWGenChannel\", \"name\": \"chan\", \"params\": {\"uvw_channel\": 7, \"uvwgen\": \"@inner\"}},\n",
       0.5f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Image image = render(dir, c.cropped ? "chained" : "plain", c.generators);
    ASSERT_EQ(image.width, width);
    int hits = 0, croppedHits = 0;
    for (int py = 0; py < height; py++)
      for (int px = 0; px < width; px++) {
        double d[3], b1 = 0, b2 = 0;
        pixelRay(px, py, d);
        const int face = nearestHit(obj, d, b1, b2);
        const float* p = image.pixel(px, py);
        if (face < 0) {
          EXPECT_EQ(p[0] + p[1] + p[2], 0) << "pixel " << px << ", " << py;
          continue;
        }
        // Near a triangle's edge the renderer may take the neighbour.
        if (b1 < 1e-3 || b2 < 1e-3 || 1 - b1 - b2 < 1e-3) continue;
        const double* t0 = &obj.vt[2 * obj.uvFaces[3 * face]];
        const double* t1 = &obj.vt[2 * obj.uvFaces[3 * face + 1]];
        const double* t2 = &obj.vt[2 * obj.uvFaces[3 * face + 2]];
        const double u = (1 - b1 - b2) * t0[0] + b1 * t1[0] + b2 * t2[0] + c.shift;
        const double v = (1 - b1 - b2) * t0[1] + b1 * t1[1] + b2 * t2[1];
        if (c.cropped && u > 1) {
          // Not valid: the texture gives no colour.
          if (u > 1 + 1e-4) {
            EXPECT_EQ(p[0] + p[1] + p[2], 0) << "pixel " << px << ", " << py;
          }
          croppedHits++;
          continue;
        }
        EXPECT_NEAR(p[0], u, 1e-4) << "pixel " << px << ", " << py;
        EXPECT_NEAR(p[1], v, 1e-4) << "pixel " << px << ", " << py;
        hits++;
      }
    EXPECT_GT(hits, 200);
    if (c.cropped) {
      EXPECT_GT(croppedHits, 20);
    }
  }
}

}  // namespace
