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

const char* const initSource = "TUtils::MeasuredCameraDistortion::init";
const char* const profileSource = "TUtils::loadDistortionProfile";
const char* const measurementSource = "TUtils::MeasuredCameraDistortion::readLensProfile";

// A measurement with one change made to the default one.
template <class F>
std::string measurement(F change) {
  MeasurementText m;
  m.fullGrid();
  change(m);
  return m.text();
}

std::string withRows(std::vector<std::string> rows) {
  MeasurementText m;
  m.rows = std::move(rows);
  return m.text();
}

struct BadFile {
  const char* label;
  std::string text;  // the file's bytes; "<none>": no file at all
  bool throughInit;  // init (which tells the formats apart), else loadDistortionProfile
  const char* source;
  int code;
  std::string message;  // "%s" stands for the path
};

TEST(LensFiles, EveryFailureReportsItsSourceCodeAndMessageAndKeepsTheParameters) {
  const std::string bad = "version 0.1\n# Calibration photo #1 begin\n";
  const std::vector<BadFile> cases = {
      {"no file, through init", "<none>", true, initSource, -1, "Cannot open input file `%s'"},
      {"no file, profile reader", "<none>", false, profileSource, 101, "Cannot open lens file `%s'"},
      {"version 1.0", "version 1.0\n", true, profileSource, 102,
       "Unsupported .trlens file format - it is version 1.0, expected 0.x"},
      {"version without numbers", "version\n", true, profileSource, 102,
       "Unsupported .trlens file format - it is version 42.5, expected 0.x"},
      {"version beyond int", "version 99999999999.1\n", true, profileSource, 102,
       "Unsupported .trlens file format - it is version 42.5, expected 0.x"},
      {"exponent", bad + "k1=1e-5\n", true, profileSource, 103, "Bad format on line 2"},
      {"space after =", bad + "k1= -0.05\n", true, profileSource, 103, "Bad format on line 2"},
      {"space after the number", bad + "focalLength=24 \n", true, profileSource, 103, "Bad format on line 2"},
      {"no value", bad + "\nk2=\n", true, profileSource, 103, "Bad format on line 3"},
      {"flags beyond int", bad + "flags=3000000000\n", true, profileSource, 103, "Bad format on line 2"},
      {"focal length beyond float", bad + "focalLength=" + std::string(60, '9') + "\n", true, profileSource, 103,
       "Bad format on line 2"},
      {"empty measurement", "", true, measurementSource, -2, "Short read"},
      {"unknown first line", "LensProfil\nFormat: 0 0 1 1\n", true, measurementSource, -3, "Format not recognized"},
      {"Data line lacks a column", measurement([](MeasurementText& m) { m.data = "Data: X Y scrPosX scrPosY dstPosX"; }),
       true, measurementSource, -4, "Bad format, `Data:' line contains insufficient info!"},
      {"no Data line", measurement([](MeasurementText& m) { m.data.clear(); }), true, measurementSource, -4,
       "Bad format, `Data:' line contains insufficient info!"},
      {"no Format line", measurement([](MeasurementText& m) { m.format.clear(); }), true, measurementSource, -5,
       "Bad format, `Format:' line was not present"},
      {"Format of three numbers", measurement([](MeasurementText& m) { m.format = "Format: 0 0 200"; }), true,
       measurementSource, -5, "Bad format of `Format:' line"},
      {"Format word no number", measurement([](MeasurementText& m) { m.format = "Format: 0 0 x 100"; }), true,
       measurementSource, -8, "Bad floating-point number in `Format:' line"},
      {"Format number beyond double", measurement([](MeasurementText& m) { m.format = "Format: 0 0 1e999 100"; }),
       true, measurementSource, -8, "Bad floating-point number in `Format:' line"},
      {"Arry word no number", measurement([](MeasurementText& m) { m.arry = "Arry: -2 -1 two 1"; }), true,
       measurementSource, -8, "Bad floating-point number in `Format:' line"},
      {"Arry beyond int", measurement([](MeasurementText& m) { m.arry = "Arry: -2 -1 3e9 1"; }), true,
       measurementSource, -8, "Bad floating-point number in `Format:' line"},
      {"data word no number", measurement([](MeasurementText& m) { m.rows[2] = "0 -1 100 30 abc 30"; }), true,
       measurementSource, -8, "Bad floating-point number at line #7"},
      {"grid index beyond int", measurement([](MeasurementText& m) { m.rows[0] = "1e10 -1 60 30 60 30"; }), true,
       measurementSource, -8, "Bad floating-point number at line #5"},
      {"61 data items", measurement([](MeasurementText& m) {
         for (int i = 0; i < 55; i++) m.data += " extra";
       }),
       true, measurementSource, -12, "Too many dataItems: 61\n"},
      {"one number too few", measurement([](MeasurementText& m) { m.rows[3] = "1 -1 120 30 120"; }), true,
       measurementSource, -13, "Error on line 8: expected 6 doubles, got 5"},
      {"empty data line", measurement([](MeasurementText& m) { m.rows[1].clear(); }), true, measurementSource, -13,
       "Error on line 6: expected 6 doubles, got 0"},
      {"exactly four points",
       withRows({MeasurementText::gridRow(0, 0), MeasurementText::gridRow(1, 0), MeasurementText::gridRow(0, 1),
                 MeasurementText::gridRow(1, 1)}),
       true, measurementSource, -14, "Too little data points given"},
      {"five points without the centre",
       withRows({MeasurementText::gridRow(1, 0), MeasurementText::gridRow(0, 1), MeasurementText::gridRow(1, 1),
                 MeasurementText::gridRow(-1, 0), MeasurementText::gridRow(0, -1)}),
       true, measurementSource, -15, "The central grid point (0, 0) was not present"},
      {"screen of size zero", measurement([](MeasurementText& m) { m.format = "Format: 7 7 7 7"; }), true,
       measurementSource, -21, "Screen size is zero"},
  };
  TempFolder folder;
  for (const BadFile& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = c.text == "<none>" ? folder.file("missing.lens") : folder.write("bad.lens", c.text);
    MeasuredCameraDistortion model;
    model.params.values[1] = 0.25;  // a set that a failure must leave alone
    const int filesBefore = openFileCount();
    ErrorReport* report = nullptr;
    if (c.throughInit) {
      report = model.init(path.c_str());
    } else {
      report = loadDistortionProfile(path.c_str(), model.profile);
    }
    EXPECT_EQ(openFileCount(), filesBefore);
    ASSERT_NE(report, nullptr);
    EXPECT_STREQ(report->context, c.source);
    EXPECT_EQ(report->code, c.code);
    std::string message = c.message;
    if (const size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, path);
    EXPECT_EQ(std::string(report->message), message);
    EXPECT_EQ(model.params.values[1], 0.25);
    report->release();
  }
}

