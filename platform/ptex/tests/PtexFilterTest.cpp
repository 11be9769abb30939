// The filters against values known without them: constant textures, the
// bilinear formula, the border modes, seams between faces of different
// resolutions (against a kernel laid over both faces by hand), mip-level
// blending, and the cubic family's equivalences.
#include "platform/ptex/Ptexture.h"
#include "platform/ptex/tests/PtexTestFiles.h"
#include "platform/testing/TempFolder.h"
#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using PtexTest::Face;
using PtexTest::FileSpec;

const PtexFilter::FilterType kAllTypes[] = {PtexFilter::f_point,    PtexFilter::f_bilinear,  PtexFilter::f_box,
                                            PtexFilter::f_gaussian, PtexFilter::f_bicubic,   PtexFilter::f_bspline,
                                            PtexFilter::f_catmullrom, PtexFilter::f_mitchell};

// A cache with one texture, from a sample file or from bytes in memory.
class Texture {
 public:
  explicit Texture(const std::string& path) : cache_(PtexCache::create(0, 100 << 20)) {
    Ptex::String error;
    tx_ = cache_->get(path.c_str(), error);
    EXPECT_TRUE(tx_) << error.c_str();
  }
  explicit Texture(const std::vector<uint8_t>& bytes) : bytes_(bytes) {
    // A folder of its own: every case runs in its own process, at the same time as others.
    path_ = folder_.file("texture.ptx");
    FILE* f = std::fopen(path_.c_str(), "wb");
    std::fwrite(bytes_.data(), 1, bytes_.size(), f);
    std::fclose(f);
    cache_ = PtexCache::create(0, 100 << 20);
    Ptex::String error;
    tx_ = cache_->get(path_.c_str(), error);
    EXPECT_TRUE(tx_) << error.c_str();
  }
  ~Texture() {
    if (tx_) tx_->release();
    cache_->release();
  }
  PtexTexture* get() const { return tx_; }
  PtexFilter* filter(PtexFilter::FilterType type, bool lerp = false, float sharpness = 0.0f) const {
    return PtexFilter::getFilter(tx_, PtexFilter::Options(type, lerp, sharpness));
  }

 private:
  std::vector<uint8_t> bytes_;
  TUtils::TempFolder folder_;
  std::string path_;
  PtexCache* cache_ = nullptr;
  PtexTexture* tx_ = nullptr;
};

// A 3 x 3 grid of quads of mixed resolutions (the displacement plane's
// layout) or a strip of triangles, every texel `value`; some faces stored
// as constant faces.
FileSpec constantSpec(int meshType, int dataType, float value) {
  FileSpec s;
  s.meshType = meshType;
  s.dataType = dataType;
  s.channels = 2;
  if (meshType == Ptex::mt_quad) {
    const int res[9][2] = {{3, 3}, {4, 4}, {3, 4}, {4, 4}, {4, 3}, {5, 5}, {4, 4}, {4, 4}, {4, 4}};
    for (int f = 0; f < 9; ++f) {
      Face face;
      face.ulog = res[f][0], face.vlog = res[f][1];
      int x = f % 3, y = f / 3;
      face.adjfaces[0] = y > 0 ? f - 3 : -1, face.adjedges[0] = 2;
      face.adjfaces[1] = x < 2 ? f + 1 : -1, face.adjedges[1] = 3;
      face.adjfaces[2] = y < 2 ? f + 3 : -1, face.adjedges[2] = 0;
      face.adjfaces[3] = x > 0 ? f - 1 : -1, face.adjedges[3] = 1;
      face.constant = f == 4 || f == 8;
      s.faces.push_back(face);
    }
  } else {
    // Triangles in a strip: face f's edge 1 meets face f + 1's edge 1.
    for (int f = 0; f < 4; ++f) {
      Face face;
      face.ulog = face.vlog = 3;
      if (f % 2 == 0 && f + 1 < 4) face.adjfaces[1] = f + 1, face.adjedges[1] = 1;
      if (f % 2 == 1) face.adjfaces[1] = f - 1, face.adjedges[1] = 1;
      if (f % 2 == 1 && f + 1 < 4) face.adjfaces[2] = f + 1, face.adjedges[2] = 0;
      if (f % 2 == 0 && f > 0) face.adjfaces[0] = f - 1, face.adjedges[0] = 2;
      face.constant = f == 2;
      s.faces.push_back(face);
    }
  }
  const int levels = 3;
  s.levelData.assign(levels, std::vector<std::vector<float>>(s.faces.size()));
  for (size_t f = 0; f < s.faces.size(); ++f) {
    for (int c = 0; c < s.channels; ++c) s.constants.push_back(value * float(c + 1) / 2.0f);
    if (s.faces[f].constant) continue;
    for (int level = 0; level < levels; ++level) {
      size_t texels = size_t(1) << (s.faces[f].ulog - level + s.faces[f].vlog - level);
      for (size_t t = 0; t < texels; ++t)
        for (int c = 0; c < s.channels; ++c) s.levelData[size_t(level)][f].push_back(value * float(c + 1) / 2.0f);
    }
  }
  return s;
}

