// The profile fit on synthetic measurements whose true parameters are known.
#include "cameras/physical/LensProfileFit.h"
#include "cameras/physical/MeasuredCameraDistortion.h"
#include "cameras/physical/tests/LensTestFiles.h"
#include "platform/testing/TempFolder.h"
#include "shading/brdflib/ErrorReport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace TUtils {
namespace {

// A 21 x 15 grid measurement of a 2100 x 1500 photo: the screen positions
// lie on the grid, the expected ones are where `truth` carries them (in
// coordinates of half the diagonal about the centre).
std::string syntheticMeasurement(const LensModelParams& truth) {
  // s is half the diagonal, hypot(1050, 750), about 1290.35 pixels. Grid steps of 100 pixels put
  // the outermost points 50 pixels inside the photo's border.
  const double w = 2100, h = 1500, cx = w / 2, cy = h / 2, s = std::hypot(cx, cy);
  // The "extra" column is none of the six the reader asks for. Each row carries a 0 for it, so the
  // values still match the names in number.
  std::string t = "LensProfile synthetic\nFormat: 0 0 2100 1500\nArry: -10 -7 10 7\n"
                  "Data: X Y scrPosX scrPosY dstPosX dstPosY extra\n";
  for (int gy = -7; gy <= 7; gy++)
    for (int gx = -10; gx <= 10; gx++) {
      const double sx = cx + 100.0 * gx, sy = cy + 100.0 * gy;
      double e[2];
      applyLensModel(truth, (sx - cx) / s, (sy - cy) / s, e);
      char line[300];
      // 17 significant digits bring a double back unchanged from text, so the file adds no
      // rounding error of its own.
      std::snprintf(line, sizeof(line), "%d %d %.17g %.17g %.17g %.17g 0\n", gx, gy, sx, sy, cx + s * e[0],
                    cy + s * e[1]);
      t += line;
    }
  return t;
}

LensModelParams distortedTruth() {
  LensModelParams p;
  p.values[1] = -0.05;
  p.values[2] = 0.01;
  return p;
}

TEST(LensFit, RecoversASyntheticDistortion) {
  TempFolder folder;
  const std::string path = folder.write("grid.lens", syntheticMeasurement(distortedTruth()));
  MeasuredCameraDistortion model;
  Table<LensProfilePoint> points(100);
  ASSERT_EQ(model.readLensProfile(path.c_str(), points), nullptr);
  ASSERT_EQ(points.count(), 21 * 15);
  const double identityError = model.fitError(points, LensModelParams{});
  // The fit starts from the model's current parameters, so they are put back to the identity
  // first.
  model.params = LensModelParams{};
  ASSERT_EQ(model.init(path.c_str()), nullptr);
  const LensModelParams fitted = model.params;
  const double fittedError = model.fitError(points, fitted);
  // The fit must cut the error to less than a hundredth. The worst single point is bounded as
  // well, since a small overall error can hide one bad point.
  EXPECT_LT(fittedError * 100, identityError) << "identity " << identityError << ", fitted " << fittedError;
  double worst = 0;
  for (int i = 0; i < points.count(); i++) {
    double out[2];
    model.distortPoint(out, points[i].screen, fitted);
    worst = std::max(worst, std::hypot(out[0] - points[i].expected[0], out[1] - points[i].expected[1]));
  }
  EXPECT_LT(worst, 2e-3);
  points.freeMem();
}

TEST(LensFit, TwoFitsAreBitIdenticalAndTheNextFrameStartsFromTheLast) {
  TempFolder folder;
  const std::string path = folder.write("grid.lens", syntheticMeasurement(distortedTruth()));
  MeasuredCameraDistortion a, b;
  ASSERT_EQ(a.init(path.c_str()), nullptr);
  ASSERT_EQ(b.init(path.c_str()), nullptr);
  // Compared byte for byte, with no tolerance: the same file and the same start must give the same
  // bits.
  EXPECT_EQ(std::memcmp(a.params.values, b.params.values, sizeof(a.params.values)), 0);

  // The diagnostics show each fit's start and end: the second frame's start
  // is the first frame's end.
  a.verbose = true;
  a.params = LensModelParams{};
  testing::internal::CaptureStdout();
  ASSERT_EQ(a.init(path.c_str()), nullptr);
  const LensModelParams first = a.params;
  ASSERT_EQ(a.init(path.c_str()), nullptr);
  const std::string out = testing::internal::GetCapturedStdout();
  const size_t landed = out.find("landed on");
  ASSERT_NE(landed, std::string::npos) << out;
  // 8 is the length of "error = " and 25 below that of "error at default params: "; 12 characters
  // of each number are compared as text. Both searches begin at the first "landed on", which skips
  // the first fit's own start line.
  const std::string firstEnd = out.substr(out.find("error = ", landed) + 8, 12);
  const size_t secondStart = out.find("error at default params: ", landed);
  ASSERT_NE(secondStart, std::string::npos) << out;
  EXPECT_EQ(out.substr(secondStart + 25, 12), firstEnd) << out;
  // The second fit must have moved on from where the first one ended.
  EXPECT_NE(std::memcmp(first.values, a.params.values, sizeof(first.values)), 0);
  EXPECT_NE(out.find("Got 315 data points\n"), std::string::npos);
}

TEST(LensFit, AnUndistortedMeasurementEndsNearTheIdentity) {
  TempFolder folder;
  const std::string path = folder.write("flat.lens", syntheticMeasurement(LensModelParams{}));
  MeasuredCameraDistortion model;
  ASSERT_EQ(model.init(path.c_str()), nullptr);
  const LensModelParams identity;
  for (int k = 0; k < LensModelParams::count; k++) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(model.params.values[k], identity.values[k], 0.02);
  }
}

