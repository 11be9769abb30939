// The core's bitmap look-ups against OpenImageIO's TextureSystem (bilinear,
// without MIP-maps, periodic or black wrap per axis) on a random 64 x 48
// image, 10^4 points per tile mode; and the box mean against a brute-force
// sum of the texels it covers.
#include "platform/core/TexelSampler.h"
#include "platform/imagefile/ImageFile.h"
#include "platform/testing/TempFolder.h"

#include <OpenImageIO/texture.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace TUtils;

namespace {

// The sides differ, so a look-up that swaps the axes or scales one by the other's size gives
// different texels.
constexpr int W = 64, H = 48;

// Writes the same random floats into an Image, which can be saved as a file, and into a
// TexelSampler, so both sides of a comparison start from equal texels. The seed fixes the contents
// from run to run.
struct RandomImage {
  explicit RandomImage(unsigned seed) : image(W, H) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> unit(0, 1);
    BitmapTexels t(W, H);
    for (int j = 0; j < H; j++)
      for (int i = 0; i < W; i++) {
        float* p = image.pixel(i, j);
        for (int k = 0; k < 4; k++) p[k] = unit(rng);
        t.at(i, j) = AColor(Color(p[0], p[1], p[2]), p[3]);
      }
    // The texels are moved, so t must be completely filled before this and not used after it.
    sampler = TexelSampler(std::move(t));
  }
  Image image;
  TexelSampler sampler;
};

TEST(TexelSamplerOracle, BilinearLookUpsAgreeWithOpenImageIOForEveryTileMode) {
  TempFolder dir;
  RandomImage img(7);
  const std::string path = dir.file("random.exr");
  std::string error;
  // The file must exist before the look-ups below, which reach the image only by its path.
  ASSERT_TRUE(writeEXR(path, img.image, error)) << error;
  using OIIO::TextureOpt;
  // Kept for the process: its destroy trips the sanitizer inside the library.
  static OIIO::TextureSystem* ts = OIIO::TextureSystem::create(false);
  ts->attribute("automip", 0);
  ts->attribute("autotile", 0);
  struct Mode {
    int tile;
    TextureOpt::Wrap s, t;
    const char* label;
  };
  // Each sampler tile mode is paired with the wraps that should match it, s going with u and t
  // with v.
  const Mode modes[] = {
      {TexelSampler::tileNone, TextureOpt::WrapBlack, TextureOpt::WrapBlack, "tile 0: black both ways"},
      {TexelSampler::tileUV, TextureOpt::WrapPeriodic, TextureOpt::WrapPeriodic, "tile 1: periodic both ways"},
      {TexelSampler::tileU, TextureOpt::WrapPeriodic, TextureOpt::WrapBlack, "tile 2: periodic in u"},
      {TexelSampler::tileV, TextureOpt::WrapBlack, TextureOpt::WrapPeriodic, "tile 3: periodic in v"},
  };
  const OIIO::ustring name(path);
  std::mt19937 rng(11);
  // The range reaches beyond the unit square on both sides, so negative coordinates and repeats
  // past 1 are covered as well as the image itself.
  std::uniform_real_distribution<float> at(-1.5f, 2.5f);
  for (const Mode& m : modes) {
    SCOPED_TRACE(m.label);
    TextureOpt opt;
    opt.interpmode = TextureOpt::InterpBilinear;
    opt.mipmode = TextureOpt::MipModeNoMIP;
    opt.swrap = m.s;
    opt.twrap = m.t;
    float worst = 0;
    for (int n = 0; n < 10000; n++) {
      const float u = at(rng), v = at(rng);
      float o[4] = {0, 0, 0, 0};
      // OpenImageIO's t runs down the image; texture space's v runs up.
      ASSERT_TRUE(ts->texture(name, opt, u, 1 - v, 0, 0, 0, 0, 4, o)) << ts->geterror();
      const AColor c = img.sampler.colorAt(u, v, m.tile);
      const float got[4] = {c.color.r, c.color.g, c.color.b, c.alpha};
      for (int k = 0; k < 4; k++) worst = std::max(worst, std::fabs(got[k] - o[k]));
      // The tolerance is one step of an 8-bit channel. The failure is not fatal and the break
      // leaves only this mode's loop, so the remaining modes still run.
      if (worst > 1 / 255.0f) {
        ADD_FAILURE() << "at (" << u << ", " << v << "): apart by " << worst;
        break;
      }
    }
  }
}

