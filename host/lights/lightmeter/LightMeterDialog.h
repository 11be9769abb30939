// The light meter's dialog resource 101 (its command-panel rollout) and the
// colour legend bitmap 103 it shows, registered under the library's module
// when it loads. legendPixel gives the legend's colour (0xRRGGBB) at a column.
#pragma once
#include "platform/host/sdk/WindowTypes.h"

#include <cstdint>

constexpr int kLegendWidth = 150, kLegendHeight = 24;

uint32_t legendPixel(int column);
void registerLightMeterDialog(HINSTANCE module);
