// The lens files: every failure code with its source and exact message, the
// .trlens syntax, the focal-length selection and the model's mapping.
#include "cameras/physical/LensProfileFit.h"
#include "cameras/physical/MeasuredCameraDistortion.h"
#include "cameras/physical/tests/LensTestFiles.h"
#include "platform/testing/TempFolder.h"
#include "shading/brdflib/ErrorReport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace TUtils {
namespace {

// Each case writes one faulty file, or none, and hands it to the reader the case names. A report
// raised by a reader that init calls must come through with that reader's source and code.
TEST(LensFiles, EveryFailureReportsItsSourceCodeAndMessageAndKeepsTheParameters) {
  const std::vector<BadLensFile> cases = badLensFiles();
  TempFolder folder;
  for (const BadLensFile& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = c.text == "<none>" ? folder.file("missing.lens") : folder.write("bad.lens", c.text);
    MeasuredCameraDistortion model;
    model.params.values[1] = 0.25;  // a set that a failure must leave alone
    // Counted right before the reader runs, so a higher number afterwards means a descriptor the
    // reader left open.
    const int filesBefore = openFileCount();
    ErrorReport* report = nullptr;
    Table<LensProfilePoint> points;
    switch (c.reader) {
      case LensReader::init: report = model.init(path.c_str()); break;
      case LensReader::profile: report = loadDistortionProfile(path.c_str(), model.profile); break;
      case LensReader::measurement: report = model.readLensProfile(path.c_str(), points); break;
    }
    EXPECT_EQ(openFileCount(), filesBefore);
    ASSERT_NE(report, nullptr);
    EXPECT_STREQ(report->context, c.source);
    EXPECT_EQ(report->code, c.code);
    std::string message = c.message;
    // Messages that name the file carry "%s" in the table, and its two characters give way to this
    // case's path. The others are compared as they stand.
    if (const size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, path);
    EXPECT_EQ(std::string(report->message), message);
    EXPECT_EQ(model.params.values[1], 0.25);
    // The caller releases the report, and only after the last read of its text.
    report->release();
  }
}

TEST(LensFiles, ProfileSyntaxSetsTheBlocksFieldsAndIgnoresTheRest) {
  TempFolder folder;
  // Both "\r\n" and "\n" line ends must be read. The last block has no end line and must be stored
  // all the same.
  const std::string path = folder.write("lens.trlens",
                                        "version 0.3\r\n"
                                        "k1=9\n"  // before any block: ignored
                                        "#Calibration photo#1 begin\n"
                                        "calibrationPhotoFile=photo one.jpg\n"
                                        "focalLength=24\n"
                                        "flags=1.9\n"
                                        "k0=+1.5\n"
                                        "k1=-0.05\r\n"
                                        "k2=-\n"
                                        "squeeze=.\n"
                                        "lambda_x=12.\n"
                                        "lambda_y=.25\n"
                                        "k0 =7\n"      // not a key line: the key must meet the "="
                                        "unknown=3\n"  // an unknown key
                                        "# Calibration photo # 2 whatever\n"
                                        "k2=0.5\n"  // still inside the first block
                                        "#  Calibration   photo  #7  end\n"
                                        "k0=9\n"  // after the end: ignored
                                        "# Calibration photo #2 begin\n"
                                        "focalLength=70\n");
  Table<LensProfileEntry> table(100);
  ErrorReport* report = loadDistortionProfile(path.c_str(), table);
  // The message is evaluated only when the check fails, that is, when `report` is not null.
  ASSERT_EQ(report, nullptr) << report->message;
  ASSERT_EQ(table.count(), 2);
  const LensProfileEntry& e = table[0];
  EXPECT_STREQ(e.photoFile, "photo one.jpg");
  EXPECT_EQ(e.focalLength, 24.0f);
  // 1.9 is cut to 1, not rounded.
  EXPECT_EQ(e.flags, 1);
  // In the order k0, k1, k2, squeeze, lambda_x, lambda_y. A lone dot reads as 0, and the lone sign
  // given to k2 is accepted and then overwritten by 0.5.
  const double expected[6] = {1.5, -0.05, 0.5, 0, 12, 0.25};
  for (int k = 0; k < 6; k++) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(e.params.values[k], expected[k], 1e-15);
  }
  // The second block names only its focal length, so the other fields keep their defaults, such as
  // flags 0 and k0 1.
  EXPECT_EQ(table[1].focalLength, 70.0f);
  EXPECT_EQ(table[1].flags, 0);
  EXPECT_EQ(table[1].params.values[0], 1.0);
  table.freeMem();
}