// Every filter on a texture whose texels all hold one value gives that
// value anywhere, with any footprint: the weights sum to one.
TEST(PtexFilter, EveryFilterReturnsAConstantTexturesValue) {
  struct Case {
    const char* name;
    int mesh, data;
    bool difference;
    int tileLog;
  } cases[] = {
      {"quad uint8", Ptex::mt_quad, Ptex::dt_uint8, false, -1},
      {"quad uint16 differenced", Ptex::mt_quad, Ptex::dt_uint16, true, -1},
      {"quad half tiled", Ptex::mt_quad, Ptex::dt_half, false, 2},
      {"quad float", Ptex::mt_quad, Ptex::dt_float, false, -1},
      {"triangle uint8 differenced", Ptex::mt_triangle, Ptex::dt_uint8, true, -1},
      {"triangle float tiled", Ptex::mt_triangle, Ptex::dt_float, false, 2},
  };
  const float value = 0.4f;  // channels 0.2 and 0.4: exact in 8 and 16 bits
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileSpec spec = constantSpec(c.mesh, c.data, value);
    spec.difference = c.difference;
    spec.tileLog = c.tileLog;
    Texture tx(PtexTest::write(spec));
    ASSERT_TRUE(tx.get());
    const float step = c.data == Ptex::dt_uint8 ? 1.0f / 255 : c.data == Ptex::dt_uint16 ? 1.0f / 65535 : 1e-3f;
    for (PtexFilter::FilterType type : kAllTypes)
      for (bool lerp : {false, true}) {
        SCOPED_TRACE(testing::Message() << "filter " << type << (lerp ? " lerp" : ""));
        PtexFilter* f = tx.filter(type, lerp, 0.4f);
        ASSERT_TRUE(f);
        float worst = 0.0f;
        for (int k = 0; k < 200; ++k) {
          int face = int(rng() % spec.faces.size());
          float u = unit(rng), v = unit(rng);
          if (c.mesh == Ptex::mt_triangle && u + v > 1) u = 1 - u, v = 1 - v;
          float w = k % 4 == 0 ? 0.0f : std::pow(unit(rng), 3.0f);
          float result[3] = {-1, -1, -1};
          f->eval(result, 0, 3, face, u, v, w, 0, 0, w * unit(rng) * 2, 1.0f, k % 5 == 0 ? 0.05f : 0.0f);
          worst = std::max({worst, std::fabs(result[0] - value / 2), std::fabs(result[1] - value)});
          EXPECT_EQ(result[2], 0.0f) << "a channel past the file's";
        }
        EXPECT_LE(worst, step / 2 + 1e-5f);
        f->release();
      }
  }
}

// Bilinear with no footprint inside a face (a texel or more from its edges,
// where neighbours of other resolutions do not reach) is the bilinear
// interpolation of the four texels around (u, v).
TEST(PtexFilter, BilinearInsideAFaceInterpolatesTheFourNearestTexels) {
  TESK_REQUIRE_TEST_DATA();
  Texture tx(PtexTest::samplePath("flatsphere-cellnoise.ptx"));
  ASSERT_TRUE(tx.get());
  PtexFilter* f = tx.filter(PtexFilter::f_bilinear);
  std::mt19937 rng(3);
  float worst = 0.0f;
  for (int k = 0; k < 500; ++k) {
    int face = int(rng() % 306);
    Ptex::Res res = tx.get()->getFaceInfo(face).res;
    float x = 1.0f + float(rng() % 1000) / 1000.0f * float(res.u() - 2);
    float y = 1.0f + float(rng() % 1000) / 1000.0f * float(res.v() - 2);
    int i = std::min(int(x - 0.5f), res.u() - 2), j = std::min(int(y - 0.5f), res.v() - 2);
    float a = x - 0.5f - float(i), b = y - 0.5f - float(j);
    float t00[3], t10[3], t01[3], t11[3], got[3];
    tx.get()->getPixel(face, i, j, t00, 0, 3);
    tx.get()->getPixel(face, i + 1, j, t10, 0, 3);
    tx.get()->getPixel(face, i, j + 1, t01, 0, 3);
    tx.get()->getPixel(face, i + 1, j + 1, t11, 0, 3);
    f->eval(got, 0, 3, face, x / float(res.u()), y / float(res.v()), 0, 0, 0, 0);
    for (int c = 0; c < 3; ++c) {
      float want = (1 - a) * (1 - b) * t00[c] + a * (1 - b) * t10[c] + (1 - a) * b * t01[c] + a * b * t11[c];
      worst = std::max(worst, std::fabs(got[c] - want));
    }
  }
  f->release();
  EXPECT_LE(worst, 1e-5f);
}

