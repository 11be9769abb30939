// Lens files for the tests: LensProfile measurements built from points, and
// the count of this process's open files (every reader must close its own).
#pragma once
#include "cameras/physical/MeasuredCameraDistortion.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace TUtils {

// The iterator holds a descriptor of its own on the directory while it counts, so the number
// includes that one each time. Compare two counts rather than reading one alone. The path exists
// only where the system offers Linux's /proc.
inline int openFileCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) n++;
  return n;
}

// A measurement: first line, then header lines, then data lines.
struct MeasurementText {
  // A 200 x 100 screen, whose centre (100, 50) is where gridRow puts grid point (0, 0). The Arry
  // line below gives the lowest and highest column and row, matching fullGrid's -2..2 and -1..1.
  std::string format = "Format: 0 0 200 100";
  std::string arry = "Arry: -2 -1 2 1";
  std::string data = "Data: X Y scrPosX scrPosY dstPosX dstPosY";
  std::vector<std::string> rows;

  // A row whose screen and expected positions are the grid point itself
  // (pixels 20 apart about the centre (100, 50)).
  static std::string gridRow(int gx, int gy) {
    // For example, gridRow(1, -1) gives "1 -1 120 30 120 30".
    char line[200];
    std::snprintf(line, sizeof(line), "%d %d %g %g %g %g", gx, gy, 100.0 + 20 * gx, 50.0 + 20 * gy, 100.0 + 20 * gx,
                  50.0 + 20 * gy);
    return line;
  }
  // The 5 x 3 grid of columns -2..2 and rows -1..1.
  MeasurementText& fullGrid() {
    // y is the outer loop, so rows[0] is (-2, -1), rows[2] is (0, -1) and rows[3] is (1, -1). The
    // failure cases replace rows by these indexes.
    for (int gy = -1; gy <= 1; gy++)
      for (int gx = -2; gx <= 2; gx++) rows.push_back(gridRow(gx, gy));
    return *this;
  }
  std::string text() const {
    std::string t = "LensProfile v1\n";
    // An emptied header is left out altogether, which is how cases drop the Format or Data line.
    // An emptied row still writes its line end and becomes a blank data line.
    for (const std::string* h : {&format, &arry, &data})
      if (!h->empty()) t += *h + "\n";
    for (const std::string& r : rows) t += r + "\n";
    return t;
  }
};

// Every failure of the two readers: the file, the reporting operation, the
// code and the message.
inline const char* const initSource = "TUtils::MeasuredCameraDistortion::init";
// These texts are compared by content with the report's context, so they must be spelled exactly
// as the readers report them.
inline const char* const profileSource = "TUtils::loadDistortionProfile";
inline const char* const measurementSource = "TUtils::MeasuredCameraDistortion::readLensProfile";

// A measurement with one change made to the default one.
template <class F>
inline std::string measurement(F change) {
  // The grid is filled before `change` runs, so a case can edit rows by index as well as the
  // headers.
  MeasurementText m;
  m.fullGrid();
  change(m);
  return m.text();
}

// Keeps the default headers but only the given rows, for cases about how many points there are or
// which ones.
inline std::string withRows(std::vector<std::string> rows) {
  MeasurementText m;
  m.rows = std::move(rows);
  return m.text();
}

// The operation a case calls: init (which tells the formats apart),
// loadDistortionProfile, or the measurement reader itself.
enum class LensReader { init, profile, measurement };

// `source` may differ from `reader`: init passes a file on to one of the two other readers, and
// the report then names the one that failed.
struct BadLensFile {
  const char* label;
  std::string text;  // the file's bytes; "<none>": no file at all
  LensReader reader;
  const char* source;
  int code;
  std::string message;  // "%s" stands for the path
};

