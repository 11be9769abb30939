// The lines paramdump prints for the thirteen parameters every
// CommonTexture declares first, for the listing tests of the library.
#pragma once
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

}  // namespace textest
