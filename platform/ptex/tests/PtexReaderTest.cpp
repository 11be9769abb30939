// The sample files read as the files themselves say: header values, every
// stored texel at every level (against a plain decode of the file), the
// writer's own reductions, and the faces' stored averages.
#include "platform/ptex/Ptexture.h"
#include "platform/ptex/tests/PtexTestFiles.h"
#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// The library's objects are given back with release(), not delete, so unique_ptr needs this
// deleter; it is not called for a null pointer.
struct CacheDeleter {
  void operator()(PtexCache* c) const { c->release(); }
};
using CachePtr = std::unique_ptr<PtexCache, CacheDeleter>;
struct TextureDeleter {
  void operator()(PtexTexture* t) const { t->release(); }
};
using TexturePtr = std::unique_ptr<PtexTexture, TextureDeleter>;

// What one sample file should hold. The tests compare both the header values and the texels of the
// opened file with this row.
struct Sample {
  const char* file;
  Ptex::MeshType mesh;
  Ptex::DataType data;
  int channels, faces, levels;
  Ptex::BorderMode border;
  float tolerance;  // one step of the data type, for averages
};

// TiledFaceOfTriUv picks its file by position, so a new row belongs at the end or that index must
// change with it. The 8- and 16-bit rows allow 2/255 and 2/65535, since both the averages and the
// reductions were rounded when they were stored.
const Sample kSamples[] = {
    {"tri-tri.ptx", Ptex::mt_triangle, Ptex::dt_float, 3, 9, 4, Ptex::m_clamp, 1e-6f},
    {"flatsphere-cellnoise.ptx", Ptex::mt_quad, Ptex::dt_uint8, 3, 306, 7, Ptex::m_clamp, 2.0f / 255},
    {"nonquad-test-pPlane1.ptx", Ptex::mt_quad, Ptex::dt_uint8, 3, 66, 5, Ptex::m_clamp, 2.0f / 255},
    {"dispplane-wave_lo-pPlane1.ptx", Ptex::mt_quad, Ptex::dt_uint16, 1, 9, 4, Ptex::m_clamp, 2.0f / 65535},
    {"bordermodes-clamp.ptx", Ptex::mt_quad, Ptex::dt_half, 3, 1, 1, Ptex::m_clamp, 1e-3f},
    {"bordermodes-black.ptx", Ptex::mt_quad, Ptex::dt_half, 3, 1, 1, Ptex::m_black, 1e-3f},
    {"bordermodes-periodic.ptx", Ptex::mt_quad, Ptex::dt_half, 3, 1, 1, Ptex::m_periodic, 1e-3f},
    {"tri-quad.ptx", Ptex::mt_quad, Ptex::dt_uint8, 3, 1, 2, Ptex::m_clamp, 2.0f / 255},
    {"tri-uv.ptx", Ptex::mt_quad, Ptex::dt_uint8, 3, 1, 8, Ptex::m_clamp, 2.0f / 255},
};

class PtexSamples : public ::testing::Test {
 protected:
  void SetUp() override { TESK_REQUIRE_TEST_DATA(); }
  // A file that does not open records a failure with the library's message and gives back an empty
  // pointer. EXPECT does not stop the test, so callers assert on the result before using it.
  TexturePtr open(const Sample& s) {
    Ptex::String error;
    PtexTexture* t = cache_->get(PtexTest::samplePath(s.file).c_str(), error);
    EXPECT_TRUE(t) << error.c_str();
    return TexturePtr(t);
  }
  // googletest builds a new fixture for each test, so no test sees textures cached by another.
  // Textures opened in a test body are locals and are released before this member releases the
  // cache.
  CachePtr cache_{PtexCache::create(0, 100 << 20)};
};

TEST_F(PtexSamples, HeadersHoldTheFilesValues) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.file);
    TexturePtr t = open(s);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->meshType(), s.mesh);
    EXPECT_EQ(t->dataType(), s.data);
    EXPECT_EQ(t->numChannels(), s.channels);
    EXPECT_EQ(t->numFaces(), s.faces);
    EXPECT_EQ(t->numLevels(), s.levels);
    // A file with only its full-resolution level, such as the three bordermodes files, must report
    // no mipmaps.
    EXPECT_EQ(t->hasMipMaps(), s.levels > 1);
    EXPECT_EQ(t->alphaChannel(), -1);
    EXPECT_EQ(t->uBorderMode(), s.border);
    EXPECT_EQ(t->vBorderMode(), s.border);
  }
}