TEST(TexelSamplerOracle, TheBoxMeanIsTheAreaWeightedSumOfTheTexelsItCovers) {
  RandomImage img(3);
  // The brute force: the box cut into each tiled texel's cell, cell by cell.
  auto brute = [&](double x0, double x1, double y0, double y1, int tile) {
    const bool tx = tile == TexelSampler::tileUV || tile == TexelSampler::tileU;
    const bool ty = tile == TexelSampler::tileUV || tile == TexelSampler::tileV;
    double s[4] = {0, 0, 0, 0};
    for (int j = int(std::floor(y0)); j < int(std::ceil(y1)); j++)
      for (int i = int(std::floor(x0)); i < int(std::ceil(x1)); i++) {
        // The weight is the overlap of the box with the unit cell at (i, j). For x0 = 2.25 and x1
        // = 3.5, column 2 counts with width 0.75 and column 3 with 0.5.
        const double a = (std::min(x1, i + 1.0) - std::max(x0, double(i))) * (std::min(y1, j + 1.0) - std::max(y0, double(j)));
        int ii = i, jj = j;
        // The remainder of a negative number is negative or zero in C++, hence the added W: i = -1
        // gives -1, then 63, the last column.
        if (tx) ii = ((i % W) + W) % W;
        if (ty) jj = ((j % H) + H) % H;
        // A cell outside an untiled axis adds nothing, yet its area stays in the divisor below, so
        // it counts as black with alpha 0.
        if (ii < 0 || ii >= W || jj < 0 || jj >= H) continue;
        const AColor& c = img.sampler.texels().at(ii, jj);
        s[0] += a * c.color.r, s[1] += a * c.color.g, s[2] += a * c.color.b, s[3] += a * c.alpha;
      }
    const double area = (x1 - x0) * (y1 - y0);
    return AColor(Color(float(s[0] / area), float(s[1] / area), float(s[2] / area)), float(s[3] / area));
  };
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> at(-1.2f, 2.2f), half(0.0f, 0.4f);
  for (int tile = 0; tile <= 3; tile++) {
    SCOPED_TRACE("tile " + std::to_string(tile));
    for (int n = 0; n < 300; n++) {
      const float u = at(rng), v = at(rng), du = half(rng), dv = half(rng);
      const AColor got = img.sampler.boxMean(u, v, du, dv, tile);
      // Half-widths below half a texel are raised to it.
      const double hx = std::max(double(du) * W, 0.5), hy = std::max(double(dv) * H, 0.5);
      // Rows count from the top while v runs up: v = 0.25 gives y = 36 of 48.
      const double x = double(u) * W, y = (1 - double(v)) * H;
      const AColor e = brute(x - hx, x + hx, y - hy, y + hy, tile);
      ASSERT_NEAR(got.color.r, e.color.r, 1e-4f) << u << " " << v << " " << du << " " << dv;
      ASSERT_NEAR(got.color.g, e.color.g, 1e-4f);
      ASSERT_NEAR(got.color.b, e.color.b, 1e-4f);
      ASSERT_NEAR(got.alpha, e.alpha, 1e-4f);
    }
  }
  // Half a texel each way is the bilinear colour.
  for (int n = 0; n < 100; n++) {
    // Zero half-widths become a box one texel wide, whose overlaps equal the bilinear weights. At
    // x = 10.2 it spans 9.7 to 10.7, giving texel 9 the weight 0.3 and texel 10 the weight 0.7.
    const float u = at(rng), v = at(rng);
    const AColor a = img.sampler.boxMean(u, v, 0, 0, TexelSampler::tileUV);
    const AColor b = img.sampler.colorAt(u, v, TexelSampler::tileUV);
    ASSERT_NEAR(a.color.r, b.color.r, 1e-4f);
    ASSERT_NEAR(a.alpha, b.alpha, 1e-4f);
  }
}

}  // namespace
