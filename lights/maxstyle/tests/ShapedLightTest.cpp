// The spot's cone and the direct light's parallel beam at shading points:
// the beam factor at its edges against the closed forms, the rectangles'
// extents, overshoot, the projector's uvw at the axis and the edge, the
// real-time records and the culling interface, photons inside the beam.
#include "lights/maxstyle/SpotLightMax.h"
#include "lights/maxstyle/tests/MaxLightChecks.h"
#include "lights/maxstyle/tests/MaxLightRig.h"
#include "platform/core/TeskPhotonContext.h"
#include "shading/brdflib/tests/ChiSquare.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

using namespace TUtils;

namespace {

using SpotRig = MaxLightRig<SpotLightMax>;
using DirectRig = MaxLightRig<DirectLightMax>;
// The id and name here and in newDirect repeat those of LinkedMaxLights and must be kept in step
// with them. Dropping the pointer ends a begun render and then deletes the plugin.
std::unique_ptr<SpotRig> newSpot() { return std::make_unique<SpotRig>(2009032102, "LightSpotMax"); }
std::unique_ptr<DirectRig> newDirect() { return std::make_unique<DirectRig>(2009032103, "LightDirectMax"); }

// The point at unit depth below a light at the origin, at angle theta from the -z axis towards +x.
TracePoint atAngle(double theta, double depth = 1) {
  // The sideways offset grows with the tangent, so the angle from the axis is theta at any depth;
  // 0.45 gives x = 0.483 at depth 1. Theta must stay below a right angle.
  return TracePoint(depth * std::tan(theta), 0, -depth);
}

TEST(ShapedLight, CircularConeFallsOffWithTheCubic) {
  const float F = 1.2f, H = 0.6f;
  auto L = newSpot();
  L->at(Vector(0, 0, 0));
  L->setFloat("fallsize", F);
  L->setFloat("hotspot", H);
  L->begin();
  const double cosF = std::cos(F / 2), cosH = std::cos(H / 2);
  // The cosine is read after begin(), which sets up the render from the parameters given before
  // it.
  EXPECT_NEAR(L->light->cosFall, cosF, 1e-6);
  struct Case {
    const char* label;
    double theta;
    double expected;
  };
  // The blend runs over cosines from the half angle 0.6 to the half angle 0.3. At 0.45 the cosine
  // is 0.900, so t = 0.578 and the factor is 0.616.
  auto cubicAt = [&](double theta) {
    const double t = (cosF - std::cos(theta)) / (cosF - cosH);
    return t * t * (3 - 2 * t);
  };
  // The angles 0.59 and 0.61 stand on either side of the half angle 0.6, so a light that took
  // fallsize as a half angle would fail the last row.
  const Case cases[] = {
      {"on the axis", 0, 1},
      {"inside the hotspot", 0.25, 1},
      {"between", 0.45, cubicAt(0.45)},
      {"near the edge", 0.59, cubicAt(0.59)},
      {"outside", 0.61, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_NEAR(L->light->beamFactor(atAngle(c.theta), 0), c.expected, 2e-5);
  }
  // Exactly on the edge (c = cosFall): black, and outside for the inside test.
  const Vector edge(float(std::sqrt(1 - cosF * cosF)), 0, float(-cosF));
  const TracePoint pe(edge.x, edge.y, edge.z);
  const float b = L->light->beamFactor(pe, 0);
  // Rounding the edge point to float can put its cosine just on either side of cosFall, where the
  // cubic is tiny but perhaps not 0. That is why this is a bound, and the exact 0 is asked for
  // only a thousandth of a radian further out.
  EXPECT_LT(b, 1e-5f);
  EXPECT_EQ(L->light->beamFactor(atAngle(F / 2 + 1e-3), 0), 0.0f);
}

TEST(ShapedLight, RectangularSectionsHaveTheirExtents) {
  struct Case {
    const char* label;
    bool parallel;
    float X, Y;  // the lit half extents at unit depth
  };
  const float F = 0.8f;
  const float T = std::tan(F / 2);
  // The two lights treat the aspect differently. The cone scales both sides by its square root,
  // from T = 0.423 to 0.846 and 0.211, and the parallel beam divides only the height, to 0.8 and
  // 0.2.
  const Case cases[] = {
      {"cone, aspect 4", false, 2 * T, T / 2},
      {"parallel, aspect 4", true, F, F / 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<SpotRig> S;
    std::unique_ptr<DirectRig> D;
    // Both lambdas hold S and D by reference because the rigs are made further down. Only the one
    // matching c.parallel is ever filled, so the choice inside must follow the same flag.
    auto beam = [&](float x, float y) {
      const TracePoint p(x, y, -1);
      return c.parallel ? D->light->beamFactor(p, 0) : S->light->beamFactor(p, 0);
    };
    auto inside = [&](float x, float y) {
      const TracePoint p(x, y, -1);
      return c.parallel ? D->light->isInBeam(p) : S->light->isInBeam(p);
    };
    if (c.parallel) {
      D = newDirect();
      D->at(Vector(0, 0, 0));
      // Hotspot equal to fallsize removes the soft border, so the factor jumps from 1 to 0 and can
      // be compared exactly.
      D->setFloat("fallsize", F), D->setFloat("hotspot", F), D->setInt("shape_type", 1), D->setFloat("rect_aspect", 4);
      D->begin();
    } else {
      S = newSpot();
      S->at(Vector(0, 0, 0));
      S->setFloat("fallsize", F), S->setFloat("hotspot", F), S->setInt("shape_type", 1), S->setFloat("rect_aspect", 4);
      S->begin();
    }
    // A margin of a thousandth on either side keeps float rounding at the edge out of the exact
    // comparisons. The lit points are corners, which an elliptical section would leave dark.
    const float in = 0.999f, out = 1.001f;
    EXPECT_EQ(beam(c.X * in, c.Y * in), 1.0f);
    EXPECT_EQ(beam(-c.X * in, -c.Y * in), 1.0f);
    EXPECT_EQ(beam(c.X * out, 0), 0.0f);
    EXPECT_EQ(beam(0, c.Y * out), 0.0f);
    EXPECT_EQ(inside(c.X * in, c.Y * in), 1.0f);
    EXPECT_EQ(inside(c.X * out, 0), 0.0f);
    EXPECT_EQ(inside(0, -c.Y * out), 0.0f);
  }
}

TEST(ShapedLight, ParallelCircleLightsItsRadius) {
  auto D = newDirect();
  D->at(Vector(0, 0, 10));
  D->setFloat("fallsize", 2);
  D->setFloat("hotspot", 1);
  D->begin();
  struct Case {
    const char* label;
    float rho;
    double expected;
  };
  // Fallsize and hotspot are radii here: at 1.5, t = (2 - 1.5) / (2 - 1) = 0.5 and the cubic gives
  // 0.5. The points lie 60 below the light, which must not change the factor.
  const Case cases[] = {
      {"axis", 0, 1}, {"hotspot", 1, 1}, {"between", 1.5f, 0.5}, {"edge", 2, 0}, {"outside", 2.01f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_NEAR(D->light->beamFactor(TracePoint(0, c.rho, -50), 0), c.expected, 1e-6);
  }
  // The distance is measured along the axis, 10 - 4 = 6; the straight line to the light would be
  // 6.02 because of the sideways 0.5.
  EXPECT_NEAR(D->light->beamDistance(TracePoint(0.5, 0, 4), 0), 6, 1e-6) << "the depth along the beam";
}

TEST(ShapedLight, OvershootLightsTheFrontOnly) {
  auto S = newSpot();
  S->at(Vector(0, 0, 0));
  S->setFloat("fallsize", 0.3f);
  S->setInt("overshoot", 1);
  S->begin();
  // This point is almost 89 degrees off the axis, far outside the half angle of 0.15, and is lit
  // by overshoot alone.
  EXPECT_EQ(S->light->beamFactor(TracePoint(50, 3, -1), 0), 1.0f);
  EXPECT_EQ(S->light->isInBeam(TracePoint(50, 3, -1)), 1.0f);
  EXPECT_EQ(S->light->beamFactor(TracePoint(0, 0, 1), 0), 0.0f) << "behind the light";
  auto D = newDirect();
  D->at(Vector(0, 0, 0));
  D->setFloat("fallsize", 0.3f);
  D->setInt("overshoot", 1);
  D->begin();
  EXPECT_EQ(D->light->beamFactor(TracePoint(50, 3, -1), 0), 1.0f);
  EXPECT_EQ(D->light->beamFactor(TracePoint(0, 0, 0.5), 0), 0.0f) << "behind the light";
}

TEST(ShapedLight, DegeneratePyramidIsAnEmptyBeam) {
  auto S = newSpot();
  S->at(Vector(0, 0, 0));
  S->setFloat("fallsize", 0);
  S->setInt("shape_type", 1);
  S->begin();
  // A fallsize of 0 gives the pyramid half extents of tan(0) = 0. The point on the axis is the
  // telling one, as a plain comparison of |x| with a width of 0 would still count it as inside.
  EXPECT_FALSE(S->light->pyramidOk);
  EXPECT_EQ(S->light->beamFactor(TracePoint(0, 0, -1), 0), 0.0f);
  EXPECT_EQ(S->light->isInBeam(TracePoint(0, 0, -1)), 0.0f);
}

TEST(ShapedLight, ProjectorSpansTheBeam) {
  struct Case {
    const char* label;
    bool parallel;
    TracePoint p;
    float u, v;
  };
  const float F = 1.0f, T = std::tan(F / 2);
  // The cone's edge moves out with depth, 2T at depth 2, while the parallel edge stays at F even
  // at depth 7. The rows at -y expect v = 0, which fixes that v grows towards +y.
  const Case cases[] = {
      {"cone axis", false, TracePoint(0, 0, -3), 0.5f, 0.5f},
      {"cone edge +x", false, TracePoint(2 * T, 0, -2), 1, 0.5f},
      {"cone edge -y", false, TracePoint(0, -T, -1), 0.5f, 0},
      {"parallel axis", true, TracePoint(0, 0, -3), 0.5f, 0.5f},
      {"parallel edge +x", true, TracePoint(F, 0, -7), 1, 0.5f},
      {"parallel edge -y", true, TracePoint(0, -F, -1), 0.5f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::unique_ptr<SpotRig> S;
    std::unique_ptr<DirectRig> D;
    UVWGenInterface* gen;
    // The context keeps a pointer to the rig's renderer. Declared after S and D, it is destroyed
    // before them.
    LightTestContext rc;
    const Vector p(float(c.p.x), float(c.p.y), float(c.p.z));
    if (c.parallel) {
      D = newDirect();
      D->at(Vector(0, 0, 0));
      D->setFloat("fallsize", F);
      D->begin();
      D->place(rc, p);
      gen = static_cast<UVWGenInterface*>(D->plugin->getInterface(EXT_UVWGEN));
    } else {
      S = newSpot();
      S->at(Vector(0, 0, 0));
      S->setFloat("fallsize", F);
      S->begin();
      S->place(rc, p);
      gen = static_cast<UVWGenInterface*>(S->plugin->getInterface(EXT_UVWGEN));
    }
    ASSERT_NE(gen, nullptr);
    // Starts false so that the check below proves that getUVW itself set it.
    bool valid = false;
    const Vector uvw = gen->getUVW(rc, &valid);
    EXPECT_TRUE(valid);
    EXPECT_NEAR(uvw.x, c.u, 1e-5);
    EXPECT_NEAR(uvw.y, c.v, 1e-5);
    EXPECT_EQ(uvw.z, 0);
  }
}

TEST(ShapedLight, RealTimeRecordsAndCulling) { MaxLightChecks::spotAndDirectRecordsAndCulling<LinkedMaxLights>(); }

TEST(ShapedLight, PowerDivisors) {
  struct Case {
    const char* label;
    bool parallel;
    float fall, hot;
    double expected;
  };
  const double pi = std::numbers::pi;
  // The cone takes the mean of the two half-angle cosines: (0.8776 + 0.9689) / 2 = 0.9232, and
  // 0.0768 times 2 pi squared is 1.515. Angles of 5 are limited to pi, whose half has cosine 0,
  // leaving 2 pi squared. A parallel beam of no width answers 1, so dividing by the result stays
  // finite.
  const Case cases[] = {
      {"cone", false, 1, 0.5f, (1 - (std::cos(0.5) + std::cos(0.25)) / 2) * 2 * pi * pi},
      {"cone clamped to pi", false, 5, 5, 2 * pi * pi},
      {"parallel", true, 2, 1, 4 * 9.869605},
      {"parallel of no width", true, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The rigs live only inside their branches, so the divisor is copied out before they end their
    // render.
    float d;
    if (c.parallel) {
      auto D = newDirect();
      D->setFloat("fallsize", c.fall), D->setFloat("hotspot", c.hot);
      D->begin();
      d = D->light->getPowerDivisor(false, 0);
    } else {
      auto S = newSpot();
      S->setFloat("fallsize", c.fall), S->setFloat("hotspot", c.hot);
      S->begin();
      d = S->light->getPowerDivisor(false, 0);  // after the set-up, from the half angles doubled
    }
    EXPECT_NEAR(d, c.expected, 1e-5 * c.expected);
  }
}

TEST(ShapedLight, PhotonsStayInsideTheBeam) {
  // The lambda adds checks on members that can be reached only on the linked classes. The width,
  // height and solid angle are compared for shape 1 alone, because they describe the rectangular
  // section.
  MaxLightChecks::spotPhotonsStayInsideTheBeam<LinkedMaxLights>(
      [](auto& S, double cosFall, const MaxLightChecks::RectangularSection& section) {
        EXPECT_NEAR(S.light->cosFall, cosFall, 1e-6);
        if (S.light->shape_type == 1) {
          EXPECT_NEAR(S.light->X, section.X, 1e-6 * section.X);
          EXPECT_NEAR(S.light->Y, section.Y, 1e-6 * section.Y);
          EXPECT_NEAR(S.light->omega, section.omega, 1e-5 * section.omega);
        }
      });
}

}  // namespace

namespace {

// A ramp texture read through the light as its UVW generator multiplies the
// light: the attenuation is the ramp's value at the projected u.
TEST(ShapedLight, ProjectorMapThroughTheLightMultipliesIt) {
  struct Case {
    const char* label;
    bool parallel;
  };
  const Case cases[] = {{"spot", false}, {"direct", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Declared before the rigs, so it is destroyed after them and the light ends its render while
    // the plugins are still there.
    LightTestPlugins plugins;
    ASSERT_TRUE(plugins.ok());
    Plugin* tex = plugins.make("TestLightTex");
    ASSERT_NE(tex, nullptr);
    std::unique_ptr<SpotRig> S;
    std::unique_ptr<DirectRig> D;
    Plugin* light;
    const float F = 1.0f;
    // The light has to exist before the texture is set up, since the texture takes it as its UVW
    // generator and is later given back to it as the projector map.
    if (c.parallel) D = newDirect(), light = D->plugin;
    else S = newSpot(), light = S->plugin;
    LightTestPlugins::set(tex, "mode", TeskParamValue::ofInt(4));
    LightTestPlugins::set(tex, "color_a", TeskParamValue::ofColor(Color(0, 0, 0)));
    LightTestPlugins::set(tex, "color_b", TeskParamValue::ofColor(Color(1, 1, 1)));
    LightTestPlugins::set(tex, "uvwgen", TeskParamValue::ofPlugin(light));
    // The rig's begin() starts only its own light, so the texture's frame is begun by hand, after
    // its parameters are set and before the light begins.
    static_cast<TeskPluginInterface*>(tex->getInterface(EXT_TESK_PLUGIN))->frameBegin(nullptr);
    auto setup = [&](auto& L) {
      L->at(Vector(0, 0, 0));
      L->setFloat("fallsize", F);
      L->setFloat("hotspot", F);
      L->set("projector_map", TeskParamValue::ofPlugin(tex));
      L->begin();
    };
    // The generic lambda is instantiated for both rig types, but it runs only on the one that was
    // made; the other pointer is null.
    c.parallel ? setup(D) : setup(S);
    // Half the beam's width at depth 1, where the points below lie: 1 for the direct light,
    // tan(0.5) = 0.546 for the spot.
    const float X = c.parallel ? F : std::tan(F / 2);
    // Each s is a fraction of the half width, so u = 0.5 + 0.5 s and -0.6 reads the ramp at 0.2.
    // All of them stay within the hotspot, where the beam factor is 1 and the attenuation is the
    // ramp alone.
    for (float s : {-0.6f, -0.2f, 0.1f, 0.5f}) {
      SCOPED_TRACE(s);
      LightTestContext rc;
      const Vector p(s * X, 0, -1);
      Color a;
      if (c.parallel) D->place(rc, p), a = D->light->getAttenuation(rc);
      else S->place(rc, p), a = S->light->getAttenuation(rc);
      EXPECT_NEAR(a.r, 0.5f + 0.5f * s, 1e-5) << "the ramp at u";
    }
  }
}

}  // namespace
