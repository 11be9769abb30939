// The reflection interpolation map through the loaded library: registered
// once per render at its first frame when reflections are traced,
// interpolation is on and the reflection can be glossy; the BSDF then
// gathers through the renderer's map of that registration; a later render
// that registers nothing finds no map.
#include "shading/materials/brdfglossy/tests/LoadedGlossy.h"

#include <gtest/gtest.h>

#include <functional>

using namespace TUtils;
using namespace TUtils::GlossyTest;

namespace {

const char* const registering = "Registering reflection interpolation map for BRDFGlossyReflectiveBase";

// The map the BSDF gets at a shading point of the plug-in's renderer.
GlossyInterpolationMap* mapAtPoint(LoadedGlossy& m) {
  ShadingTestContext rc;
  rc.renderer = &m.renderer;
  GlossyBSDF* b = m.take(rc);
  if (!b) return nullptr;
  GlossyInterpolationMap* map = b->glossyMap;
  m.giveBack(rc, b);
  return map;
}

TEST(GlossyInterpolationMapTest, RegistrationCases) {
  struct Case {
    const char* label;
    std::function<void(LoadedGlossy&, TestTexture&)> set;
    bool registered;
  };
  const Case cases[] = {
      {"defaults: interpolation off", [](LoadedGlossy&, TestTexture&) {}, false},
      {"on with a glossiness texture",
       [](LoadedGlossy& m, TestTexture& t) {
         m.set("interpolation_on", 1);
         m.set("reflectionGlossiness_tex", &t);
       },
       true},
      {"on with both glossiness values 1",
       [](LoadedGlossy& m, TestTexture&) {
         m.set("interpolation_on", 1);
         m.set("reflectionGlossiness", 1.0f);
         m.set("hilightGlossiness", 1.0f);
       },
       false},
      {"on with reflection glossiness 0.9",
       [](LoadedGlossy& m, TestTexture&) {
         m.set("interpolation_on", 1);
         m.set("reflectionGlossiness", 0.9f);
         m.set("hilightGlossiness", 1.0f);
       },
       true},
      {"on, but reflections not traced",
       [](LoadedGlossy& m, TestTexture& t) {
         m.set("interpolation_on", 1);
         m.set("hilightGlossiness_tex", &t);
         m.set("trace_reflections", TeskParamValue::ofBool(false));
       },
       false},
      {"on, but the renderer's reflection switch off",
       [](LoadedGlossy& m, TestTexture& t) {
         m.set("interpolation_on", 1);
         m.set("hilightGlossiness_tex", &t);
         m.renderer.getSequenceData().options.mtlReflectionRefraction = 0;
       },
       false},
  };
  for (const char* type : {"BRDFBlinn", "BRDFWard", "BRDFCookTorrance"})
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(type) + ": " + c.label);
      LoadedGlossy m(type);
      ASSERT_TRUE(m.ok());
      TestTexture glossiness(0.7f);
      c.set(m, glossiness);
      for (int frame = 0; frame < 3; frame++) m.frame();
      EXPECT_EQ(m.lines(registering).size(), c.registered ? 1u : 0u) << "once per render, not per frame";
      if (c.registered) EXPECT_NE(mapAtPoint(m), nullptr);
      else if (m.renderer.getSequenceData().options.mtlReflectionRefraction) EXPECT_EQ(mapAtPoint(m), nullptr);
    }
}

// The first frame decides for the render; a new render decides afresh and
// forgets the map of the earlier one.
TEST(GlossyInterpolationMapTest, DecidedPerRender) {
  LoadedGlossy m("BRDFWard");
  ASSERT_TRUE(m.ok());
  m.set("interpolation_on", 1);
  m.set("reflectionGlossiness", 1.0f);
  m.set("hilightGlossiness", 1.0f);
  m.frame();
  m.set("reflectionGlossiness", 0.5f);
  m.frame();
  EXPECT_TRUE(m.lines(registering).empty()) << "later frames of the render do not register";
  EXPECT_EQ(mapAtPoint(m), nullptr);
  m.endRender();

  m.frame();
  EXPECT_EQ(m.lines(registering).size(), 1u) << "a new render registers at its first frame";
  EXPECT_NE(mapAtPoint(m), nullptr);
  m.endRender();

  m.set("interpolation_on", 0);
  m.frame();
  EXPECT_EQ(m.lines(registering).size(), 1u);
  EXPECT_EQ(mapAtPoint(m), nullptr) << "a render without registration finds no map";
}

}  // namespace
