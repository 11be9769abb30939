// A test's own reading of an IES (LM-63) file's candela value at the nadir
// (vertical angle 0, first horizontal angle) times the candela multiplier
// and the ballast factor, read from the words after the TILT=NONE line,
// independently of the renderer's reader; 0 when the file does not start
// at 0 degrees or is too short.
#pragma once
#include <fstream>
#include <string>
#include <vector>

namespace TUtils {

inline double iesNadirCandela(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line) && line.rfind("TILT=", 0) != 0) {
  }
  std::vector<double> words;
  double v;
  while (in >> v) words.push_back(v);
  if (words.size() < 13) return 0;
  const double multiplier = words[2], ballast = words[10];
  const int vertical = int(words[3]), horizontal = int(words[4]);
  const size_t first = 13;
  if (vertical < 1 || horizontal < 1 || words.size() < first + vertical + horizontal + 1 || words[first] != 0) return 0;
  return words[first + size_t(vertical) + size_t(horizontal)] * multiplier * ballast;
}

}  // namespace TUtils