// At u = 0 on a row of texel centres a bilinear lookup halves its weight
// between the edge texel and what lies past the edge: the edge texel again
// (clamp), nothing (black) or the opposite edge's texel (periodic). The
// same holds for v = 0 on a column.
TEST(PtexFilter, BorderModesPastTheEdge) {
  TESK_REQUIRE_TEST_DATA();
  struct Case {
    const char* file;
    Ptex::BorderMode mode;
  } cases[] = {{"bordermodes-clamp.ptx", Ptex::m_clamp},
               {"bordermodes-black.ptx", Ptex::m_black},
               {"bordermodes-periodic.ptx", Ptex::m_periodic}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Texture tx(PtexTest::samplePath(c.file));
    ASSERT_TRUE(tx.get());
    PtexFilter* f = tx.filter(PtexFilter::f_bilinear);
    const int n = tx.get()->getFaceInfo(0).res.u();
    for (int row = 0; row < n; ++row)
      for (bool alongV : {false, true}) {
        float edge[3], opposite[3], got[3];
        float centre = (float(row) + 0.5f) / float(n);
        if (!alongV) {
          tx.get()->getPixel(0, 0, row, edge, 0, 3);
          tx.get()->getPixel(0, n - 1, row, opposite, 0, 3);
          f->eval(got, 0, 3, 0, 0.0f, centre, 0, 0, 0, 0);
        } else {
          tx.get()->getPixel(0, row, 0, edge, 0, 3);
          tx.get()->getPixel(0, row, n - 1, opposite, 0, 3);
          f->eval(got, 0, 3, 0, centre, 0.0f, 0, 0, 0, 0);
        }
        for (int k = 0; k < 3; ++k) {
          float want = c.mode == Ptex::m_clamp ? edge[k] : c.mode == Ptex::m_black ? edge[k] / 2 : (edge[k] + opposite[k]) / 2;
          EXPECT_NEAR(got[k], want, 1e-5f) << "row " << row << (alongV ? " along v" : " along u");
        }
      }
    f->release();
  }
}

// Where two faces of the displacement plane meet (their resolutions differ),
// lookups just either side of the edge agree to a tenth of the step the
// point filter shows there, for footprints that cover a texel of either
// face (the coarsest are 1/8).
TEST(PtexFilter, NoSeamAcrossEdgesOfFacesOfDifferentResolutions) {
  TESK_REQUIRE_TEST_DATA();
  Texture tx(PtexTest::samplePath("dispplane-wave_lo-pPlane1.ptx"));
  ASSERT_TRUE(tx.get());
  const float eps = 1e-5f;
  // The point at distance d inside a face from its edge e, at t along the
  // edge counter-clockwise.
  auto at = [](int e, float t, float d, float& u, float& v) {
    switch (e) {
      case 0: u = t, v = d; break;
      case 1: u = 1 - d, v = t; break;
      case 2: u = 1 - t, v = 1 - d; break;
      default: u = d, v = 1 - t; break;
    }
  };
  PtexFilter* point = tx.filter(PtexFilter::f_point);
  for (PtexFilter::FilterType type : {PtexFilter::f_box, PtexFilter::f_gaussian, PtexFilter::f_bicubic}) {
    PtexFilter* f = tx.filter(type, false, 0.5f);
    for (float width : {0.0f, 0.15f, 0.3f}) {
      int edges = 0;
      for (int face = 0; face < tx.get()->numFaces(); ++face) {
        const Ptex::FaceInfo& fi = tx.get()->getFaceInfo(face);
        for (int e = 0; e < 4; ++e) {
          int g = fi.adjface(e);
          if (g < 0) continue;
          int ge = fi.adjedge(e);
          float step = 0.0f, seam = 0.0f;
          for (int k = 1; k < 32; ++k) {
            // Edges run opposite ways in the two faces.
            float t = float(k) / 32.0f, u1, v1, u2, v2, p1, p2, a, b;
            at(e, t, eps, u1, v1);
            at(ge, 1 - t, eps, u2, v2);
            point->eval(&p1, 0, 1, face, u1, v1, 0, 0, 0, 0);
            point->eval(&p2, 0, 1, g, u2, v2, 0, 0, 0, 0);
            f->eval(&a, 0, 1, face, u1, v1, width, 0, 0, width);
            f->eval(&b, 0, 1, g, u2, v2, width, 0, 0, width);
            step = std::max(step, std::fabs(p1 - p2));
            seam = std::max(seam, std::fabs(a - b));
          }
          ++edges;
          EXPECT_LE(seam, step / 10) << "filter " << type << " width " << width << " face " << face << " edge " << e;
        }
      }
      EXPECT_EQ(edges, 24);
    }
    f->release();
  }
  point->release();
}

