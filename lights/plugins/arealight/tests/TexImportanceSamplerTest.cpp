// The texture importance table: samples distributed as the weights that
// lookup reports, the uniform and half-black limits, the border numbers,
// and the light's once-per-frame build from several threads.
#include "lights/plugins/arealight/LightTexture.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/ThreadManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

using namespace TUtils;

namespace {

// A checker of cells x cells over the unit square, `a` on even cells, `b`
// on odd ones; or black left of u = 0.5 (halfBlack).
struct PatternSource : BmpSampler {
  int cells = 4;
  Color a{1, 1, 1}, b{0.25f, 0.25f, 0.25f};
  bool halfBlack = false;
  // Atomic because build may call getColor from several workers at once, and the rebuild test
  // needs the exact count.
  std::atomic<int> calls{0};
  Color getColor(float u, float v, int) override {
    calls++;
    if (halfBlack) return u < 0.5f ? Color(0.0f) : a;
    // The two cell indices are added and their parity picks the colour. With 4 cells, (0.3, 0.05)
    // gives 1 + 0, which is odd, so b.
    const int i = int(std::floor(u * cells)) + int(std::floor(v * cells));
    return i % 2 == 0 ? a : b;
  }
};

// The texture-sampler form: counts the evaluations and the threads' contexts.
struct CountingTexSampler : TexSampler {
  std::atomic<int> calls{0};
  Color evalTexture(TeskContext& context, TextureInterface* tex, float u, float v) override {
    calls++;
    // A plain write without a lock, which holds only while no two workers evaluate with the same
    // context at once.
    context.rayresult.bary = Vector(u, v, 1 - u - v);
    return tex ? Color(u, v, 0.5f) : Color(0.0f);
  }
};

// The tests need only a non-null pointer: CountingTexSampler computes its colour from (u, v) and
// never calls into the texture.
struct PlainTexture : TextureInterface {
  PluginBase* getPlugin() override { return nullptr; }
};

// Chi-square of n samples over the table's cells against the cell
// probabilities 1 / (weight W H) that lookup reports.
double chiSquare(const TexImportanceSampler& t, int W, int H, int n, unsigned seed) {
  // A fixed seed repeats the same samples on every run, so the statistical bound cannot fail by
  // chance from one run to the next.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> U(0.0f, 1.0f);
  std::vector<int> hits(size_t(W * H), 0);
  for (int k = 0; k < n; k++) {
    Color c;
    const Vector s = t.sample(U(rng), U(rng), c);
    // A coordinate of exactly 1 would index one past the end: with W = 8, int(1 * 8) is 8, so it
    // is counted in cell 7.
    const int x = std::min(W - 1, int(s.x * W)), y = std::min(H - 1, int(s.y * H));
    hits[size_t(y * W + x)]++;
    Color lc;
    EXPECT_NEAR(t.lookup(s.x, s.y, lc), s.z, 1e-3f * s.z);  // the sample's weight is its cell's
  }
  double chi = 0;
  for (int y = 0; y < H; y++)
    for (int x = 0; x < W; x++) {
      Color c;
      // For the default checker on 8 x 8 cells at full adaptivity, a bright cell has weight 0.625,
      // so p = 1 / (0.625 * 64) = 0.025 and 1600 of 64000 samples are expected. A dark cell has
      // weight 2.5, so p = 0.00625 and 400 are expected.
      const double p = 1.0 / (t.lookup((x + 0.5f) / W, (y + 0.5f) / H, c) * W * H);
      const double e = p * n;
      const double d = hits[size_t(y * W + x)] - e;
      chi += d * d / e;
    }
  return chi;
}

}  // namespace

TEST(TexImportanceSampler, SamplesFollowTheReportedWeights) {
  // 64 cells: 63 degrees of freedom, 0.1% critical value 103.4.
  const struct {
    const char* label;
    float adaptivity;
  } cases[] = {{"full adaptivity", 1.0f}, {"half adaptivity", 0.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    PatternSource src;
    TexImportanceSampler t;
    t.build(&src, 8, 8, 8, 8, c.adaptivity, nullptr, 1, nullptr);
    EXPECT_LT(chiSquare(t, 8, 8, 64000, 7), 103.4);
    // The weights average to 1 over the square (a density against uniform).
    double mean = 0;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 8; x++) {
        Color col;
        // The reciprocal of a weight is the cell's density. At full adaptivity the checker has 32
        // cells at 1.6 and 32 at 0.4, whose mean is 1.
        mean += 1.0 / t.lookup((x + 0.5f) / 8, (y + 0.5f) / 8, col) / 64;
      }
    EXPECT_NEAR(mean, 1.0, 1e-6);  // of float weights
  }
}

