// Checks the set-up tests of the material plug-ins share: a colour compared
// channel by channel, and a hit's shade data that answers the core's surface
// properties (a caustics multiplier) for the BSDFs made at it.
#pragma once
#include "framework/TeskShadeData.h"
#include "platform/core/TeskSurfaceProperties.h"

#include <gtest/gtest.h>

namespace TUtils::Testing {

inline void expectColor(const Color& got, const Color& want, const char* what) {
  EXPECT_NEAR(got.r, want.r, 1e-6f) << what;
  EXPECT_NEAR(got.g, want.g, 1e-6f) << what;
  EXPECT_NEAR(got.b, want.b, 1e-6f) << what;
}

// A hit's shade data that answers surface properties with a caustics multiplier.
struct CausticsShadeData : TeskShadeData {
  CausticsShadeData() = default;
  explicit CausticsShadeData(float multiplier) { part.properties.generateCaustics = multiplier; }
  DefaultTeskSurfaceProperties part{this};
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_DEFAULT_SURFACE_PROPERTIES ? &part : nullptr;
  }
};

}  // namespace TUtils::Testing
