// Lens files for the tests: LensProfile measurements built from points, and
// the count of this process's open files (every reader must close its own).
#pragma once
#include "cameras/physical/MeasuredCameraDistortion.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace TUtils {

inline int openFileCount() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) n++;
  return n;
}

// A measurement: first line, then header lines, then data lines.
struct MeasurementText {
  std::string format = "Format: 0 0 200 100";
  std::string arry = "Arry: -2 -1 2 1";
  std::string data = "Data: X Y scrPosX scrPosY dstPosX dstPosY";
  std::vector<std::string> rows;

  // A row whose screen and expected positions are the grid point itself
  // (pixels 20 apart about the centre (100, 50)).
  static std::string gridRow(int gx, int gy) {
    char line[200];
    std::snprintf(line, sizeof(line), "%d %d %g %g %g %g", gx, gy, 100.0 + 20 * gx, 50.0 + 20 * gy, 100.0 + 20 * gx,
                  50.0 + 20 * gy);
    return line;
  }
  // The 5 x 3 grid of columns -2..2 and rows -1..1.
  MeasurementText& fullGrid() {
    for (int gy = -1; gy <= 1; gy++)
      for (int gx = -2; gx <= 2; gx++) rows.push_back(gridRow(gx, gy));
    return *this;
  }
  std::string text() const {
    std::string t = "LensProfile v1\n";
    for (const std::string* h : {&format, &arry, &data})
      if (!h->empty()) t += *h + "\n";
    for (const std::string& r : rows) t += r + "\n";
    return t;
  }
};

}  // namespace TUtils
