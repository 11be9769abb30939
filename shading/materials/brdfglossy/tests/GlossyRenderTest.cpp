// The glossy BRDFs through tesk-render: white furnaces of a white, opaque
// glossy quad inside a uniform environment of radiance 1, seen at a narrow
// field of view from a chosen angle, so that the image reads the albedo of
// the plug-in's lobe for that view. The albedo is integrated here from the
// lobe written out on its own (Blinn's cos^n half-vector lobe, Ward's
// exp(-tan^2 / c) over 2 c max(N.wo, N.L), Cook-Torrance's Beckmann
// distribution with its attenuation): the traced reflections and the light
// samples together must add up to it, whatever density the sampler draws
// from, so a sample weighed by the wrong probability shows.
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

using namespace TUtils;

namespace {

enum class Lobe { blinn, ward, cookTorrance };

// The plug-in's lobe at glossiness g, in the renderer's units.
LobeFunction lobeOf(Lobe kind, double g) {
  if (kind == Lobe::blinn) {
    const double n = 1 / std::pow(1 - g, 3.5) - 1;
    return [n](const LobeGeometry& l) { return (n + 1) * std::pow(std::max(0.0, l.half[2]), n) / (4 * l.viewHalf); };
  }
  const double c = (1 - g) * (1 - g);
  if (kind == Lobe::ward)
    return [c](const LobeGeometry& l) {
      const double hz = l.half[2];
      return std::exp(-(1 / (hz * hz) - 1) / c) / (2 * c * std::max(l.view[2], l.light[2]));
    };
  return [c](const LobeGeometry& l) {
    const double hz = l.half[2], nv = l.view[2], nl = l.light[2];
    if (!(hz > 1e-6) || !(l.viewHalf > 1e-6)) return 0.0;
    const double hz2 = hz * hz;
    const double D = std::exp(-(1 / hz2 - 1) / c) / (hz2 * hz2 * c);
    const double A = std::min({0.5, hz * nv / l.viewHalf, hz * nl / l.viewHalf});
    const double sx = std::sqrt(c);
    return (1 - sx + sx / 3) * D * A / nv;
  };
}

TEST(GlossyRenderTest, WhiteFurnaceReadsTheLobesAlbedo) {
  struct Case {
    const char* type;
    Lobe lobe;
    double glossiness;
    double viewDegrees;
    double color = 1;  // the reflection colour (grey)
  };
  const Case cases[] = {
      {"BRDFBlinn", Lobe::blinn, 0.3, 0},         {"BRDFBlinn", Lobe::blinn, 0.6, 60},
      {"BRDFWard", Lobe::ward, 0.3, 0},           {"BRDFWard", Lobe::ward, 0.3, 60},
      {"BRDFWard", Lobe::ward, 0.6, 60},          {"BRDFWard", Lobe::ward, 0.9, 0},
      {"BRDFCookTorrance", Lobe::cookTorrance, 0.3, 0}, {"BRDFCookTorrance", Lobe::cookTorrance, 0.3, 60},
      {"BRDFCookTorrance", Lobe::cookTorrance, 0.6, 60}, {"BRDFCookTorrance", Lobe::cookTorrance, 0.9, 0},
      // A grey reflection colour scales the albedo once (the traced samples'
      // weights carry the lobe over its density, never the colour again).
      {"BRDFWard", Lobe::ward, 0.6, 60, 0.5},     {"BRDFCookTorrance", Lobe::cookTorrance, 0.6, 60, 0.5},
  };
  for (const Case& c : cases) {
    const std::string g = std::to_string(c.glossiness);
    const std::string grey = std::to_string(c.color);
    const std::string label = std::string(c.type) + " at " + g + ", view at " + std::to_string(int(c.viewDegrees)) +
                              ", colour " + grey;
    SCOPED_TRACE(label);
    // Directions drawn below the surface are left out (not mirrored up), so
    // the image reads the lobe over the upper hemisphere alone.
    const FurnaceScene s = quadFurnace(c.type,
                                       R"({"subdivs": 3, "fix_dark_edges": false, "hilightGlossiness": )" + g +
                                           R"(, "reflectionGlossiness": )" + g + R"(, "color": [)" + grey + ", " +
                                           grey + ", " + grey + "]}",
                                       c.viewDegrees, 8);
    const FurnaceRender r = renderFurnaceMean(s, label);
    ASSERT_TRUE(r.ok) << r.errors;
    EXPECT_EQ(r.errors, "");
    const Mean& m = r.mean;
    ASSERT_GT(m.pixels, r.image.width * r.image.height / 2);
    const double expected = c.color * lobeAlbedo(lobeOf(c.lobe, c.glossiness), c.viewDegrees * M_PI / 180);
    std::printf("  %s: furnace %.4f, quadrature %.4f\n", label.c_str(), m.rgb[1], expected);
    for (int ch = 0; ch < 3; ch++) EXPECT_NEAR(m.rgb[ch], expected, 0.02 * expected) << "channel " << ch;
  }
}

}  // namespace