TEST(TexImportanceSampler, WeightsAndColoursOfAChecker) {
  PatternSource src;
  TexImportanceSampler t;
  // The export size differs from the table's on both axes, narrower (4 against 8) and taller (16
  // against 8), to show below how each is treated.
  const float avg = t.build(&src, 8, 8, 4, 16, 1.0f, nullptr, 1, nullptr);
  EXPECT_NEAR(avg, (1 + 0.25f) / 2, 1e-6f);
  Color c;
  // Every row holds the same sum, so a bright cell's density is its share of
  // the row: 1 / 0.625 against uniform.
  EXPECT_NEAR(t.lookup(0.05f, 0.05f, c), 0.625f, 1e-5f);
  EXPECT_FLOAT_EQ(c.r, 1.0f);
  // u = 0.3 falls in column 2, whose centre 0.3125 lies in the checker's second square, hence the
  // dark colour. Its density is 0.25 / 0.625 = 0.4 and its weight 2.5.
  EXPECT_NEAR(t.lookup(0.3f, 0.05f, c), 0.625f / 0.25f, 1e-4f);
  EXPECT_FLOAT_EQ(c.r, 0.25f);
  double total;
  int w, h, ew, eh;
  t.getExportInfo(total, w, h, ew, eh);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 8);
  // The requested export width of 4 is raised to the table's 8, while the height of 16, already
  // above the table's, is kept.
  EXPECT_EQ(ew, 8);
  EXPECT_EQ(eh, 16);
  // The total is a sum over the 64 cells, 40 here, whereas build returns the mean, 0.625.
  EXPECT_NEAR(total, 64 * 0.625, 1e-9);
}

TEST(TexImportanceSampler, NoAdaptivityMapsTheNumbersToThemselves) {
  PatternSource src;
  TexImportanceSampler t;
  t.build(&src, 16, 16, 16, 16, 0.0f, nullptr, 1, nullptr);
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> U(0.0f, 1.0f);
  for (int k = 0; k < 1000; k++) {
    const float u1 = U(rng), u2 = U(rng);
    Color c;
    const Vector s = t.sample(u1, u2, c);
    // The tolerance is far below the cell width of 1/16, so sample has to interpolate inside the
    // chosen cell; returning its edge or centre would fail.
    EXPECT_NEAR(s.x, u1, 1e-5f);
    EXPECT_NEAR(s.y, u2, 1e-5f);
    EXPECT_NEAR(s.z, 1.0f, 1e-4f);
  }
}

TEST(TexImportanceSampler, ABlackLeftHalfIsNeverSampled) {
  PatternSource src;
  src.halfBlack = true;
  TexImportanceSampler t;
  // With an even width the edge at u = 0.5 falls between columns 7 and 8, so no cell straddles it.
  // The centres on either side, 7.5/16 and 8.5/16, are plainly black and bright.
  t.build(&src, 16, 16, 16, 16, 1.0f, nullptr, 1, nullptr);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> U(0.0f, 1.0f);
  for (int k = 0; k < 5000; k++) {
    Color c;
    const Vector s = t.sample(U(rng), U(rng), c);
    ASSERT_GE(s.x, 0.5f);
    // All the density sits on half of the area, so it is 2 against uniform and the weight is 1/2.
    EXPECT_NEAR(s.z, 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(c.r, 1.0f);
  }
  Color c;
  EXPECT_EQ(t.lookup(0.25f, 0.5f, c), 1e18f);  // no density on the black half
}

TEST(TexImportanceSampler, TheLastNumbersLandInTheLastRowAndCell) {
  PatternSource src;
  TexImportanceSampler t;
  t.build(&src, 8, 8, 8, 8, 1.0f, nullptr, 1, nullptr);
  Color c;
  // The second number picks the row and the first the place along it, so this call tests the end
  // of the rows and the next one the end of a row.
  const Vector top = t.sample(0.3f, 1.0f, c);
  EXPECT_FLOAT_EQ(top.y, 1.0f);
  const Vector right = t.sample(1.0f, 0.3f, c);
  EXPECT_FLOAT_EQ(right.x, 1.0f);
  const Vector corner = t.sample(1.0f, 1.0f, c);
  EXPECT_FLOAT_EQ(corner.x, 1.0f);
  EXPECT_FLOAT_EQ(corner.y, 1.0f);
  // Row 7, cell 7 of the checker is even: the bright colour.
  EXPECT_FLOAT_EQ(c.r, 1.0f);
}

TEST(TexImportanceSampler, LookupOutsideTheSquareClampsToTheBorder) {
  PatternSource src;
  TexImportanceSampler t;
  t.build(&src, 8, 8, 8, 8, 1.0f, nullptr, 1, nullptr);
  Color inside, outside;
  // Each case pairs a point outside with one inside the border cell it must fall back to. NAN
  // fails every ordered comparison, so it needs its own case; it has to land in the first column.
  const struct {
    float u, v, iu, iv;
  } cases[] = {{-3, 0.5f, 0.01f, 0.5f}, {4, 0.5f, 0.99f, 0.5f}, {0.5f, -1, 0.5f, 0.01f}, {0.5f, 9, 0.5f, 0.99f},
               {NAN, 0.5f, 0.01f, 0.5f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.u << ", " << c.v);
    // Exact equality is right here, because both points must read the very same cell.
    EXPECT_EQ(t.lookup(c.u, c.v, outside), t.lookup(c.iu, c.iv, inside));
    EXPECT_EQ(outside.r, inside.r);
  }
}

TEST(TexImportanceSampler, ABlackSourceGivesTheLastCellAtInfiniteWeight) {
  PatternSource src;
  src.a = src.b = Color(0.0f);
  TexImportanceSampler t;
  EXPECT_EQ(t.build(&src, 4, 4, 4, 4, 1.0f, nullptr, 1, nullptr), 0.0f);
  // Starts white, so that the zero read below shows sample writes the colour even when the table
  // has no luminance to choose by.
  Color c(1, 1, 1);
  const Vector s = t.sample(0.2f, 0.7f, c);
  EXPECT_EQ(s.z, 1e18f);
  EXPECT_EQ(c.r, 0.0f);
}

TEST(TexImportanceSampler, ARebuildTakesTheNewResolution) {
  PatternSource src;
  TexImportanceSampler t;
  t.build(&src, 8, 8, 8, 8, 1.0f, nullptr, 1, nullptr);
  t.build(&src, 3, 5, 3, 5, 1.0f, nullptr, 1, nullptr);
  double total;
  int w, h, ew, eh;
  t.getExportInfo(total, w, h, ew, eh);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 5);
  // One evaluation per cell, 8 * 8 and then 3 * 5. The additional black colour entry closing each
  // row is not taken from the source.
  EXPECT_EQ(src.calls.load(), 64 + 15);
}

