// TexGrid's closed-form box coverage against brute force: the mean of the
// unfiltered coverage over the same box by 1000 x 1000 samples, at 200
// random footprints and line widths; and it never leaves [0, 1] before the
// colours are mixed.
#include "textures/standalone/grid/TexGrid.h"
#include "textures/standalone/tests/BoxAverageOracle.h"

#include <gtest/gtest.h>

#include <random>

using namespace TUtils;

namespace {

TEST(GridFilterOracle, ClosedFormIsTheSupersampledBoxAverage) {
  std::mt19937 rng(1481);
  std::uniform_real_distribution<float> width(0.0f, 0.6f);
  for (const textest::RandomBox& b : textest::randomBoxes(200, 10.0f, 0.02f, 1.0f, 138)) {
    const float uw = width(rng), vw = width(rng);
    SCOPED_TRACE(testing::Message() << "box at (" << b.x << ", " << b.y << "), widths " << b.dx << ", " << b.dy
                                    << ", lines " << uw << ", " << vw);
    const float c = TexGrid::boxCoverage(b.x, b.y, b.dx, b.dy, uw, vw);
    EXPECT_GE(c, 0.0f);
    EXPECT_LE(c, 1.0f);
    const double hu = 0.5f * uw, hv = 0.5f * vw;
    const double brute = textest::boxAverage(
        [&](double u, double v) { return TexGrid::pointCoverage(float(u), float(v), hu, hv); },
        double(b.x - b.dx / 2), double(b.x + b.dx / 2), double(b.y - b.dy / 2), double(b.y + b.dy / 2), 1000);
    EXPECT_NEAR(c, brute, 1e-3);
  }
}

}  // namespace