// Two faces of a file written here: face 0 has 16 x 16 texels, face 1 4 x 4,
// and face 0's right edge is face 1's bottom edge, so face 1 lies turned a
// quarter: laid out beside face 0 (x, y) = (u, v), face 1's (u, v) sits at
// (x, y) = (1 + v, 1 - u). Every texel holds a smooth function of its centre
// there, face 1 a fifth higher, so the faces differ along the edge.
struct TwoFaces {
  static float value(float x, float y, int face) {
    return 0.3f + 0.2f * std::sin(3.0f * x) * std::cos(2.0f * y) + (face == 1 ? 0.2f : 0.0f);
  }
  // The centre of texel (i, j) of a face with 2^log texels a side, laid out.
  static void centre(int face, int log, int i, int j, float& x, float& y) {
    const float n = float(1 << log), u = (float(i) + 0.5f) / n, v = (float(j) + 0.5f) / n;
    if (face == 0) x = u, y = v;
    else x = 1 + v, y = 1 - u;
  }
  static FileSpec spec() {
    FileSpec s;
    s.dataType = Ptex::dt_float;
    s.channels = 1;
    const int logs[2] = {4, 2};
    for (int f = 0; f < 2; ++f) {
      Face face;
      face.ulog = face.vlog = logs[f];
      s.faces.push_back(face);
    }
    s.faces[0].adjfaces[Ptex::e_right] = 1, s.faces[0].adjedges[Ptex::e_right] = Ptex::e_bottom;
    s.faces[1].adjfaces[Ptex::e_bottom] = 0, s.faces[1].adjedges[Ptex::e_bottom] = Ptex::e_right;
    s.levelData.assign(3, std::vector<std::vector<float>>(2));
    for (int f = 0; f < 2; ++f) {
      const int n = 1 << logs[f];
      std::vector<float>& top = s.levelData[0][size_t(f)];
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
          float x, y;
          centre(f, logs[f], i, j, x, y);
          top.push_back(value(x, y, f));
        }
      for (int level = 1; level <= logs[f] && level < 3; ++level)
        s.levelData[size_t(level)][size_t(f)] =
            PtexTest::halveQuad(s.levelData[size_t(level - 1)][size_t(f)], logs[f] - level + 1, logs[f] - level + 1, 1);
      s.constants.push_back(s.levelData[0][size_t(f)][0]);
    }
    return s;
  }
  // A kernel of side `scale` (a tent of that radius, or a box of that side)
  // centred on (x, y), laid over the full-resolution texels of both faces.
  static float reference(bool box, float x, float y, float scale) {
    double sum = 0, weights = 0;
    for (int f = 0; f < 2; ++f) {
      const int log = f == 0 ? 4 : 2, n = 1 << log;
      const float side = 1.0f / float(n);
      for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
          float cx, cy;
          centre(f, log, i, j, cx, cy);
          auto along = [&](float c, float p) {
            if (box) return std::max(0.0f, std::min(c + side / 2, p + scale / 2) - std::max(c - side / 2, p - scale / 2));
            return std::max(0.0f, 1.0f - std::fabs(c - p) / scale) * side;
          };
          double w = double(along(cx, x)) * double(along(cy, y));
          sum += w * double(value(cx, cy, f));
          weights += w;
        }
    }
    return float(sum / weights);
  }
};