TEST(TexImportanceSampler, ABuildOnEightWorkersEqualsTheOneOnOne) {
  ThreadManager manager(8);
  PatternSource src;
  TexImportanceSampler one, eight;
  one.build(&src, 32, 32, 32, 32, 0.7f, nullptr, 1, nullptr);
  eight.build(&src, 32, 32, 32, 32, 0.7f, &manager, 8, nullptr);
  for (int y = 0; y <= 32; y++) {
    // Compared without a tolerance: floating-point sums depend on their order, so the row starts
    // must not be accumulated in the order in which workers happen to finish. Row 32, the
    // sentinel, is included, which compares the totals too.
    EXPECT_EQ(one.getRows()[y]->start, eight.getRows()[y]->start) << y;
    // The sentinel row has no cells, so its cdf must not be read.
    if (y < 32)
      for (int x = 0; x <= 32; x++) EXPECT_EQ(one.getRows()[y]->cdf[x], eight.getRows()[y]->cdf[x]);
  }
}

// The light's record ------------------------------------------------------

TEST(LightTexture, EightThreadsPreparingAtOnceBuildOnce) {
  ThreadManager manager(4);
  TeskRenderer renderer;
  renderer.getSequenceData().threadManager = &manager;
  PlainTexture tex;
  LightTexture lt;
  lt.texture = &tex;
  lt.use = 1;
  lt.resolution = 16;
  CountingTexSampler sampler;
  // Sized before the threads start, so each one writes its own element and the vector never
  // reallocates under them.
  std::vector<Color> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; i++)
    threads.emplace_back([&, i] { lt.prepare(&renderer, seen[size_t(i)], sampler, 2.0f, nullptr, "rect"); });
  for (auto& t : threads) t.join();
  // 256 evaluations are exactly one table; a second build by another caller would raise the count.
  EXPECT_EQ(sampler.calls.load(), 16 * 16);
  EXPECT_TRUE(lt.built.load());
  // The contexts follow the manager's 4 workers, not the 8 threads that call prepare.
  EXPECT_EQ(sampler.contextCount, 4);
  // Mean luminance of (u, v, 0.5) over the cell centres: (0.5 + 0.5 + 0.5) / 3.
  for (const Color& c : seen) EXPECT_NEAR(c.r, 2.0f * 0.5f, 1e-5f);
}

