// The stand-in engine's material file: a text file in place of a ".dsts"
// material (format in this folder's README.md).
// parseMaterialFile reads one and throws a std::runtime_error naming the
// file and the line for anything it cannot take, a file without its closing
// "end" (a truncated one) among them.
#pragma once
#include <string>
#include <vector>

namespace dte {

inline constexpr int maxChannel = 63;

// Where a channel's values come from.
enum class Source { constant, point, normal, view, cameraDistance, filterWidth, tweak };

struct Channel {
  bool set = false;
  Source source = Source::constant;
  float values[3] = {0, 0, 0};  // a constant (one value repeated)
  int tweakTag = -1;            // Source::tweak: the tweak whose value is answered
};

struct Tweak {
  std::string name;
  int tag = -1;
  int type = 0;
};

struct Material {
  int type = 0;
  int scaleUnit = 0;
  float scale = 1;
  std::vector<Tweak> tweaks;
  Channel channels[maxChannel + 1];
  std::string throwIn;  // the call that throws ("throw" line), or empty
};

Material parseMaterialFile(const std::string& path);

}  // namespace dte