// Lookups approaching the edge of TwoFaces from either side meet at one
// value (no step however close they come): with no footprint, where both are
// the kernel of the larger texels laid over the texels of both faces where
// the adjacency puts them, and with footprints that read reduced levels of
// the finer face (with lerp, blended there and not on the coarser face).
TEST(PtexFilter, FacesOfDifferentResolutionsMeetWithoutAStep) {
  Texture tx(PtexTest::write(TwoFaces::spec()));
  ASSERT_TRUE(tx.get());
  struct Case {
    PtexFilter::FilterType type;
    bool lerp;
    float width;
    bool byHand;  // compared with TwoFaces::reference on the edge
  } cases[] = {{PtexFilter::f_bilinear, false, 0.0f, true},   {PtexFilter::f_box, false, 0.0f, true},
               {PtexFilter::f_bilinear, true, 0.1f, false},   {PtexFilter::f_mitchell, false, 0.02f, false},
               {PtexFilter::f_gaussian, true, 0.15f, false}};
  for (const Case& c : cases) {
    PtexFilter* f = tx.filter(c.type, c.lerp);
    for (float y : {0.3f, 0.45f, 0.5f, 0.62f, 0.7f}) {
      SCOPED_TRACE(testing::Message() << "filter " << c.type << " lerp " << c.lerp << " width " << c.width << " y " << y);
      const float w = c.width;
      float gap = 1.0f;
      for (float d : {1e-2f, 1e-3f, 1e-4f, 1e-6f}) {
        float fine, coarse;
        f->eval(&fine, 0, 1, 0, 1 - d, y, w, 0, 0, w);
        f->eval(&coarse, 0, 1, 1, 1 - y, d, w, 0, 0, w);
        EXPECT_LE(std::fabs(fine - coarse), std::max(gap, 1e-4f)) << "d " << d;
        gap = std::fabs(fine - coarse);
      }
      EXPECT_LE(gap, 1e-4f);
      if (!c.byHand) continue;
      const float want = TwoFaces::reference(c.type == PtexFilter::f_box, 1.0f, y, 0.25f);
      float fine, coarse;
      f->eval(&fine, 0, 1, 0, 1.0f, y, 0, 0, 0, 0);
      f->eval(&coarse, 0, 1, 1, 1 - y, 0.0f, 0, 0, 0, 0);
      EXPECT_NEAR(fine, want, 1e-4f);
      EXPECT_NEAR(coarse, want, 1e-4f);
    }
    f->release();
  }
}

// With lerp, a footprint between the sizes of two mip levels blends them:
// here level 0 holds 0.2 and level 1 0.8 everywhere, so the result runs from
// one to the other as the footprint grows, and without lerp it stays on one.
TEST(PtexFilter, LerpBlendsTheTwoLevelsAroundTheFootprint) {
  FileSpec spec = constantSpec(Ptex::mt_quad, Ptex::dt_float, 0.0f);
  for (size_t f = 0; f < spec.faces.size(); ++f) spec.faces[f].constant = false;
  spec.levelData.assign(2, std::vector<std::vector<float>>(spec.faces.size()));
  for (size_t f = 0; f < spec.faces.size(); ++f)
    for (int level = 0; level < 2; ++level) {
      size_t texels = size_t(1) << (spec.faces[f].ulog + spec.faces[f].vlog - 2 * level);
      spec.levelData[size_t(level)][f].assign(texels * 2, level == 0 ? 0.2f : 0.8f);
    }
  Texture tx(PtexTest::write(spec));
  ASSERT_TRUE(tx.get());
  const int face = 1;  // 16 x 16: level 0 texels are 1/16, level 1 texels 1/8
  for (PtexFilter::FilterType type : {PtexFilter::f_bilinear, PtexFilter::f_box, PtexFilter::f_gaussian, PtexFilter::f_mitchell}) {
    SCOPED_TRACE(testing::Message() << "filter " << type);
    PtexFilter* lerp = tx.filter(type, true);
    PtexFilter* plain = tx.filter(type, false);
    float previous = 0.0f;
    for (int k = 0; k <= 8; ++k) {
      float w = (1.0f / 16) * std::pow(2.0f, float(k) / 8.0f);
      float a, b;
      lerp->eval(&a, 0, 1, face, 0.5f, 0.5f, w, 0, 0, w);
      plain->eval(&b, 0, 1, face, 0.5f, 0.5f, w, 0, 0, w);
      EXPECT_GE(a, 0.2f - 1e-6f);
      EXPECT_LE(a, 0.8f + 1e-6f);
      if (k == 0) {
        EXPECT_NEAR(a, 0.2f, 1e-6f);
      }
      if (k > 0 && k < 8) {
        EXPECT_GT(a, previous) << "k " << k;
      }
      if (k < 8) {
        EXPECT_NEAR(b, 0.2f, 1e-6f);
      }
      previous = a;
    }
    EXPECT_NEAR(previous, 0.8f, 1e-5f);
    lerp->release();
    plain->release();
  }
}