TEST(LightTexture, WithoutUseTheLightIsUntextured) {
  PlainTexture tex;
  LightTexture lt;
  lt.texture = &tex;
  lt.use = 0;
  lt.resolution = 4;
  CountingTexSampler sampler;
  Color colour(0.3f, 0.3f, 0.3f);
  lt.prepare(nullptr, colour, sampler, 1, nullptr);
  // prepare clears the pointer that was set above, so after it a null texture marks the light as
  // untextured.
  EXPECT_EQ(lt.texture, nullptr);
  EXPECT_EQ(colour.r, 0.3f);
  EXPECT_EQ(sampler.calls.load(), 0);
}

TEST(LightTexture, UseWithoutATextureBuildsBlackCellsAndKeepsTheColour) {
  LightTexture lt;
  lt.use = 1;
  lt.resolution = 4;
  CountingTexSampler sampler;
  Color colour(0.3f, 0.3f, 0.3f);
  Table<Color> samples(10);
  samples.append(Color(0.7f));
  lt.prepare(nullptr, colour, sampler, 1, &samples);
  EXPECT_TRUE(lt.built.load());
  EXPECT_EQ(lt.average, 0.0f);
  // The average of this build is 0, yet the colour is not replaced by it: without a texture both
  // the colour and the listed samples stay as they were.
  EXPECT_EQ(colour.r, 0.3f);
  EXPECT_EQ(samples[0].r, 0.7f);
}

TEST(LightTexture, TheColourSamplesTakeTheAverage) {
  PlainTexture tex;
  LightTexture lt;
  lt.texture = &tex;
  lt.use = 1;
  lt.resolution = 4;
  CountingTexSampler sampler;
  Color colour;
  Table<Color> samples(10);
  // Two different starting values, both of which must be overwritten by the same grey average of
  // 0.5.
  samples.append(Color(0.7f));
  samples.append(Color(0.9f));
  lt.prepare(nullptr, colour, sampler, 1, &samples);
  EXPECT_NEAR(samples[0].g, 0.5f, 1e-6f);
  EXPECT_NEAR(samples[1].b, 0.5f, 1e-6f);
}

TEST(LightTexture, AnAbortedBuildLeavesTheLightUntexturedAndTheTableUnbuilt) {
  ThreadManager manager(4);
  TeskRenderer renderer;
  renderer.getSequenceData().threadManager = &manager;
  // Raised before prepare runs, so not a single row is evaluated and the zero call count below is
  // exact.
  manager.setJobAbort(1);
  PlainTexture tex;
  LightTexture lt;
  lt.texture = &tex;
  lt.use = 1;
  lt.resolution = 8;
  CountingTexSampler sampler;
  Color colour(0.3f);
  lt.prepare(&renderer, colour, sampler, 1, nullptr);
  EXPECT_EQ(lt.texture, nullptr);
  // Staying unbuilt keeps an aborted table from passing for a finished one.
  EXPECT_FALSE(lt.built.load());
  EXPECT_EQ(colour.r, 0.3f);
  EXPECT_EQ(sampler.calls.load(), 0);
  // The rows that never ran read as black, not as garbage.
  Color c(1.0f);
  // Sampling the table is still defined after the abort: the zeroed rows give a black colour at
  // the weight that stands for no density.
  EXPECT_EQ(lt.sampler.sample(0.4f, 0.4f, c).z, 1e18f);
  EXPECT_EQ(c.r, 0.0f);
  manager.setJobAbort(0);
}

TEST(LightTexture, AResolutionOutOfRangeIsReportedAndClamped) {
  RecordingProgress progress;
  TeskRenderer renderer;
  renderer.getSequenceData().progress = &progress;
  // The accepted range is 1 to 8192, with both ends kept as given and values beyond them moved to
  // the nearer end.
  const struct {
    int given, used;
  } cases[] = {{0, 1}, {-5, 1}, {1, 1}, {8192, 8192}, {100000, 8192}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    LightTexture lt;
    lt.resolution = c.given;
    EXPECT_EQ(lt.buildResolution(), c.used);
  }
  PlainTexture tex;
  LightTexture lt;
  lt.texture = &tex;
  lt.use = 1;
  lt.resolution = 0;
  CountingTexSampler sampler;
  Color colour;
  lt.prepare(&renderer, colour, sampler, 1, nullptr, "panel");
  // A resolution of 0 is clamped to 1, so the table is a single cell and the texture is evaluated
  // once.
  EXPECT_EQ(sampler.calls.load(), 1);
  const std::vector<RecordingProgress::Entry> entries = progress.entries();
  // Has to stop the test when it fails, since back() on an empty vector is undefined.
  ASSERT_FALSE(entries.empty());
  const std::string text = entries.back().text;
  // The message must name both the light, by the label passed to prepare, and the parameter, so
  // that a user can find the setting.
  EXPECT_NE(text.find("\"panel\""), std::string::npos) << text;
  EXPECT_NE(text.find("tex_resolution"), std::string::npos) << text;
}