TEST(LensFit, PointsOnlyOnTheBorderCollapseTheSimplexInsideItsStart) {
  // Every point lies on a border line of the Arry grid: every residual is 0.
  // The grid's columns are 0 and 1 and its rows -1, 1 and 0, all border lines.
  MeasurementText m;
  // Two columns by three rows give six points with (0, 0) among them, so the reader's demands for
  // more than four points and for the centre are both met.
  m.arry = "Arry: 0 -1 1 1";
  for (int gy = -1; gy <= 1; gy++)
    for (int gx = 0; gx <= 1; gx++) m.rows.push_back(MeasurementText::gridRow(gx, gy));
  TempFolder folder;
  MeasuredCameraDistortion model;
  Table<LensProfilePoint> points(100);
  const std::string path = folder.write("border.lens", m.text());
  ASSERT_EQ(model.readLensProfile(path.c_str(), points), nullptr);
  // With no error anywhere, no corner of the simplex is better than another, so nothing draws it
  // away from its start.
  EXPECT_EQ(model.fitError(points, LensModelParams{}), 0.0);
  ASSERT_EQ(model.init(path.c_str()), nullptr);
  // The bounds are the identity, 1 for k0 and squeeze and 0 for the rest, plus and minus a spread:
  // 0.5 for k0 and k1, 0.1 for squeeze and 0.2 for the others.
  const double low[6] = {0.5, -0.5, -0.2, 0.9, -0.2, -0.2}, high[6] = {1.5, 0.5, 0.2, 1.1, 0.2, 0.2};
  for (int k = 0; k < LensModelParams::count; k++) {
    SCOPED_TRACE(k);
    EXPECT_GE(model.params.values[k], low[k]);
    EXPECT_LE(model.params.values[k], high[k]);
  }
  points.freeMem();
}

TEST(LensFit, TheGeneratorDrawsTheSameSequenceInTheUnitInterval) {
  // Both generators start from their default state, so equal draws show that neither a clock nor
  // the other generator enters into them. 1 itself must not come out.
  LensFitRandom a, b;
  for (int i = 0; i < 1000; i++) {
    const float u = a.next();
    ASSERT_EQ(u, b.next());
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
  }
}

}  // namespace
}  // namespace TUtils