// The cubic filters: general bicubic at sharpness 0, 1 and 2/3 is B-spline,
// Catmull-Rom and Mitchell; Catmull-Rom with no footprint passes through the
// texels at their centres (an interpolating kernel), B-spline does not.
TEST(PtexFilter, CubicFamily) {
  TESK_REQUIRE_TEST_DATA();
  Texture tx(PtexTest::samplePath("flatsphere-cellnoise.ptx"));
  ASSERT_TRUE(tx.get());
  struct Pair {
    float sharpness;
    PtexFilter::FilterType same;
  } pairs[] = {{0.0f, PtexFilter::f_bspline}, {1.0f, PtexFilter::f_catmullrom}, {2.0f / 3.0f, PtexFilter::f_mitchell}};
  std::mt19937 rng(11);
  for (const Pair& p : pairs) {
    PtexFilter* a = tx.filter(PtexFilter::f_bicubic, false, p.sharpness);
    PtexFilter* b = tx.filter(p.same);
    for (int k = 0; k < 100; ++k) {
      int face = int(rng() % 306);
      float u = float(rng() % 1000) / 1000, v = float(rng() % 1000) / 1000, w = float(rng() % 100) / 1000;
      float ra[3], rb[3];
      a->eval(ra, 0, 3, face, u, v, w, 0, 0, w);
      b->eval(rb, 0, 3, face, u, v, w, 0, 0, w);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(ra[c], rb[c], 1e-6f) << "sharpness " << p.sharpness;
    }
    a->release();
    b->release();
  }
  PtexFilter* cr = tx.filter(PtexFilter::f_catmullrom);
  PtexFilter* bs = tx.filter(PtexFilter::f_bspline);
  float crWorst = 0.0f, bsWorst = 0.0f;
  for (int k = 0; k < 200; ++k) {
    int face = int(rng() % 306);
    Ptex::Res res = tx.get()->getFaceInfo(face).res;
    int i = 2 + int(rng() % unsigned(res.u() - 4)), j = 2 + int(rng() % unsigned(res.v() - 4));
    float want[3], got[3], blurred[3];
    tx.get()->getPixel(face, i, j, want, 0, 3);
    float u = (float(i) + 0.5f) / float(res.u()), v = (float(j) + 0.5f) / float(res.v());
    cr->eval(got, 0, 3, face, u, v, 0, 0, 0, 0);
    bs->eval(blurred, 0, 3, face, u, v, 0, 0, 0, 0);
    for (int c = 0; c < 3; ++c) {
      crWorst = std::max(crWorst, std::fabs(got[c] - want[c]));
      bsWorst = std::max(bsWorst, std::fabs(blurred[c] - want[c]));
    }
  }
  EXPECT_LE(crWorst, 1e-5f);
  EXPECT_GT(bsWorst, 0.01f);
  cr->release();
  bs->release();
}

TEST(PtexFilter, InvalidOptionsGiveNoFilter) {
  TESK_REQUIRE_TEST_DATA();
  Texture tx(PtexTest::samplePath("tri-quad.ptx"));
  PtexFilter::Options bad(PtexFilter::FilterType(8));
  EXPECT_EQ(PtexFilter::getFilter(tx.get(), bad), nullptr);
  PtexFilter::Options wrongSize;
  wrongSize.__structSize = 4;
  EXPECT_EQ(PtexFilter::getFilter(tx.get(), wrongSize), nullptr);
  EXPECT_EQ(PtexFilter::getFilter(nullptr, PtexFilter::Options()), nullptr);
  EXPECT_EQ(sizeof(PtexFilter::Options), 16u);
}

}  // namespace
