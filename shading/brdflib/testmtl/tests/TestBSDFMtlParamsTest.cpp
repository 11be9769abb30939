// The built test material as the parameter lister sees it: every parameter
// with its type, default and a description.
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

using namespace TUtils;

namespace {

TEST(TestBSDFMtlParamsTest, ParamdumpListsEveryParameterWithDefaultAndDescription) {
  const ProgramRun list = runProgram("paramdump", std::string("-plugindir ") + TESK_TEST_PLUGIN_DIR + " -list");
  ASSERT_EQ(list.exitCode, 0) << list.errors;
  EXPECT_NE(list.out.find("TestBSDFMtl"), std::string::npos) << list.out;

  const ProgramRun r = runProgram("paramdump", std::string("-plugindir ") + TESK_TEST_PLUGIN_DIR + " TestBSDFMtl");
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  // Each entry is matched literally up to the comma and space before the description, so changing
  // a name, type or default in the material means changing it here too.
  const char* expected[] = {
      "bsdf: string = \"diffuse\", ", "color: acolor texture = AColor(1, 1, 1, 1), ", "roughness: float = 0.5, ",
      "glossiness: float = 0.8, ",    "hilight_glossiness: float = -1, ", "subdivs: integer = 8, ",
      "ior: float = 1.5, ",           "abbe: float = 0, ",                "dispersion: bool = false, ",
      "power_heuristic: bool = true, ", "anisotropy: float = 0, ",        "anisotropy_rotation: float = 0, ",
      "max_depth: integer = 5, ",     "transparency: acolor texture = AColor(0, 0, 0, 1), "};
  size_t at = 0;
  // The two leading spaces anchor the match at the start of a name: "glossiness" can't match
  // inside "hilight_glossiness".
  for (const char* line : expected) {
    // In declaration order, each followed by a description.
    const size_t p = r.out.find(std::string("  ") + line, at);
    ASSERT_NE(p, std::string::npos) << line << "\n" << r.out;
    const size_t end = r.out.find('\n', p);
    // The length from p counts the two spaces as well, so the description needs at least 11
    // characters.
    EXPECT_GT(end - p, std::string(line).size() + 12) << "no description: " << line;
    // The next search starts from this entry, so a parameter listed earlier than its place here
    // isn't found.
    at = p;
  }
}

}  // namespace
