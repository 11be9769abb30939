// TexChecker's closed-form box filter against brute force: the mean of the
// unfiltered cell value over the same box by 1000 x 1000 samples, at 200
// random footprints; and the filtered value never leaves [0, 1] before the
// colours are mixed.
#include "textures/standalone/checker/TexChecker.h"
#include "textures/standalone/tests/BoxAverageOracle.h"

#include <gtest/gtest.h>

using namespace TUtils;

namespace {

TEST(CheckerFilterOracle, ClosedFormIsTheSupersampledBoxAverage) {
  // Centres in cell units (2u, 2v); half-widths from a tenth of a cell to
  // one and a half cells.
  for (const textest::RandomBox& b : textest::randomBoxes(200, 20.0f, 0.02f, 1.5f, 148)) {
    SCOPED_TRACE(testing::Message() << "box at (" << b.x << ", " << b.y << "), half-widths " << b.dx << ", " << b.dy);
    const float c = TexChecker::filteredCellValue(b.x, b.y, b.dx, b.dy);
    EXPECT_GE(c, 0.0f);
    EXPECT_LE(c, 1.0f);
    // The unfiltered board as the texture looks it up (cell coordinates).
    const double brute = textest::boxAverage([](double s, double t) { return TexChecker::cellValue(s, t); },
                                             double(b.x - b.dx), double(b.x + b.dx), double(b.y - b.dy),
                                             double(b.y + b.dy), 1000);
    EXPECT_NEAR(c, brute, 1e-3);
  }
}

}  // namespace
