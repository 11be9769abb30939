// A measured BRDF of a known analytic form, written by the test in the MERL
// binary layout and converted by merl2tesk: the loaded plug-in's light
// samples give the analytic value at the converted cells, and a sphere of
// it renders through tesk-render from the converted file (with a second,
// missing file reported once while the scene renders on); a quad of it in a
// white furnace reads the albedo of the normalised table.
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"
#include "shading/materials/brdfsampled/tests/LoadedSampled.h"
#include "tools/merl2tesk/MerlFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <random>
#include <vector>
#include <string>

using namespace TUtils;
using namespace TUtils::Testing;

namespace {

constexpr int halfTheta = 16, diffTheta = 4, diffPhi = 8;
constexpr double halfPi = M_PI / 2;

double analytic(int channel, double thetaH, double thetaD) {
  return (0.1 + 0.9 * std::pow(std::cos(thetaH), 8)) * (1 - 0.3 * thetaD / halfPi) * (1 - 0.2 * channel);
}
// The cell centres of the stored layout: the half angle square-root mapped.
double merlHalfTheta(int i) { return std::pow((i + 0.5) / halfTheta, 2) * halfPi; }
double merlDiffTheta(int i) { return (i + 0.5) / diffTheta * halfPi; }

void writeAnalyticMerl(const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  const int32_t dims[3] = {halfTheta, diffTheta, diffPhi};
  out.write(reinterpret_cast<const char*>(dims), sizeof dims);
  for (int c = 0; c < 3; c++)
    for (int h = 0; h < halfTheta; h++)
      for (int d = 0; d < diffTheta; d++)
        for (int p = 0; p < diffPhi; p++) {
          const double v = analytic(c, merlHalfTheta(h), merlDiffTheta(d)) / merlChannelScale[c];
          out.write(reinterpret_cast<const char*>(&v), sizeof v);
        }
}

struct Converted {
  MtlTempFolder dir;
  std::string exr = dir.file("analytic.exr");
  ProgramRun run;
  Converted() {
    writeAnalyticMerl(dir.file("analytic.binary"));
    run = runProgram("merl2tesk", "'" + dir.file("analytic.binary") + "' '" + exr + "'");
  }
};

// The converted file read back as the plug-in's bitmap.
struct ConvertedFrame {
  Converted c;
  BitmapPlugin bitmap{diffTheta * halfTheta, diffPhi};
  LoadedSampled s;
  ConvertedFrame() {
    EXPECT_EQ(c.run.exitCode, 0) << c.run.errors;
    EXPECT_EQ(c.run.out, "brdf_nsamples_d_theta 4 brdf_nsamples_d_phi 8\n");
    Image image;
    std::string error;
    EXPECT_TRUE(readEXR(c.exr, image, error)) << error;
    if (image.width != bitmap.texels.width || image.height != bitmap.texels.height) {
      ADD_FAILURE() << "converted to " << image.width << " x " << image.height;
      return;
    }
    for (int j = 0; j < image.height; j++)
      for (int i = 0; i < image.width; i++) {
        const float* p = image.pixel(i, j);
        bitmap.texels.at(i, j) = AColor(Color(p[0], p[1], p[2]), p[3]);
      }
    s.set("brdf_importance_sampling_resolution", 8);
    s.set("transparency", Color(0.0f));
    s.frameOver(&bitmap, diffTheta, diffPhi);
  }
};

TEST(BRDFSampledRenderTest, LightSamplesGiveTheAnalyticValue) {
  ConvertedFrame f;
  ASSERT_FALSE(HasFailure());
  LoadedSampled& s = f.s;
  const float norm = s.self().tables.getNormalization();
  ASSERT_GT(norm, 0);
  // Pixel centres of the converted tiles, away from grazing views.
  for (int x : {0, 3, 6, 9}) {
    for (int d : {0, 1, 2}) {
      SCOPED_TRACE("half-angle pixel " + std::to_string(x) + ", difference cell " + std::to_string(d));
      const double thetaH = (x + 0.5) / halfTheta * halfPi, thetaD = (d + 0.5) / diffTheta * halfPi;
      Vector L, V;
      pairOfAngles(float(thetaH), 0.7f, float(thetaD), 1.1f, L, V);
      if (L.z <= 0.05f || V.z <= 0.05f) continue;
      ShadingTestContext rc = lookingAlong(-V);
      SampledBSDF* b = s.take<SampledBSDF>(rc);
      ASSERT_NE(b, nullptr);
      Color l(1.0f), o(1.0f);
      const Color r = b->eval(rc, L, l, o, 1e18f, evalFlagSpecular);
      // The cell of the stored layout the converter read for this pixel.
      const int h = std::min(halfTheta - 1, int(std::sqrt(thetaH / halfPi) * halfTheta));
      const float got[3] = {r.r, r.g, r.b};
      for (int ch = 0; ch < 3; ch++) {
        const double want = analytic(ch, merlHalfTheta(h), merlDiffTheta(d));
        EXPECT_NEAR(got[ch] / (0.5 * norm), want, 1e-3 * want) << "channel " << ch;
      }
      s.giveBack(rc, b);
    }
  }
}

// The reflections the tables draw against the probability they report: in
// each of 4 x 8 cells of equal solid angle over the hemisphere (bands of
// cos theta by azimuth), the mean over all draws of 1 / q where the draw
// falls in the cell estimates the cell's share of the hemisphere, 1/32; a
// probability that is not the draws' density misses it.
TEST(BRDFSampledRenderTest, SampledDirectionsMatchTheirProbability) {
  ConvertedFrame f;
  ASSERT_FALSE(HasFailure());
  constexpr int bands = 4, sectors = 8, draws = 200000;
  ShadingTestContext rc = lookingAlong(Vector(0.3f, 0.2f, -1), 3);
  SampledBSDF* b = f.s.take<SampledBSDF>(rc);
  ASSERT_NE(b, nullptr);
  int id = 0;
  TeskContext* child = b->getNewContext(rc, id, 0);
  ASSERT_NE(child, nullptr);
  std::vector<double> share(bands * sectors, 0.0);
  std::vector<int> hits(bands * sectors, 0);
  std::mt19937 random(19);
  std::uniform_real_distribution<float> unit(0, 1);
  for (int i = 0; i < draws; i++) {
    if (!b->setupContext(rc, *child, unit(random), 0)) continue;
    const Vector& d = child->rayDir;
    const float q = child->sampleProbability;
    if (!(d.z > 0) || !(q > 0)) continue;
    const int band = std::min(bands - 1, int(d.z * bands));
    const int sector = std::min(sectors - 1, int(azimuth01(d.y, d.x) * sectors));
    share[band * sectors + sector] += 1 / double(q);
    hits[band * sectors + sector]++;
  }
  f.s.giveBack(rc, b);
  int checked = 0;
  for (int k = 0; k < bands * sectors; k++) {
    SCOPED_TRACE("band " + std::to_string(k / sectors) + ", sector " + std::to_string(k % sectors));
    // Cells the lobe reaches often enough for the estimate to settle.
    if (hits[k] < 2000) continue;
    checked++;
    EXPECT_NEAR(share[k] / draws * bands * sectors, 1, 0.1) << hits[k] << " draws";
  }
  EXPECT_GE(checked, bands * sectors / 2) << "the lobe reaches most of the hemisphere";
}

TEST(BRDFSampledRenderTest, SphereOfTheConvertedFile) {
  Converted c;
  ASSERT_EQ(c.run.exitCode, 0) << c.run.errors;
  FurnaceScene scene = smallSphereFurnace(
      "BRDFSampled",
      R"({"brdf_bitmap": "@measured", "brdf_nsamples_d_theta": 4, "brdf_nsamples_d_phi": 8, "transparency": [0, 0, 0],
          "subdivs": 4, "brdf_importance_sampling_resolution": 8})",
      4);
  scene.extraPlugins = R"({"type": "BitmapBuffer", "name": "measured", "params": {"file": ")" + c.exr + R"("}},
      {"type": "BitmapBuffer", "name": "lost", "params": {"file": "nowhere.exr"}})";
  Image image, depth;
  std::string errors;
  ASSERT_TRUE(renderFurnace(c.dir, "sampled", scene, image, depth, errors)) << errors;
  EXPECT_EQ(occurrences(errors, "[BitmapBuffer] lost: cannot read the file nowhere.exr"), 1) << errors;
  EXPECT_EQ(occurrences(errors, "measured"), 0) << errors;
  EXPECT_EQ(occurrences(errors, "BRDFSampled"), 0) << errors;
  const Mean m = objectMean(image, depth);
  ASSERT_GT(m.pixels, image.width * image.height / 8);
  std::printf("  measured sphere: %.4f %.4f %.4f\n", m.rgb[0], m.rgb[1], m.rgb[2]);
  for (int ch = 0; ch < 3; ch++) {
    EXPECT_TRUE(std::isfinite(m.rgb[ch])) << "channel " << ch;
    EXPECT_GT(m.rgb[ch], 0.02) << "channel " << ch;
  }
  // The analytic BRDF's channels stand 1 : 0.8 : 0.6.
  EXPECT_NEAR(m.rgb[1] / m.rgb[0], 0.8, 0.02);
  EXPECT_NEAR(m.rgb[2] / m.rgb[0], 0.6, 0.02);
}