TEST(LensFiles, AProfileWithoutBlocksLeavesTheParameters) {
  TempFolder folder;
  const std::string path = folder.write("empty.trlens", "version 0.3\n");
  MeasuredCameraDistortion model;
  model.params.values[2] = 0.125;
  ASSERT_EQ(model.init(path.c_str()), nullptr);
  EXPECT_EQ(model.profile.count(), 0);
  // With no entry there is nothing to choose from, so the call must leave the 0.125 set above.
  model.selectFocalLength(35);
  EXPECT_EQ(model.params.values[2], 0.125);
  // An empty .trlens read directly is no error either.
  EXPECT_EQ(loadDistortionProfile(folder.write("zero.trlens", "").c_str(), model.profile), nullptr);
}

// A header key as long as a line can hold it with its colon and line end
// (1,021 characters) is an unknown field: with verbose on, its diagnostic
// line is cut to the 1,024-byte buffer (1,023 characters, the line end lost)
// and the measurement still loads.
TEST(LensFiles, AnUnknownHeaderKeyAsLongAsALineIsReportedCutToTheBuffer) {
  TempFolder folder;
  // The key, the colon and the line end make 1,023 characters, which with the closing zero fill
  // 1,024 bytes.
  const std::string key(1021, 'k');
  // The long key goes in front of the Data line, so it is read as a header field and the 15 grid
  // rows stay as they are.
  const std::string path =
      folder.write("long.lens", measurement([&](MeasurementText& m) { m.data = key + ":\n" + m.data; }));
  MeasuredCameraDistortion model;
  model.verbose = true;
  Table<LensProfilePoint> points(100);
  testing::internal::CaptureStdout();
  ErrorReport* report = model.readLensProfile(path.c_str(), points);
  // The capture ends before the first check, since a failing ASSERT leaves the test at once and
  // would keep the capture running.
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_EQ(report, nullptr) << report->message;
  EXPECT_EQ(points.count(), 15);
  const std::string field = "Unrecognized field: ";
  // rfind limited to position 0 tests for a prefix. The field text takes 20 characters, so 1,003
  // of the key's 1,021 remain, and the next diagnostic follows without a line break.
  EXPECT_EQ(out.rfind(field + key.substr(0, 1023 - field.size()), 0), 0u) << out.substr(0, 80);
  EXPECT_EQ(out.substr(1023, 4), "Got ") << out.substr(1000, 80);
}

TEST(LensFiles, FocalLengthSelectsOrInterpolatesTheEntries) {
  // k0 is tied to k1 as 1 + k1, so checking both shows that more than one parameter follows the
  // selection.
  auto entry = [](float focal, int flags, double k1) {
    LensProfileEntry e;
    e.focalLength = focal;
    e.flags = flags;
    e.params.values[1] = k1;
    e.params.values[0] = 1 + k1;
    return e;
  };
  // 47 lies halfway between 24 and 70, so k1 is (-0.1 + 0.04) / 2 = -0.03. An entry with flags 0
  // still matches its exact focal length but takes no part in blending: with only the 70 entry
  // flagged, 47 gets 0.04. Outside the range the nearest entry is used whole.
  struct Case {
    const char* label;
    int flags24, flags70;
    float focal;
    double k1;  // expected; the unchanged start is 0.5
  };
  const Case cases[] = {
      {"halfway", 1, 1, 47, -0.03},
      {"exact, flags 0", 0, 1, 24, -0.1},
      {"beyond the last", 1, 1, 100, 0.04},
      {"below the first", 1, 1, 10, -0.1},
      {"no interpolating entry", 0, 0, 47, 0.5},
      {"one interpolating entry", 0, 1, 47, 0.04},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MeasuredCameraDistortion model;
    model.profile.append(entry(24, c.flags24, -0.1));
    model.profile.append(entry(70, c.flags70, 0.04));
    model.params.values[1] = 0.5;
    model.params.values[0] = 1.5;
    model.selectFocalLength(c.focal);
    EXPECT_NEAR(model.params.values[1], c.k1, 1e-7);
    EXPECT_NEAR(model.params.values[0], 1 + c.k1, 1e-7);
  }
  MeasuredCameraDistortion empty;
  empty.selectFocalLength(47);
  EXPECT_EQ(empty.params.values[0], 1.0);
}

