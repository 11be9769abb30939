// The lines paramdump prints for the thirteen parameters every
// CommonTexture declares first and for the mapped block after them, for the listing tests of the library, and
// the check of one class's listing against its lines.
#pragma once
#include "platform/testing/RenderTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace textest {

// The parameters every CommonTexture declares first.
inline const std::vector<std::string> commonLines = {
    "compatibility_with: integer = 0, This is used to differentiate between textures exported from different "
    "applications. The value means : 0 - 3ds Max (this is also the default), 1 - Maya, ...",
    "alpha_from_intensity: bool = false, If true, the resulting alpha is the color intensity; otherwise the alpha is "
    "taken from the bitmap alpha",
    "invert: bool = false, If true, the resulting texture color will be inverted",
    "invert_alpha: bool = true, If true and invert is on, the resulting texture alpha will be inverted too. If false, "
    "just the color will be inverted",
    "color_mult: acolor texture = AColor(1, 1, 1, 1), A multiplier for the texture color",
    "color_offset: acolor texture = AColor(0, 0, 0, 0), An additional offset for the texture color",
    "alpha_mult: float texture = 1, A multiplier for the texture alpha",
    "alpha_offset: float texture = 0, An additional offset for the texture alpha",
    "nouvw_color: acolor texture = AColor(0.5, 0.5, 0.5, 1), The color when there are no valid uvw coordinates",
    "color: output acolor texture, The resulting color",
    "out_transparency: output acolor texture, The resulting transparency",
    "out_alpha: output float texture, The resulting alpha",
    "out_intensity: output float texture, The resulting intensity",
};

// The mapped block without tile, use_3d_mapping and wrap.
inline const std::vector<std::string> mappedLines = {
    "uvwgen: plugin, The uvw generator for the texture",
    "placement_type: integer = 0, The way the valid portion of the texture is applied: 0 - the whole texture is "
    "valid, 1 - crop, 2 -place",
    "u: float = 0, U coordinate of the valid texture sector",
    "v: float = 0, V coordinate of the valid texture sector",
    "w: float = 1, Width of the valid texture sector",
    "h: float = 1, Height of the valid texture sector",
    "jitter: float = 0, Amount of random placement variation",
    "tile_u: integer = 0, If true there is horizontal tiling",
    "tile_v: integer = 0, If true there is vertical tiling",
    "uv_noise_on: integer = 0, If true the noise is enabled",
    "uv_noise_animate: integer = 0, If true the noise is animated",
    "uv_noise_amount: float = 1, UV noise amount",
    "uv_noise_levels: float = 1, UV noise iterations",
    "uv_noise_size: float = 1, UV noise size",
    "un_noise_phase: float = 0, UV noise phase",
};

// The common block, the mapped block, then a class's own lines.
inline std::vector<std::string> mapped(std::vector<std::string> own) {
  std::vector<std::string> all = textest::commonLines;
  all.insert(all.end(), mappedLines.begin(), mappedLines.end());
  all.insert(all.end(), own.begin(), own.end());
  return all;
}

// paramdump's listing of `type` from the built plug-ins: its heading, then
// each parameter line against `lines`, in order.
// `pluginFolder` may be a folder of links to the few libraries a test needs
// (it loads faster than the whole plug-in folder).
inline void expectParamdumpListing(const char* type, const std::vector<std::string>& lines,
                                   const std::string& pluginFolder = TESK_PLUGIN_DIR) {
  std::string out;
  const TUtils::RunResult r =
      TUtils::runProgram(std::string(TESK_BIN_DIR) + "/paramdump -plugindir " + pluginFolder + " " + type, &out);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  std::istringstream text(out);
  std::string line;
  ASSERT_TRUE(std::getline(text, line));
  EXPECT_EQ(line, std::string("Parameters for plugin '") + type + "'");
  std::vector<std::string> printed;
  while (std::getline(text, line)) printed.push_back(line);
  ASSERT_EQ(printed.size(), lines.size()) << out;
  for (size_t i = 0; i < printed.size(); i++) EXPECT_EQ(printed[i], "  " + lines[i]) << "parameter " << i + 1;
}

}  // namespace textest