// A white quad of the converted BRDF in a white environment, seen at a
// narrow field of view from 0 and 50 degrees, with the tables' importance
// sampling and without: the image reads the albedo of the table the
// plug-in normalised (by its largest mean, so more than 1 comes back), its
// light samples' value (twice eval, with no rival sampling) integrated here
// over the upper hemisphere. The traced samples and the light samples
// together must add up to it, whatever density the samples are drawn from
// (the importance-sampled weights are limited to 1, which may lose a little).
TEST(BRDFSampledRenderTest, FurnaceReadsTheNormalisedTablesAlbedo) {
  ConvertedFrame f;
  ASSERT_FALSE(HasFailure());
  for (const char* sampling : {"true", "false"})
    for (double degrees : {0.0, 50.0}) {
      SCOPED_TRACE(testing::Message() << "importance sampling " << sampling << ", view at " << degrees);
      FurnaceScene scene = quadFurnace(
          "BRDFSampled",
          std::string(R"({"brdf_bitmap": "@measured", "brdf_nsamples_d_theta": 4, "brdf_nsamples_d_phi": 8,
              "transparency": [0, 0, 0], "subdivs": 4, "brdf_importance_sampling_resolution": 8,
              "brdf_importance_sampling_on": )") +
              sampling + "}",
          degrees, 8);
      scene.extraPlugins = R"({"type": "BitmapBuffer", "name": "measured", "params": {"file": ")" + f.c.exr + R"("}})";
      const FurnaceRender r = renderFurnaceMean(scene, "measured quad");
      ASSERT_TRUE(r.ok) << r.errors;
      ASSERT_GT(r.mean.pixels, r.image.width * r.image.height / 2);
      const double t = degrees * M_PI / 180;
      ShadingTestContext rc = lookingAlong(-Vector(float(std::sin(t)), 0, float(std::cos(t))));
      SampledBSDF* bsdf = f.s.take<SampledBSDF>(rc);
      ASSERT_NE(bsdf, nullptr);
      const double albedo = lobeAlbedo(
          [&](const LobeGeometry& g) {
            Color l(1.0f), o(1.0f);
            const Vector L(float(g.light[0]), float(g.light[1]), float(g.light[2]));
            return 2.0 * bsdf->eval(rc, L, l, o, 1e18f, evalFlagSpecular).r;
          },
          t, 48);
      f.s.giveBack(rc, bsdf);
      std::printf("  importance sampling %s, view at %.0f: furnace %.4f, table's albedo %.4f\n", sampling, degrees,
                  r.mean.rgb[0], albedo);
      if (std::string(sampling) == "false") {
        EXPECT_NEAR(r.mean.rgb[0], albedo, 0.04 * albedo);
        EXPECT_NEAR(r.mean.rgb[1] / r.mean.rgb[0], 0.8, 0.02);
      } else {
        // Never more than the table gives; the weights, limited to 1 in each
        // channel, lose under a tenth.
        EXPECT_LE(r.mean.rgb[0], 1.02 * albedo);
        EXPECT_GE(r.mean.rgb[0], 0.9 * albedo);
      }
    }
}

}  // namespace
