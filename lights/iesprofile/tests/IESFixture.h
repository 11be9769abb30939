// Small IES files for the tests, written from their parts, and a profile
// loaded from one. The candela table is given horizontal angle by
// horizontal angle, as the file stores it.
#pragma once
#include "lights/iesprofile/IESProfile.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace TUtils {

struct IESFixture {
  std::string keywords = "IESNA:LM-63-2002\n[TEST]fixture\n";
  std::string tilt = "TILT=NONE\n";
  std::string lamps = "1", lumens = "1000", multiplier = "1";
  int type = 1, units = 2;
  float width = 0, length = 0, height = 0;
  std::string ballastLine = "1 1 50";
  std::vector<float> vertical{0, 90, 180};
  std::vector<float> horizontal{0};
  std::vector<float> candelas{100, 100, 100};

  // candela(h, v) over the angle tables.
  void fill(const std::function<float(float h, float v)>& candela) {
    candelas.clear();
    for (float h : horizontal)
      for (float v : vertical) candelas.push_back(candela(h, v));
  }

  std::string text() const {
    std::ostringstream s;
    s << keywords << tilt << lamps << " " << lumens << " " << multiplier << " " << vertical.size() << " "
      << horizontal.size() << " " << type << " " << units << " " << width << " " << length << " " << height << "\n"
      << ballastLine << "\n";
    for (float v : vertical) s << v << " ";
    s << "\n";
    for (float h : horizontal) s << h << " ";
    s << "\n";
    for (size_t k = 0; k < candelas.size(); k++) s << candelas[k] << ((k + 1) % vertical.size() ? " " : "\n");
    return s.str();
  }
};

// Loads the fixture through a file; fails the test on a report.
inline void loadFixture(IESProfile& profile, const IESFixture& fixture, const std::string& name = "fixture.ies") {
  TempFolder dir;
  const std::string path = dir.write(name, fixture.text());
  ErrorReport* report = profile.load(path.c_str());
  EXPECT_EQ(report, nullptr) << (report ? report->message : "");
  if (report) report->release();
}

// A unit direction of type C angles: vertical v from the nadir (-z),
// horizontal h from +x towards +y, both in degrees.
inline Vector typeCDirection(double hDegrees, double vDegrees) {
  const double h = hDegrees * M_PI / 180, v = vDegrees * M_PI / 180;
  return Vector(float(std::sin(v) * std::cos(h)), float(std::sin(v) * std::sin(h)), float(-std::cos(v)));
}

inline std::string iesDataPath(int n) { return std::string(TESK_DATA_DIR) + "/ies/" + std::to_string(n) + ".ies"; }

}  // namespace TUtils
