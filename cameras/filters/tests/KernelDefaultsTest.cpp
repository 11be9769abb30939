// The kernels as constructed, before any settings plug-in sets them up:
// their radii, and the Mitchell-Netravali B and C.
#include "cameras/filters/BoxFilter.h"
#include "cameras/filters/DiscFilter.h"
#include "cameras/filters/LanczosFilter.h"
#include "cameras/filters/MitchellNetravaliFilter.h"
#include "cameras/filters/SincLanczosFilter.h"
#include "cameras/filters/TriangleFilter.h"

#include <gtest/gtest.h>

#include <memory>

using namespace TUtils;

// Runs the kernels through base-class pointers, so the virtual evaluate is what gets called.
TEST(ImageFilterKernels, ConstructedRadii) {
  const struct {
    const char* label;
    std::unique_ptr<ImageFilter> kernel;
    float radius;
  } rows[] = {{"box", std::make_unique<BoxFilter>(), 0.5f},
              {"disc", std::make_unique<DiscFilter>(), 0.75f},
              {"triangle", std::make_unique<TriangleFilter>(), 1.0f},
              {"Lanczos", std::make_unique<LanczosFilter>(), 1.0f},
              {"sinc-Lanczos", std::make_unique<SincLanczosFilter>(), 1.5f},
              {"Mitchell-Netravali", std::make_unique<MitchellNetravaliFilter>(), 2.0f}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.label);
    // Exact comparison holds because these radii are all representable in binary floating point.
    EXPECT_EQ(r.kernel->getRadius(), r.radius);
    // Only the sign is checked, as the centre weights differ: Mitchell-Netravali gives 6 - 2/3 =
    // 16/3, the others 1.
    EXPECT_EQ(r.kernel->evaluate(0, 0) > 0, true);
  }
  MitchellNetravaliFilter m;
  // The literal rounds to the same float as 1.0f / 3.0f, so equality is exact.
  EXPECT_EQ(m.B, 0.33333334f);
  EXPECT_EQ(m.C, 0.33333334f);
}