TEST_F(PtexSamples, TiledFaceOfTriUv) {
  // Index 8 is the tri-uv.ptx row of kSamples.
  TexturePtr t = open(kSamples[8]);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->getFaceInfo(0).res.u(), 512);
  EXPECT_EQ(t->getFaceInfo(0).res.v(), 512);
}

// getPixel at every level (on about 40 faces of the larger files), and the point filter at every full-resolution
// texel centre, give the stored texels: the same stored value (a millionth
// is far below one step of 16 bits).
TEST_F(PtexSamples, StoredTexelsAtEveryLevel) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.file);
    TexturePtr t = open(s);
    ASSERT_TRUE(t);
    // The expected values come from the tests' own decoder, which shares no code with the
    // library's reader, so a mistake in one shows up as a mismatch.
    const PtexTest::Decoded d = PtexTest::decode(PtexTest::readFile(PtexTest::samplePath(s.file)));
    PtexFilter* point = PtexFilter::getFilter(t.get(), PtexFilter::Options(PtexFilter::f_point));
    ASSERT_TRUE(point);
    const int nc = d.channels;
    std::vector<float> got(static_cast<size_t>(nc)), filtered(static_cast<size_t>(nc));
    int mismatches = 0, checked = 0;
    // The face step is faces / 40 but at least 1, or files with fewer than 40 faces would loop
    // forever. With 306 faces the step is 7 and 44 faces are read; with 66 it is 1 and all are.
    for (int level = 0; level < d.levels; ++level)
      for (int f = 0; f < d.faces; f += std::max(1, d.faces / 40)) {
        const std::vector<float>& texels = d.texels[size_t(level)][size_t(f)];
        // The decoder leaves the list empty for constant faces and for faces not stored at this
        // level. Skipping them here, before the shifts below, also keeps the shift counts from
        // going negative.
        if (texels.empty()) continue;
        const PtexTest::Face& face = d.faceInfo[size_t(f)];
        const int w = 1 << (face.ulog - level), h = 1 << (face.vlog - level);
        Ptex::Res res(int8_t(face.ulog - level), int8_t(face.vlog - level));
        for (int j = 0; j < h; ++j)
          for (int i = 0; i < w; ++i) {
            const float* want = &texels[(size_t(j) * size_t(w) + size_t(i)) * size_t(nc)];
            t->getPixel(f, i, j, got.data(), 0, nc, res);
            auto near = [&](const std::vector<float>& x) {
              for (int c = 0; c < nc; ++c)
                if (std::fabs(x[size_t(c)] - want[c]) > 1e-6f) return false;
              return true;
            };
            bool same = near(got);
            // The point filter is compared at level 0 only; reduced levels are checked through
            // getPixel alone, which takes the resolution as an argument.
            if (level == 0) {
              // The texel's centre; a triangle face's texel at (i, j) of the
              // square is upright below the diagonal, else the downward
              // texel of the turned-over half.
              float u = (float(i) + 0.5f) / float(w), v = (float(j) + 0.5f) / float(h);
              if (d.meshType == Ptex::mt_triangle) {
                bool upright = i + j < w;
                // With w = 4, the texel stored at (3, 2) has i + j = 5, so it is a downward one:
                // ti = 1, tj = 0, and its centroid is at u = 1.667 / 4 = 0.417, v = 0.667 / 4 =
                // 0.167.
                int ti = upright ? i : w - 1 - j, tj = upright ? j : w - 1 - i;
                float off = upright ? 1.0f / 3.0f : 2.0f / 3.0f;
                u = (float(ti) + off) / float(w), v = (float(tj) + off) / float(w);
              }
              point->eval(filtered.data(), 0, nc, f, u, v, 0, 0, 0, 0);
              same = same && near(filtered);
            }
            mismatches += !same;
            ++checked;
          }
      }
    // The filter has no owning pointer here, so it is released by hand, while the texture it was
    // made from is still held by t.
    point->release();
    // Without this a file whose faces were all skipped would pass with nothing compared.
    EXPECT_GT(checked, 0);
    EXPECT_EQ(mismatches, 0) << "of " << checked << " texels";
  }
}

