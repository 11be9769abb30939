// The descriptions both fast SSS2 plug-ins register, and the colours they
// share, written once.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

inline constexpr const char* sssRateText = "Sampling density for the illumination map";
inline constexpr const char* sssAccuracyText = "Interpolation accuracy for the illumination map; normally 1.0 is fine.";
inline constexpr const char* sssScaleText =
    "Values below 1.0 will make the object look as if it is bigger. Values above 1.0 will make it look as if it is "
    "smaller";
inline constexpr const char* sssRadiusText = "This is measured in centimeters";
inline constexpr const char* sssRadiusMultText = "The scatter radius will be multiplied by this number";
inline constexpr const char* sssPrepassIdText =
    "0 to calculate a separate illuminataion map for this shader; otherwise all shaders with the same prepass ID "
    "will share the same illumination map";
inline constexpr const char* sssLinearText = "Set to true to apply the inverse of gamma correction";

// The registered scatter radius (centimetres per channel) of both plug-ins.
inline const Color sssDefaultScatterRadius{0.92f, 0.52f, 0.175f};

}  // namespace TUtils