TEST(LensModel, IdentityKeepsEveryPixelAndK0ScalesAboutTheCentre) {
  MeasuredCameraDistortion model;
  model.setImageSize(640, 360);
  EXPECT_FLOAT_EQ(model.radius, float(std::hypot(320.0, 180.0)));
  LensModelParams identity, scaled;
  scaled.values[0] = 1.1;
  // Among these are the centre, which scaling must not move, and a pixel outside the image. Scaled
  // by 1.1, x = -40 goes to 320 - 396 = -76.
  const double pixels[][2] = {{0, 0}, {639.5, 359.5}, {320, 180}, {17.25, 301.75}, {-40, 500}};
  for (const auto& p : pixels) {
    SCOPED_TRACE(testing::Message() << p[0] << ", " << p[1]);
    double out[2];
    // The radius and its inverse are single precision: their product is 1 within 1e-7.
    model.distortPixel(out, p, identity);
    EXPECT_NEAR(out[0], p[0], 1e-4);
    EXPECT_NEAR(out[1], p[1], 1e-4);
    model.distortPixel(out, p, scaled);
    EXPECT_NEAR(out[0], 320 + 1.1 * (p[0] - 320), 1e-4);
    EXPECT_NEAR(out[1], 180 + 1.1 * (p[1] - 180), 1e-4);
  }
}

TEST(LensModel, TermsFollowTheFormula) {
  // Each parameter alone against the formula written out.
  const double x = 0.3, y = -0.4, r2 = x * x + y * y;
  struct Case {
    const char* label;
    LensModelParams set;
    double ex, ey;
  };
  // The other parameters keep their defaults, so one term shows at a time.
  auto with = [](int k, double v) {
    LensModelParams s;
    s.values[k] = v;
    return s;
  };
  LensModelParams squeezed = with(3, 2.0);
  squeezed.values[1] = 0.1;
  // squeeze and lambda_x act through other terms, so set alone they must leave the point where it
  // is.
  const Case cases[] = {
      {"k1", with(1, 0.1), x * (1 + 0.1 * r2), y * (1 + 0.1 * r2)},
      {"k2", with(2, 0.1), x * (1 + 0.1 * r2 * r2), y * (1 + 0.1 * r2 * r2)},
      {"squeeze scales k1 in y only", squeezed, x * (1 + 0.1 * r2), y * (1 + 2 * 0.1 * r2)},
      {"squeeze alone changes nothing", with(3, 2.0), x, y},
      {"lambda_x weights y^2 in x", with(4, 0.5), x, y},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    double out[2];
    applyLensModel(c.set, x, y, out);
    EXPECT_NEAR(out[0], c.ex, 1e-15);
    EXPECT_NEAR(out[1], c.ey, 1e-15);
  }
  // With k1 set, the lambdas show: x is scaled by 1 + 0.1 * (0.09 + 1.5 * 0.16) = 1.033 and y by 1
  // + 0.1 * (0.09 + 0.5 * 0.16) = 1.017.
  LensModelParams lx = with(1, 0.1);
  lx.values[4] = 0.5;
  lx.values[5] = -0.5;
  double out[2];
  applyLensModel(lx, x, y, out);
  EXPECT_NEAR(out[0], x * (1 + 0.1 * (x * x + 1.5 * y * y)), 1e-15);
  EXPECT_NEAR(out[1], y * (1 + 0.1 * (x * x + 0.5 * y * y)), 1e-15);
}

}  // namespace
}  // namespace TUtils
