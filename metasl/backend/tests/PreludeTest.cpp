// The built-in prelude: the fixed part byte for byte against the golden text
// (tests/golden/prelude-fixed.glsl, written from the listed members, plus
// parametric_uv), which blocks each code set writes and in what order, and
// every block compiling through the GLSL front end after the version line.
#include "metasl/backend/Prelude.h"

#include "platform/glslfront/ShaderLang.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

using namespace quarn;

namespace {

// Builds the prelude for a set of type codes and, optionally, state names, since some blocks
// depend on a state as well. The final depth must be 0, so that the text written after the prelude
// starts without indentation.
std::string preludeOf(const std::set<int32_t>& codes, const std::set<std::string>& states = {}) {
  std::ostringstream out;
  {
    CodeWriter writer(out, "\t");
    writePrelude(writer, codes, states);
    EXPECT_EQ(writer.getDepth(), 0);
  }
  return out.str();
}

// Read in binary so that line ends are compared as they stand in the file, with no translation by
// the platform. A file that cannot be opened gives an empty string and not an error, so a caller
// that relies on the text must check for that.
std::string golden(const std::string& name) {
  std::ifstream in(std::string(TESK_SOURCE_DIR) + "/metasl/backend/tests/golden/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The emptiness check comes first and stops the test, so a missing golden file is reported as such
// and not as a long text difference.
TEST(Prelude, FixedPartEqualsTheGoldenText) {
  const std::string fixed = golden("prelude-fixed.glsl");
  ASSERT_FALSE(fixed.empty());
  EXPECT_EQ(preludeOf({}), fixed);
  // Codes without a block of their own add nothing.
  EXPECT_EQ(preludeOf({0, 6, 24, 50, 55, 56, 123, -1}, {"position"}), fixed);
}

// The codes are sets, so the order in which a row lists them has no effect: {79, 63} is walked as
// 63, 79, and the 1D float sampler must come before the 2D vec3 one. The last row lists its codes
// out of order for the same reason. A state can also bring a block, as direct_light does without
// code 118.
TEST(Prelude, BlocksByCodeInCodeOrder) {
  const struct {
    const char* label;
    std::set<int32_t> codes;
    std::set<std::string> states;
    std::vector<std::string> present;  // in this order
    std::vector<std::string> absent;
  } cases[] = {
      {"irradiance without occlusion", {117}, {},
       {"struct tr_IrradianceOptions\n{\n\tfloat near;", "void tr_setCone(inout tr_IrradianceOptions irradianceOptions, vec3 axis, float angle)\n{\n\tirradianceOptions.axis = axis;\n\tirradianceOptions.angle = angle;\n\tirradianceOptions.angleExp = 1.0;\n}\nvoid tr_setCone("},
       {"tr_OcclusionOptions"}},
      {"occlusion alone", {116}, {}, {"void set_near(inout tr_OcclusionOptions", "void set_cone(inout tr_OcclusionOptions"},
       {"tr_IrradianceOptions"}},
      {"direct_light without 118", {}, {"direct_light"},
       {"struct tr_LightIteratorOptions\n{\n\tbool shadows;\n\tvec3 axis;\n\tfloat angle;\n};\n",
        "void set_shadows(inout tr_LightIteratorOptions iteratorOptions, bool onOff)",
        "void set_cone(inout tr_LightIteratorOptions iteratorOptions, vec3 axis, float angle)"},
       {}},
      {"79 and 63 in code order", {79, 63}, {},
       {"struct tr_Texture1DSamplerFloat\n{\n\tsampler1D texture;\n};\n",
        "float lookup(tr_Texture1DSamplerFloat texSampler, float coords, float dx, float dy)\n{\n\treturn float(texture1D(texSampler.texture, coords));\n}",
        "struct tr_Texture2DSamplerVec3\n{\n\tsampler2D texture;\n};\n",
        "vec3 lookup(tr_Texture2DSamplerVec3 texSampler, vec2 coords)\n{\n\treturn vec3(texture2D(texSampler.texture, coords));\n}"},
       {"tr_Texture2DSamplerFloat"}},
      {"particle-map options without the map", {121}, {},
       {"struct tr_ParticleMapOptions", "void set_search_volume(inout tr_ParticleMapOptions mapOptions, vec3 min, vec3 max)\n{\n\tmapOptions.minVolume = vec4(min, 0.0);\n\tmapOptions.maxVolume = vec4(max, 0.0);\n}\nvoid set_search_volume(inout tr_ParticleMapOptions mapOptions, vec4 min, vec4 max)"},
       {"struct tr_ParticleMap\n"}},
      {"the map brings its options", {53}, {}, {"struct tr_ParticleMapOptions", "struct tr_ParticleMap\n"}, {}},
      {"cube samplers look up with textureCube", {108}, {},
       {"vec4 lookup(tr_TextureCUBESamplerVec4 texSampler, vec3 coords)\n{\n\treturn vec4(textureCube(texSampler.texture, coords));\n}"},
       {"textureCUBE("}},
      {"sample iterator", {120}, {},
       {"const int MAX_SAMPLES = 16;\n", "int max(int a, int b)\n{\n\tif(a <= b)\n\t\treturn b;\n\treturn a;\n}\n",
        "struct tr_SampleIterator", "return result;\n}\nvec2 sample2(", "}\nvec4 sample4(inout tr_SampleIterator sampleIterator)"},
       {}},
      {"every block in the table's order", {119, 118, 117, 116, 115, 58, 57, 108, 63, 120, 54, 53, 121, 51, 122, 52, 49}, {},
       {"struct tr_Ray\n", "struct tr_BSDF\n{\n\tbool dummy;\n};\n", "struct tr_BsdfSample", "struct tr_Shader",
        "bool call(tr_Shader shader)", "struct tr_ParticleMapOptions", "struct tr_ParticleMap\n",
        "int search(tr_ParticleMap map, tr_ParticleMapOptions mapOptions)", "struct tr_LightProfile",
        "struct tr_SampleIterator", "struct tr_Texture1DSamplerFloat", "struct tr_TextureCUBESamplerVec4\n{\n\tsamplerCube texture;",
        "vec3 tr_textureSize(sampler3D sampler)", "vec2 tr_textureSize(samplerCube sampler)",
        "void enable_environment(inout tr_TraceOptions", "void set_near(inout tr_OcclusionOptions",
        "struct tr_IrradianceOptions", "struct tr_LightIteratorOptions", "bool get_light_parameter(tr_LightIterator"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string text = preludeOf(c.codes, c.states);
    // With start position 0, rfind can match only at the very beginning, so this is a prefix test.
    // An empty golden text would match too, and the first test is the one that catches that.
    EXPECT_EQ(text.rfind(golden("prelude-fixed.glsl"), 0), 0u);  // the fixed part first
    // Each search starts behind the previous match, which turns the list into a check of order: a
    // piece of 15 characters found at 100 makes the next search start at 115. After a miss the
    // position stays where it was, so the remaining pieces are still looked for.
    size_t at = 0;
    for (const std::string& p : c.present) {
      const size_t found = text.find(p, at);
      EXPECT_NE(found, std::string::npos) << "missing after offset " << at << ":\n" << p << "\n--- in\n" << text;
      if (found != std::string::npos) at = found + p.size();
    }
    // Unlike the pieces above, these are searched for in the whole text, the fixed part included.
    for (const std::string& a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << a;
    // The generator's next text is appended directly, so the prelude has to end its last line.
    EXPECT_EQ(text.back(), '\n');
  }
}

// The prelude of each code alone, and of all of them at once, is GLSL the
// host's front end compiles (after the version line, as the compiler writes
// it).
TEST(Prelude, EveryCodeSetCompiles) {
  glslfront::ShSyncInitialize();
  // Puts the version line in front, because GLSL allows only comments and white space before it.
  // The small main reads state.position, so the prelude must have declared the state. The log is
  // handed back through the parameter, copied before the compiler object is destroyed.
  auto compiles = [](const std::string& prelude, std::string& log) {
    const std::string shader = "#version 110\n" + prelude + "\nvoid main()\n{\n\tgl_FragColor = vec4(state.position, 1.0);\n}\n";
    glslfront::ShHandle compiler = glslfront::ShConstructCompiler(glslfront::kShFragmentShader, 0);
    const char* text = shader.c_str();
    const bool ok = glslfront::ShSyncCompile(compiler, &text, 1, 1, nullptr, 0) != 0;
    log = glslfront::ShGetInfoLog(compiler);
    glslfront::ShDestruct(compiler);
    return ok;
  };
  std::set<int32_t> all;
  std::string log;
  // A code on its own shows a block that uses something only another code's block declares.
  // Compiling them all together would hide that.
  for (int32_t code = -1; code <= 123; ++code) {
    SCOPED_TRACE(code);
    all.insert(code);
    EXPECT_TRUE(compiles(preludeOf({code}), log)) << log;
  }
  // All codes at once show the opposite: two blocks declaring the same thing. Here direct_light
  // and code 118 both ask for tr_LightIteratorOptions, and a struct defined twice would not
  // compile.
  EXPECT_TRUE(compiles(preludeOf(all, {"direct_light"}), log)) << log;
  glslfront::ShSyncFinalize();
}

}  // namespace
