// The standard material's OpenCL fragments on pocl's CPU device: for every
// brdf_type and each switch that changes the text, initBRDF + evalBRDF +
// traceForward build after the engine's stand-ins (a failure prints the build
// log and the program); a name with line breaks and an id above 2^31 still
// build; one run at a shading point equals the BSDF's own eval.
#include "platform/core/ShaderSource.h"
#include "platform/testing/OpenCLProgram.h"
#include "platform/testing/MtlOCLPrelude.h"
#include "shading/stdmtl/tests/StdMtlHit.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

using namespace TUtils;
using namespace TUtils::StdMtlTest;

namespace {

// Asks the material, through its EXT_RTMTL interface, to write one named piece of program text in
// the "OCL" dialect, and returns what was gathered. A refused write is recorded as a failure with
// the piece's name, but the test goes on with whatever text there is.
std::string fragment(BRDFTeskMtl& m, const char* what, const char* result) {
  ShaderSource s;
  auto* rt = static_cast<RTMtlInterface*>(m.getInterface(EXT_RTMTL));
  EXPECT_EQ(rt->writeRTSource(what, result, "OCL", s, nullptr), 1) << what;
  return s.getText();
}

// The three fragments are written separately and joined into one program text, so both tests build
// a program of the same shape.
std::string kernelOf(BRDFTeskMtl& m) {
  return mtlOCLKernel(fragment(m, "initBRDF", ""), fragment(m, "evalBRDF", "shaded"),
                      fragment(m, "traceForward", "traced"));
}

TEST(StdMtlOCLTest, FragmentsBuildForEveryTypeAndSwitch) {
  OpenCLProgram device;
  if (!device.deviceOk()) GTEST_SKIP() << device.error;
  // These textures are handed to the materials by address, so they are declared outside the loops
  // and outlive each LoadedMaterial made inside them.
  DescribedTexture gloss(0.7f), hilight(0.6f), diffuse(Color(0.2f, 0.3f, 0.4f)), reflect(Color(0.5f)), ior(1.33f);
  struct Switch {
    const char* label;
    std::function<void(LoadedMaterial&)> set;
  };
  // Each switch acts on a freshly loaded material, so settings do not pile up from one row to the
  // next. The last row's name would, if copied raw into the text, put "#define x" at the start of
  // a line of its own.
  const Switch switches[] = {
      {"defaults", [](LoadedMaterial&) {}},
      {"lock off, described highlight glossiness",
       [&](LoadedMaterial& m) {
         // With the lock on, hilight_glossiness is ignored and the texture would change nothing;
         // the Fresnel row below frees its index in the same way.
         m.set("hilight_glossiness_lock", 0);
         m.set("hilight_glossiness", TeskParamValue::ofPlugin(&hilight));
       }},
      {"Fresnel with a described index, lock off",
       [&](LoadedMaterial& m) {
         m.set("fresnel", 1);
         m.set("fresnel_ior_lock", 0);
         m.set("fresnel_ior", TeskParamValue::ofPlugin(&ior));
       }},
      {"clamp and refract_affect_shadows", [](LoadedMaterial& m) { m.set("refract_affect_shadows", 1); }},
      {"described glossiness, diffuse and reflection",
       [&](LoadedMaterial& m) {
         m.set("reflect_glossiness", TeskParamValue::ofPlugin(&gloss));
         m.set("diffuse", TeskParamValue::ofPlugin(&diffuse));
         m.set("reflect", TeskParamValue::ofPlugin(&reflect));
       }},
      {"a name with line breaks and a backslash, an id above 2^31",
       [](LoadedMaterial& m) { m.plugin->setPluginName("bad\nname\\\r#define x"); }},
  };
  // Four types times six switches give 24 programs. Type 3 is built too, although the parameter's
  // description names just 0 to 2.
  for (int type = 0; type <= 3; type++)
    for (const Switch& s : switches) {
      SCOPED_TRACE(std::string("brdf_type ") + std::to_string(type) + ", " + s.label);
      LoadedMaterial m;
      ASSERT_TRUE(m.ok());
      m.set("brdf_type", type);
      s.set(m);
      m.frame();
      // 0x80000001 is 2147483649, too large for a signed 32-bit int. It is set before the text is
      // written, and for each row, not just the one whose label mentions it.
      m.plugin->instanceId = 0x80000001u;
      const std::string program = kernelOf(*m.mtl);
      EXPECT_TRUE(device.build(program)) << device.error << "\n--- the program:\n" << numbered(program);
    }
}

// initBRDF + evalBRDF at a shading point against the BSDF's eval, with a
// light whose own sampling wins outright (no weight against the lobes).
TEST(StdMtlOCLTest, EvalMatchesTheBSDF) {
  OpenCLProgram device;
  if (!device.deviceOk()) GTEST_SKIP() << device.error;
  DescribedTexture gloss(0.6f);
  struct Case {
    const char* label;
    int type;
    Color diffuse, reflect;
  };
  // The first row has a black reflection to leave the diffuse part alone. Unequal channels make a
  // swapped red, green or blue show up.
  const Case cases[] = {
      {"diffuse", 1, Color(0.6f, 0.4f, 0.2f), Color(0.0f)},
      {"Phong highlight", 0, Color(0.3f), Color(0.5f, 0.4f, 0.3f)},
      {"Blinn highlight", 1, Color(0.3f), Color(0.5f, 0.4f, 0.3f)},
  };
  const Vector view = incoming(30), light = normalize(Vector(-0.4f, 0.1f, 0.9f));
  // The kernel gets the square of this, 1e36, which still fits a float (up to about 3.4e38); 1e20
  // would already square to infinity.
  const float pL = 1e18f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Only described textures reach the fragments.
    DescribedTexture diffuse(c.diffuse), reflect(c.reflect);
    Hit hit(
        [&](LoadedMaterial& m) {
          m.set("brdf_type", c.type);
          m.set("diffuse", TeskParamValue::ofPlugin(&diffuse));
          m.set("reflect", TeskParamValue::ofPlugin(&reflect));
          m.set("reflect_glossiness", TeskParamValue::ofPlugin(&gloss));
        },
        [&](ShadingTestContext& rc) { rc.lookAlong(view); });
    ASSERT_NE(hit.record, nullptr);
    BRDFSampler* side = hit.side(bsdfSideFront);
    ASSERT_NE(side, nullptr);
    Color lightColor(1.0f), orig(1.0f);
    const Color cpu = side->eval(hit.rc, light, lightColor, orig, pL, evalFlagDiffuse | evalFlagSpecular);

    const std::string program = kernelOf(*hit.m.mtl);
    ASSERT_TRUE(device.build(program)) << device.error << "\n--- the program:\n" << numbered(program);
    // Eleven floats in the order the kernel reads them: view, the surface's up direction, light,
    // the squared light probability and a closing zero. A change of order has to be made in the
    // kernel text as well.
    std::vector<float> in = {view.x, view.y, view.z, 0, 0, 1, light.x, light.y, light.z, pL * pL, 0};
    std::vector<float> out(5, 0.0f);
    ASSERT_TRUE(device.run("shade", {&in, &out}, 1)) << device.error;
    EXPECT_NEAR(out[0], cpu.r, 1e-4);
    EXPECT_NEAR(out[1], cpu.g, 1e-4);
    EXPECT_NEAR(out[2], cpu.b, 1e-4);
    // Two black results would agree as well, so this makes sure the point is really lit.
    EXPECT_GT(cpu.r, 0.01f);
  }
}

}  // namespace