// Each stored reduction is the writer's halving of the level above: four
// texels per texel for quads, and for triangles the four triangular texels
// each larger one covers. Rounding of 8- and 16-bit data allows one step.
TEST_F(PtexSamples, StoredReductionsAreTheWritersHalving) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.file);
    TexturePtr t = open(s);
    ASSERT_TRUE(t);
    const int nc = t->numChannels();
    float worst = 0.0f;
    std::vector<float> a(static_cast<size_t>(nc)), px(static_cast<size_t>(nc)), sum(static_cast<size_t>(nc));
    for (int f = 0; f < t->numFaces(); f += std::max(1, t->numFaces() / 40)) {
      Ptex::Res full = t->getFaceInfo(f).res;
      // The level stops at the smaller of the two logs, so neither side of the coarse resolution
      // falls below one texel. A 16 x 4 face is checked at levels 1 and 2 only.
      for (int level = 1; level < t->numLevels() && level <= std::min(full.ulog2, full.vlog2); ++level) {
        Ptex::Res fine(int8_t(full.ulog2 - level + 1), int8_t(full.vlog2 - level + 1));
        Ptex::Res coarse(int8_t(full.ulog2 - level), int8_t(full.vlog2 - level));
        const int n = coarse.u();
        // Reads one texel of the finer level by its triangle position. Downward texels are stored
        // mirrored in the upper half of the square: in an 8-wide face the downward texel (2, 1) is
        // at column 6, row 5.
        auto fineTexel = [&](int i, int j, bool down, float* out) {
          int col = i, row = j;
          if (down) col = fine.u() - 1 - j, row = fine.u() - 1 - i;
          t->getPixel(f, col, row, out, 0, nc, fine);
        };
        for (int j = 0; j < coarse.v(); ++j)
          for (int i = 0; i < coarse.u(); ++i) {
            std::fill(sum.begin(), sum.end(), 0.0f);
            // Each call adds a quarter of one fine texel, so exactly four calls must be made per
            // coarse texel for the sum to be a mean.
            auto add = [&](int fi, int fj, bool down) {
              fineTexel(fi, fj, down, px.data());
              for (int c = 0; c < nc; ++c) sum[size_t(c)] += px[size_t(c)] / 4.0f;
            };
            if (s.mesh == Ptex::mt_quad) {
              add(2 * i, 2 * j, false), add(2 * i + 1, 2 * j, false), add(2 * i, 2 * j + 1, false),
                  add(2 * i + 1, 2 * j + 1, false);
              t->getPixel(f, i, j, a.data(), 0, nc, coarse);
            } else if (i + j < n) {
              // An upright texel covers three upright ones and the downward one between them. For
              // (1, 0) these are upright (2, 0), (3, 0), (2, 1) and downward (2, 0).
              add(2 * i, 2 * j, false), add(2 * i + 1, 2 * j, false), add(2 * i, 2 * j + 1, false),
                  add(2 * i, 2 * j, true);
              t->getPixel(f, i, j, a.data(), 0, nc, coarse);
            } else {
              const int di = n - 1 - j, dj = n - 1 - i;  // the downward texel stored here
              // A downward texel covers three downward ones and one upright. With n = 4, the texel
              // stored at (3, 2) is downward (1, 0), made of downward (3, 0), (2, 1), (3, 1) and
              // upright (3, 1).
              add(2 * di + 1, 2 * dj, true), add(2 * di, 2 * dj + 1, true), add(2 * di + 1, 2 * dj + 1, true),
                  add(2 * di + 1, 2 * dj + 1, false);
              t->getPixel(f, i, j, a.data(), 0, nc, coarse);
            }
            for (int c = 0; c < nc; ++c) worst = std::max(worst, std::fabs(a[size_t(c)] - sum[size_t(c)]));
          }
      }
    }
    EXPECT_LE(worst, s.tolerance) << "largest difference to the halving";
  }
}

// A box over the whole face gives the face's stored average.
TEST_F(PtexSamples, BoxOverWholeFaceIsTheStoredAverage) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.file);
    TexturePtr t = open(s);
    ASSERT_TRUE(t);
    const int nc = t->numChannels();
    PtexFilter* box = PtexFilter::getFilter(t.get(), PtexFilter::Options(PtexFilter::f_box));
    std::vector<float> got(static_cast<size_t>(nc)), want(static_cast<size_t>(nc));
    float worst = 0.0f;
    // The box is centred on the face: the centroid of a triangle is at (1/3, 1/3), the middle of a
    // quad at (1/2, 1/2).
    const float c = s.mesh == Ptex::mt_triangle ? 1.0f / 3.0f : 0.5f;
    for (int f = 0; f < t->numFaces(); ++f) {
      // The last four arguments are the two filter axes, (1, 0) and (0, 1), so the box is one
      // whole face wide in u and in v. Every face is tried here, without the face step of the
      // texel tests.
      box->eval(got.data(), 0, nc, f, c, c, 1, 0, 0, 1);
      t->getConstantValue(f, want.data(), 0, nc);
      for (int k = 0; k < nc; ++k) worst = std::max(worst, std::fabs(got[size_t(k)] - want[size_t(k)]));
    }
    box->release();
    EXPECT_LE(worst, s.tolerance);
  }
}

}  // namespace