TEST(LensFiles, ProfileSyntaxSetsTheBlocksFieldsAndIgnoresTheRest) {
  TempFolder folder;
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
  ASSERT_EQ(report, nullptr) << report->message;
  ASSERT_EQ(table.count(), 2);
  const LensProfileEntry& e = table[0];
  EXPECT_STREQ(e.photoFile, "photo one.jpg");
  EXPECT_EQ(e.focalLength, 24.0f);
  EXPECT_EQ(e.flags, 1);
  const double expected[6] = {1.5, -0.05, 0.5, 0, 12, 0.25};
  for (int k = 0; k < 6; k++) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(e.params.values[k], expected[k], 1e-15);
  }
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
  model.selectFocalLength(35);
  EXPECT_EQ(model.params.values[2], 0.125);
  // An empty .trlens read directly is no error either.
  EXPECT_EQ(loadDistortionProfile(folder.write("zero.trlens", "").c_str(), model.profile), nullptr);
}

TEST(LensFiles, FocalLengthSelectsOrInterpolatesTheEntries) {
  auto entry = [](float focal, int flags, double k1) {
    LensProfileEntry e;
    e.focalLength = focal;
    e.flags = flags;
    e.params.values[1] = k1;
    e.params.values[0] = 1 + k1;
    return e;
  };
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
  auto with = [](int k, double v) {
    LensModelParams s;
    s.values[k] = v;
    return s;
  };
  LensModelParams squeezed = with(3, 2.0);
  squeezed.values[1] = 0.1;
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
