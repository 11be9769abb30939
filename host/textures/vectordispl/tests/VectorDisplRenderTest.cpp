// scenes/hostvectordispl.json through tesk-render, at half its size, with
// meshes and a normal texture the test writes beside it: the normal-mapped
// plane's channel 131 against the analytic normal of the height field its
// texture encodes, and the bake's sphere against the analytic displacement
// of the displaced sphere (and its normal), both in the basis the test
// finds by intersecting each pixel's ray with the low sphere itself.
#include "platform/imagefile/ImageFile.h"
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>

namespace {

using Vec = std::array<double, 3>;

Vec operator+(const Vec& a, const Vec& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec operator-(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec operator*(const Vec& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec unit(const Vec& a) { return a * (1 / std::sqrt(dot(a, a))); }
// The coordinates of v in the basis (e0, e1, e2).
Vec coordinates(const Vec& v, const Vec& e0, const Vec& e1, const Vec& e2) {
  const double det = dot(cross(e0, e1), e2);
  return {dot(v, cross(e1, e2)) / det, dot(v, cross(e2, e0)) / det, dot(v, cross(e0, e1)) / det};
}

// The scene's frame: an orthographic view 4.8 wide looking down -z; the
// test renders it 96 x 48, 0.05 a pixel. The plane [-1, 1]^2 sits at x =
// -1.2, the spheres at x = 1.2.
constexpr int kWidth = 96, kHeight = 48;
constexpr double kPixel = 4.8 / kWidth;
constexpr double kPlaneX = -1.2, kSphereX = 1.2;
constexpr int kPlanePixels = 40;
double pixelX(int x) { return -2.4 + (x + 0.5) * kPixel; }
double pixelY(int y) { return 1.2 - (y + 0.5) * kPixel; }

// The height field the normal texture encodes, over the plane's [-1, 1]^2.
constexpr double kHeight0 = 0.12, kWave = 2 * M_PI;
Vec fieldNormal(double x, double y) {
  const double hx = kHeight0 * kWave * std::cos(kWave * x) * std::sin(kWave * y);
  const double hy = kHeight0 * kWave * std::sin(kWave * x) * std::cos(kWave * y);
  return unit({-hx, -hy, 1});
}

// The texture of n x n texels over the plane, the normal in the plane's
// basis (U, -V, W) as the normal map decodes it: red and green signed,
// blue as it is. The test's has one texel per pixel the plane covers.
TUtils::Image normalTexture(int n) {
  TUtils::Image image(n, n);
  const double texel = 2.0 / n;
  for (int y = 0; y < n; y++)
    for (int x = 0; x < n; x++) {
      const Vec m = fieldNormal(-1 + (x + 0.5) * texel, 1 - (y + 0.5) * texel);
      float* p = image.pixel(x, y);
      p[0] = float((m[0] + 1) / 2), p[1] = float((-m[1] + 1) / 2), p[2] = float(m[2]), p[3] = 1;
    }
  return image;
}

// The spheres: rings j = 0..M from the top (theta = pi j / M), segments
// i = 0..N (phi = -pi + 2 pi i / N, the seam at the back); texture (i / N,
// 1 - j / M); radius 1, or 1 + 0.1 sin 4 theta displaced.
constexpr int kSegments = 320, kRings = 160;
constexpr double kAmplitude = 0.1;
double displacement(double theta) { return kAmplitude * std::sin(4 * theta); }
double displacementSlope(double theta) { return 4 * kAmplitude * std::cos(4 * theta); }
Vec direction(double theta, double phi) {
  return {std::sin(theta) * std::sin(phi), std::cos(theta), std::sin(theta) * std::cos(phi)};
}
double ringTheta(int j) { return M_PI * j / kRings; }
double segmentPhi(int i) { return -M_PI + 2 * M_PI * i / kSegments; }
Vec sphereVertex(int i, int j, bool displaced) {
  const double t = ringTheta(j);
  return direction(t, segmentPhi(i)) * (1 + (displaced ? displacement(t) : 0));
}
int vertexIndex(int i, int j) { return j * (kSegments + 1) + i; }
// The two triangles of cell (i, j), counter-clockwise from outside; the
// ones that collapse at the poles are left out.
std::vector<std::array<int, 3>> cellTriangles(int i, int j) {
  std::vector<std::array<int, 3>> t;
  const int a = vertexIndex(i, j), b = vertexIndex(i, j + 1), c = vertexIndex(i + 1, j + 1), d = vertexIndex(i + 1, j);
  if (j < kRings - 1) t.push_back({a, b, c});
  if (j > 0) t.push_back({a, c, d});
  return t;
}

std::string sphereObj(bool displaced) {
  std::ostringstream o;
  o.precision(9);
  for (int j = 0; j <= kRings; j++)
    for (int i = 0; i <= kSegments; i++) {
      const Vec p = sphereVertex(i, j, displaced), n = direction(ringTheta(j), segmentPhi(i));
      o << "v " << p[0] << " " << p[1] << " " << p[2] << "\nvt " << double(i) / kSegments << " "
        << 1 - double(j) / kRings << "\nvn " << n[0] << " " << n[1] << " " << n[2] << "\n";
    }
  for (int j = 0; j < kRings; j++)
    for (int i = 0; i < kSegments; i++)
      for (const auto& t : cellTriangles(i, j)) {
        o << "f";
        for (int k : t) o << " " << k + 1 << "/" << k + 1 << "/" << k + 1;
        o << "\n";
      }
  return o.str();
}

const char* const kPlaneObj =
    "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3\nf 1/1 3/3 4/4\n";

// What the renderer sees of the low sphere along a pixel's ray: the point,
// its texture coordinates and the uvw basis (U, V from the hit triangle's
// edges and texture edges, W the interpolated vertex normal), all unit.
struct LowHit {
  Vec P, U, V, W;
  double u = 0, v = 0;
};

bool hitLowSphere(double x, double y, LowHit& hit) {
  const double z = std::sqrt(std::max(0.0, 1 - x * x - y * y));
  const double theta = std::acos(std::clamp(y, -1.0, 1.0)), phi = std::atan2(x, z);
  const int jc = int(theta / M_PI * kRings), ic = int((phi + M_PI) / (2 * M_PI) * kSegments);
  for (int j = std::max(0, jc - 2); j <= std::min(kRings - 1, jc + 2); j++)
    for (int i = std::max(0, ic - 2); i <= std::min(kSegments - 1, ic + 2); i++)
      for (const auto& t : cellTriangles(i, j)) {
        Vec p[3], uv[3], n[3];
        for (int k = 0; k < 3; k++) {
          const int ii = t[k] % (kSegments + 1), jj = t[k] / (kSegments + 1);
          p[k] = sphereVertex(ii, jj, false);
          uv[k] = {double(ii) / kSegments, 1 - double(jj) / kRings, 0};
          n[k] = direction(ringTheta(jj), segmentPhi(ii));
        }
        const Vec e1 = p[1] - p[0], e2 = p[2] - p[0];
        const double det = e1[0] * e2[1] - e2[0] * e1[1];  // the projection on the view plane
        if (det <= 0) continue;
        const double b1 = ((x - p[0][0]) * e2[1] - e2[0] * (y - p[0][1])) / det;
        const double b2 = (e1[0] * (y - p[0][1]) - (x - p[0][0]) * e1[1]) / det;
        if (b1 < 0 || b2 < 0 || b1 + b2 > 1) continue;
        const double b0 = 1 - b1 - b2;
        hit.P = p[0] * b0 + p[1] * b1 + p[2] * b2;
        hit.u = uv[0][0] * b0 + uv[1][0] * b1 + uv[2][0] * b2;
        hit.v = uv[0][1] * b0 + uv[1][1] * b1 + uv[2][1] * b2;
        const Vec t1 = uv[1] - uv[0], t2 = uv[2] - uv[0];
        const double d = t1[0] * t2[1] - t2[0] * t1[1];
        hit.U = unit((e1 * t2[1] - e2 * t1[1]) * (1 / d));
        hit.V = unit((e2 * t1[0] - e1 * t2[0]) * (1 / d));
        hit.W = unit(n[0] * b0 + n[1] * b1 + n[2] * b2);
        return true;
      }
  return false;
}

class VectorDisplRender : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    dir = new TUtils::TempFolder;
    const std::string scene = TUtils::editedText(std::string(TESK_SOURCE_DIR) + "/scenes/hostvectordispl.json",
                                                 {{"\"width\": 192, \"height\": 96", "\"width\": 96, \"height\": 48"},
                                                  {"\"samples\": 16", "\"samples\": 1"},
                                                  {"out/hostvectordispl.png", dir->file("vd.exr")}});
    ASSERT_FALSE(scene.empty());
    dir->write("scene.json", scene);
    dir->write("vdplane.obj", kPlaneObj);
    dir->write("vdsphere.obj", sphereObj(false));
    dir->write("vdsphere-displaced.obj", sphereObj(true));
    std::string why;
    ASSERT_TRUE(TUtils::writeEXR(dir->file("vdnormals.exr"), normalTexture(kPlanePixels), why)) << why;
    const TUtils::RunResult r = TUtils::runRender("-q " + dir->file("scene.json"));
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    errors = r.errors;
    ASSERT_TRUE(TUtils::readEXR(dir->file("vd.exr"), colour, why)) << why;
    ASSERT_TRUE(TUtils::readEXR(dir->file("vd.131.exr"), normals, why)) << why;
  }
  static void TearDownTestSuite() { delete dir; }

  static TUtils::TempFolder* dir;
  static std::string errors;
  static TUtils::Image colour, normals;
};

TUtils::TempFolder* VectorDisplRender::dir = nullptr;
std::string VectorDisplRender::errors;
TUtils::Image VectorDisplRender::colour, VectorDisplRender::normals;

TEST_F(VectorDisplRender, ThePlanesNormalsAreTheHeightFieldsAnalyticOnes) {
  ASSERT_EQ(normals.width, kWidth);
  EXPECT_EQ(errors, "");
  double worst = 0;
  int pixels = 0;
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) {
      const double px = pixelX(x) - kPlaneX, py = pixelY(y);
      if (std::fabs(px) > 1 || std::fabs(py) > 1) continue;
      const Vec want = fieldNormal(px, py);
      const float* got = normals.pixel(x, y);
      for (int k = 0; k < 3; k++) worst = std::max(worst, std::fabs(got[k] - want[k]));
      pixels++;
    }
  EXPECT_EQ(pixels, kPlanePixels * kPlanePixels);
  EXPECT_LT(worst, 1e-3);
}

// The scene's own texture (80 x 80, for its full size) encodes the same field.
TEST_F(VectorDisplRender, TheScenesTextureEncodesTheSameField) {
  TUtils::Image scene;
  std::string why;
  ASSERT_TRUE(TUtils::readEXR(std::string(TESK_SOURCE_DIR) + "/scenes/vdnormals.exr", scene, why)) << why;
  const TUtils::Image want = normalTexture(2 * kPlanePixels);
  ASSERT_EQ(scene.width, want.width);
  ASSERT_EQ(scene.height, want.height);
  double worst = 0;
  for (size_t i = 0; i < want.rgba.size(); i++) worst = std::max(worst, double(std::fabs(scene.rgba[i] - want.rgba[i])));
  EXPECT_LT(worst, 1e-6);
}

TEST_F(VectorDisplRender, TheBakedSphereHoldsTheAnalyticDisplacementAndNormal) {
  ASSERT_EQ(colour.width, kWidth);
  // The scene's amount and shift.
  const double amount = 0.2, shift = -0.1;
  double worstD = 0, worstN = 0;
  int pixels = 0;
  for (int y = 0; y < kHeight; y++)
    for (int x = 0; x < kWidth; x++) {
      const double sx = pixelX(x) - kSphereX, sy = pixelY(y);
      LowHit hit;
      // The rim, where the view grazes the facets, is left out.
      if (sx * sx + sy * sy > 0.85 * 0.85 || !hitLowSphere(sx, sy, hit)) continue;
      const double theta = M_PI * (1 - hit.v), phi = 2 * M_PI * hit.u - M_PI;
      const Vec e = direction(theta, phi);
      const Vec wantD = coordinates(e * displacement(theta), hit.U, hit.V, hit.W);
      // The displaced sphere's normal: along the radius, leaning against
      // the slope of its radius in theta.
      const double r = 1 + displacement(theta);
      const Vec eTheta = {std::cos(theta) * std::sin(phi), -std::sin(theta), std::cos(theta) * std::cos(phi)};
      const Vec wantN = coordinates(unit(e - eTheta * (displacementSlope(theta) / r)), hit.U, hit.V * -1, hit.W);
      const float* c = colour.pixel(x, y);
      const Vec gotD = {(c[0] - 0.5) * 2 * amount, (c[1] - 0.5) * 2 * amount, c[2] * amount + shift};
      const float* n = normals.pixel(x, y);
      for (int k = 0; k < 3; k++) {
        worstD = std::max(worstD, std::fabs(gotD[k] - wantD[k]));
        worstN = std::max(worstN, std::fabs(n[k] - wantN[k]));
      }
      pixels++;
    }
  EXPECT_GT(pixels, 800);
  EXPECT_LT(worstD, 0.01 * kAmplitude);
  EXPECT_LT(worstN, 1e-3);
}

}  // namespace