// Codes and messages are compared exactly, so a change of wording in a reader has to be made here
// too.
inline std::vector<BadLensFile> badLensFiles() {
  const std::string bad = "version 0.1\n# Calibration photo #1 begin\n";
  // A missing file gives -1 from init and from the measurement reader but 101 from the profile
  // reader. A version that cannot be read is reported as 42.5. Four points with the centre among
  // them fail on the count, and five without it fail on the centre, which tells the two checks
  // apart.
  return {
      {"no file, through init", "<none>", LensReader::init, initSource, -1,
       "Cannot open input file `%s': cannot be opened (No such file or directory)"},
      {"no file, profile reader", "<none>", LensReader::profile, profileSource, 101,
       "Cannot open lens file `%s': cannot be opened (No such file or directory)"},
      {"no file, measurement reader", "<none>", LensReader::measurement, measurementSource, -1,
       "Cannot open input file `%s': cannot be opened (No such file or directory)"},
      {"version 1.0", "version 1.0\n", LensReader::init, profileSource, 102,
       "Unsupported .trlens file format - it is version 1.0, expected 0.x"},
      {"version without numbers", "version\n", LensReader::init, profileSource, 102,
       "Unsupported .trlens file format - it is version 42.5, expected 0.x"},
      {"version beyond int", "version 99999999999.1\n", LensReader::init, profileSource, 102,
       "Unsupported .trlens file format - it is version 42.5, expected 0.x"},
      {"exponent", bad + "k1=1e-5\n", LensReader::init, profileSource, 103, "Bad format on line 2"},
      {"space after =", bad + "k1= -0.05\n", LensReader::init, profileSource, 103, "Bad format on line 2"},
      {"space after the number", bad + "focalLength=24 \n", LensReader::init, profileSource, 103, "Bad format on line 2"},
      {"no value", bad + "\nk2=\n", LensReader::init, profileSource, 103, "Bad format on line 3"},
      {"flags beyond int", bad + "flags=3000000000\n", LensReader::init, profileSource, 103, "Bad format on line 2"},
      {"focal length beyond float", bad + "focalLength=" + std::string(60, '9') + "\n", LensReader::init, profileSource, 103,
       "Bad format on line 2"},
      {"empty measurement", "", LensReader::init, measurementSource, -2, "Short read"},
      {"unknown first line", "LensProfil\nFormat: 0 0 1 1\n", LensReader::init, measurementSource, -3, "Format not recognized"},
      {"Data line lacks a column", measurement([](MeasurementText& m) { m.data = "Data: X Y scrPosX scrPosY dstPosX"; }),
       LensReader::init, measurementSource, -4, "Bad format, `Data:' line contains insufficient info!"},
      {"a second Data line naming fewer columns",
       measurement([](MeasurementText& m) { m.data = "Data: X Y scrPosX scrPosY dstPosX dstPosY\nData: X Y scrPosX"; }),
       LensReader::init, measurementSource, -4, "Bad format, `Data:' line contains insufficient info!"},
      {"no Data line", measurement([](MeasurementText& m) { m.data.clear(); }), LensReader::init, measurementSource, -4,
       "Bad format, `Data:' line contains insufficient info!"},
      {"no Format line", measurement([](MeasurementText& m) { m.format.clear(); }), LensReader::init, measurementSource, -5,
       "Bad format, `Format:' line was not present"},
      {"Format of three numbers", measurement([](MeasurementText& m) { m.format = "Format: 0 0 200"; }), LensReader::init,
       measurementSource, -5, "Bad format of `Format:' line"},
      {"Format word no number", measurement([](MeasurementText& m) { m.format = "Format: 0 0 x 100"; }), LensReader::init,
       measurementSource, -8, "Bad floating-point number in `Format:' line"},
      {"Format number beyond double", measurement([](MeasurementText& m) { m.format = "Format: 0 0 1e999 100"; }),
       LensReader::init, measurementSource, -8, "Bad floating-point number in `Format:' line"},
      {"Arry word no number", measurement([](MeasurementText& m) { m.arry = "Arry: -2 -1 two 1"; }), LensReader::init,
       measurementSource, -8, "Bad floating-point number in `Format:' line"},
      {"Arry beyond int", measurement([](MeasurementText& m) { m.arry = "Arry: -2 -1 3e9 1"; }), LensReader::init,
       measurementSource, -8, "Bad floating-point number in `Format:' line"},
      {"data word no number", measurement([](MeasurementText& m) { m.rows[2] = "0 -1 100 30 abc 30"; }), LensReader::init,
       measurementSource, -8, "Bad floating-point number at line #7"},
      {"grid index beyond int", measurement([](MeasurementText& m) { m.rows[0] = "1e10 -1 60 30 60 30"; }), LensReader::init,
       measurementSource, -8, "Bad floating-point number at line #5"},
      {"61 data items", measurement([](MeasurementText& m) {
         // Six column names and 55 more make the 61 that the message reports. The rows still hold
         // six numbers, so the header has to be rejected before a row is checked against it.
         for (int i = 0; i < 55; i++) m.data += " extra";
       }),
       LensReader::init, measurementSource, -12, "Too many dataItems: 61\n"},
      {"one number too few", measurement([](MeasurementText& m) { m.rows[3] = "1 -1 120 30 120"; }), LensReader::init,
       measurementSource, -13, "Error on line 8: expected 6 doubles, got 5"},
      {"empty data line", measurement([](MeasurementText& m) { m.rows[1].clear(); }), LensReader::init, measurementSource, -13,
       "Error on line 6: expected 6 doubles, got 0"},
      {"exactly four points",
       withRows({MeasurementText::gridRow(0, 0), MeasurementText::gridRow(1, 0), MeasurementText::gridRow(0, 1),
                 MeasurementText::gridRow(1, 1)}),
       LensReader::init, measurementSource, -14, "Too little data points given"},
      {"five points without the centre",
       withRows({MeasurementText::gridRow(1, 0), MeasurementText::gridRow(0, 1), MeasurementText::gridRow(1, 1),
                 MeasurementText::gridRow(-1, 0), MeasurementText::gridRow(0, -1)}),
       LensReader::init, measurementSource, -15, "The central grid point (0, 0) was not present"},
      {"screen of size zero", measurement([](MeasurementText& m) { m.format = "Format: 7 7 7 7"; }), LensReader::init,
       measurementSource, -21, "Screen size is zero"},
  };
}

}  // namespace TUtils
