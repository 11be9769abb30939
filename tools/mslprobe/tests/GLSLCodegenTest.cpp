// The code generator through mslprobe -glsl / -whole on the generator's
// fixtures: the lines each writes (declarations, functions, main, the
// statements and expressions), the switch texts byte for byte, every whole
// text compiled by glslc-tesk as a fragment shader, and the switch whose case
// continues the loop around it run on the shader machine with vmrun.
#include "tools/mslprobe/MslProbe.h"

#include "platform/testing/ShaderMachineRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The path starts at the source directory given by the build, so the tests do not depend on the
// directory they are run from.
std::string codegenFixture(const std::string& name) {
  return std::string(TESK_SOURCE_DIR) + "/metasl/backend/tests/fixtures/" + name;
}

// mslprobe's standard output for the option and fixture.
std::string probeText(const char* option, const std::string& name) {
  // The strings own writable buffers for argv, whose pointers are not const, and live until the
  // call is over. No null pointer closes the array, as runMslProbe goes by argc alone.
  std::string program = "mslprobe", opt = option, file = codegenFixture(name);
  std::vector<char*> argv = {program.data(), opt.data(), file.data()};
  ::testing::internal::CaptureStdout();
  // The capture is ended before the status is checked, so a failure message does not end up in the
  // captured text. Standard error is not captured, and messages of the analysis show in the test's
  // log.
  const int status = quarn::runMslProbe(int(argv.size()), argv.data());
  std::string out = ::testing::internal::GetCapturedStdout();
  // An EXPECT, because gtest's ASSERT macros return without a value and cannot stand in a function
  // that returns a string.
  EXPECT_EQ(status, 0) << name;
  return out;
}

// Each of `lines` found in `text` after the one before it.
void expectInOrder(const std::string& text, const std::vector<std::string>& lines) {
  // The place behind the last match, so two expected pieces can never share characters. With the
  // text "a\nb\n" and the lines "a\n" and "b\n" it goes from 0 to 2 to 4. A missing piece leaves
  // it where it was, and the pieces after it are still checked.
  size_t from = 0;
  for (const std::string& l : lines) {
    const size_t at = text.find(l, from);
    EXPECT_NE(at, std::string::npos) << "missing, or out of order: [" << l << "]\n" << text;
    if (at != std::string::npos) from = at + l.size();
  }
}

TEST(GLSLCodegen, DeclarationsFunctionsAndMain) {
  // One expected piece may span many lines, so that blank lines and indentation are checked too.
  // The first case's absent strings cover both a call and a definition of the unused function u.
  const struct {
    const char* label;
    const char* fixture;
    std::vector<std::string> lines;  // in this order
    std::vector<std::string> absent;
  } cases[] = {
      {"forward declarations: used functions only, () without parameters", "codegen-shader.msltree",
       {"// Forward declaration of shader and helper functions\n//\n\nfloat f(in float x);\nfloat g();\n\n\n//"},
       {"u()", " u("}},
      {"inputs as uniforms, input renamed", "codegen-shader.msltree",
       {"// Declaration of shader input parameters\n//\n\nuniform float tr_input_escaped_;\nuniform float gain;\n"}, {}},
      {"members last-declared first, each defined, the unused one not and no blank line for it", "codegen-shader.msltree",
       {"// Definitions of shader functions\n//\n\nvoid main()\n{\n", "}\n\nfloat f(in float x)\n{\n\treturn (x * tr_input_escaped_);\n}\n\nfloat g()\n{\n\treturn gain;\n}\n"},
       {"\n\n\nfloat g"}},
      {"main: set-up, outputs as locals, body, colour write", "codegen-shader.msltree",
       {"void main()\n{\n\tstate.position = tr_Position;\n\tstate.direction = tr_Direction;\n"
        "\tstate.normal = (gl_FrontFacing) ? tr_Normal : -tr_Normal;\n\n\tvec4 result;\n",
        "\tfloat m = 3.4e38;\n", "\ttr_LightIterator it;\n", "\ttr_LightIterator a, b;\n",
        "\tresult = vec4(f(g()), 0.000000, 0.000000, 1.000000);\n", "\n\tgl_FragColor = result;\n}\n"},
       {}},
      {"a colour input is the host's colour, a local colour a vec4", "codegen-colour-input.msltree",
       {"uniform tr_Color c;\n", "\tvec4 c;\n", "\tc = vec4(0.500000);\n"}, {}},
      {"the target's IOR input and the transparency output", "codegen-colour-input.msltree",
       {"uniform float shader_ior;\n", "\tstate.refracted_ior = shader_ior;\n\n\tvec4 result, transparency;\n",
        "\tresult = c;\n\n\tresult.a = 1.0 - dot(transparency.xyz, vec3(0.333333333333));\n\tgl_FragColor = result;\n"},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string text = probeText("-glsl", c.fixture);
    expectInOrder(text, c.lines);
    // The absent strings are looked for in the whole text, not just behind the last expected
    // piece.
    for (const std::string& a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << a << "\n" << text;
  }
}

TEST(GLSLCodegen, StatementsAndExpressions) {
  // The first case shows that light loops and sample loops are numbered apart: in the text light
  // loop 0 is followed by sample loop 0, and the next light loop is 1.
  const struct {
    const char* label;
    std::vector<std::string> lines;
  } cases[] = {
      {"two light loops 0 and 1 around a sample loop from 0",
       {"\n\tint tr_lightsCount_0 = tr_NumLights;\n\tfor(int tr_lightIndex_0 = 0; tr_lightIndex_0 < tr_lightsCount_0; "
        "++tr_lightIndex_0)\n\t{\n\t\ttr_evalLight(tr_lightIndex_0, state.position, state.normal, light);\n"
        "\t\tlight.contribution *= 3.141593;\n\t\tresult = (result + vec4(light.contribution, 0.0));\n\t}\n",
        "\n\tint tr_sampleCount_0 = samples.sampleCount;\n\tfor(int tr_sampleIndex_0 = 0; tr_sampleIndex_0 < "
        "tr_sampleCount_0; ++tr_sampleIndex_0)\n\t{\n\t\tresult = (result * 0.500000);\n\t}\n",
        "\tint tr_lightsCount_1 = tr_NumLights;", "tr_evalLight(tr_lightIndex_1, "}},
      {"a texture condition", {"\tif(true)\n\t{\n\t\tresult = (result * 2.000000);\n\t}\n"}},
      {"the position assigned", {"\tstate.position = (state.position + state.normal);\n\tupdateDependentStateVariables();\n"}},
      {"scalars widened", {"\ta = ivec3(2);\n", "\tbb = bvec2(true);\n"}},
      {"a three-component colour into a spectrum", {"\ts = vec4(c3, 0.0);\n"}},
      {"array counts", {"\tn = 8;\n", "\tn = 0;\n"}},
      {"a float literal", {"\tx = 0.100000;\n"}},
  };
  // One run serves all cases. Each search starts at the top of the text again, so the order of the
  // cases does not matter, only that of the lines within one.
  const std::string text = probeText("-glsl", "codegen-statements.msltree");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    expectInOrder(text, c.lines);
  }
  // This fixture stands apart because its text uses an array constructor and the & operator, which
  // GLSL 1.10 does not offer; here the text is only compared, not compiled.
  expectInOrder(probeText("-glsl", "codegen-glsl130.msltree"),
                {"\tfloat arr[3] = float[3](1.000000, 2.000000, 3.000000);\n", "\tif(((x & s) == x))\n"});
}

TEST(GLSLCodegen, ExpressionForms) {
  // GLSL's mat3 takes its three vectors as columns, so the transpose around it in the square
  // matrix case makes w, p and w the rows.
  const struct {
    const char* label;
    const char* line;
  } cases[] = {
      {"a vector times the tangent space, the matrix first", "\tw = (state.tangent_space[0] * w);\n"},
      {"conditional", "\tx = (b) ? 1.000000 : 2.000000;\n"},
      {"negation", "\ty = -x;\n"},
      {"post-increment, pre-decrement", "\tk++;\n\t--k;\n"},
      {"uniform operator", "\tb = tr_uniform();\n"},
      {"method call, the object first", "\tx = sample(samples);\n"},
      {"state function", "\tp = vec3((tr_CameraToWorld * tr_ObjectToCamera) * vec4(w, 1.0));\n"},
      {"square matrix constructor", "\tm = transpose(mat3(w, p, w));\n"},
      {"Spectrum constructor", "\ts = vec4(vec3(c3), 0.0);\n"},
      {"function call, index", "\tx = clamp((arr[1]), 0.0, 1.0);\n"},
      {"a double literal", "\ty = atan(x, 0.250000);\n"},
      {"while", "\twhile((k < 3))\n\t{\n\t\tk++;\n\t}\n"},
      {"do ... while with a statement body", "\tdo\n\t{\n\t\t--k;\n\t}\n\twhile((k > 0));\n"},
      {"an enumeration is an int", "\tint mode;\n"},
      {"constructors are not written", "// Constructor declaration reached but constructors are not supported\nvoid done()\n"},
      {"return without a value", "void done()\n{\n\treturn;\n}\n"},
  };
  const std::string text = probeText("-glsl", "codegen-expressions.msltree");
  // Each form has a single piece that may stand anywhere in the text, so a case can be added at
  // any place in the table.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
  }
}

TEST(GLSLCodegen, SwitchIsAnIfChainInsideDoWhileFalse) {
  // The body of do ... while(false) runs once and gives a case's break something to leave. Labels
  // that share a body are joined with ||, so k equal to 1 or 2 calls a(). Where case 1 shares its
  // body with the default the condition ends in "|| true" and holds for every k.
  const std::string text = probeText("-glsl", "codegen-switch.msltree");
  expectInOrder(text, {"\tdo\n\t{\n\t\tif((k == 1) || (k == 2))\n\t\t{\n\t\t\ta();\n\t\t\tbreak;\n\t\t}\n"
                       "\t\telse\n\t\t{\n\t\t\tb();\n\t\t}\n\t}\n\twhile(false);\n",
                       "\tdo\n\t{\n\t\tif((k == 1) || true)\n\t\t{\n\t\t\tb();\n\t\t}\n\t}\n\twhile(false);\n",
                       // A loop's own continue inside a case is left as it is.
                       "\tdo\n\t{\n\t\tif((k == 3))\n\t\t{\n\t\t\twhile((k < 0))\n\t\t\t{\n\t\t\t\tcontinue;\n"});
  // The flag is needed only where a continue has to leave a switch. The one continue in this
  // fixture belongs to a while inside the case, so no flag may appear.
  EXPECT_EQ(text.find("tr_continue_"), std::string::npos);
}

// The loops of the continue fixtures as C++ runs them: the sum of the
// even i below 10, and the sum below 10 without 3 (a continue inside a
// switch inside a case).
int evenSum() {
  int sum = 0;
  for (int i = 0; i < 10; ++i) {
    // The remainder of i by 2, spelled as in the fixture because GLSL 1.10 reserves the %
    // operator. For 7 it is 7 - 2 * 3 = 1 and the addition is skipped; for 6 it is 0, no case
    // matches and 6 is added. The sum is 0 + 2 + 4 + 6 + 8 = 20.
    switch (i - 2 * (i / 2)) {
      case 1:
        continue;
    }
    sum = sum + i;
  }
  return sum;
}

int sumWithoutThree() {
  int sum = 0;
  for (int i = 0; i < 10; ++i) {
    switch (i - 2 * (i / 2)) {
      case 1:
        // Of the odd numbers only 3 continues the loop. For 5 the inner switch matches nothing,
        // the break below it leaves the outer switch and 5 is added, so the sum is 45 - 3 = 42.
        switch (i) {
          case 3:
            continue;
        }
        break;
    }
    sum = sum + i;
  }
  return sum;
}

TEST(GLSLCodegen, ContinueInsideASwitchContinuesTheLoop) {
  // A plain continue inside do ... while(false) would end just that do, and sum would still grow.
  // So the case sets a flag and breaks, and the loop is continued behind the do. The flag is
  // declared inside the loop's body and starts as false in each round.
  expectInOrder(probeText("-glsl", "codegen-switch-continue.msltree"),
                {"\t\tbool tr_continue_0 = false;\n\t\tdo\n\t\t{\n\t\t\tif(((i - (2 * (i / 2))) == 1))\n\t\t\t{\n"
                 "\t\t\t\ttr_continue_0 = true;\n\t\t\t\tbreak;\n\t\t\t}\n\t\t}\n\t\twhile(false);\n"
                 "\t\tif(tr_continue_0) continue;\n\t\tsum = (sum + i);\n"});
  // With two switches the continue climbs one level at a time: the inner case sets flag 1 and
  // breaks, the test behind the inner do sets flag 0 and breaks again, and the test behind the
  // outer do continues the loop.
  expectInOrder(probeText("-glsl", "codegen-switch-continue-nested.msltree"),
                {"\t\t\t\tbool tr_continue_1 = false;\n", "\t\t\t\t\t\ttr_continue_1 = true;\n\t\t\t\t\t\tbreak;\n",
                 "\t\t\t\twhile(false);\n\t\t\t\tif(tr_continue_1)\n\t\t\t\t{\n\t\t\t\t\ttr_continue_0 = true;\n"
                 "\t\t\t\t\tbreak;\n\t\t\t\t}\n",
                 "\t\twhile(false);\n\t\tif(tr_continue_0) continue;\n"});
  const struct {
    const char* fixture;
    int expected;
  } cases[] = {{"codegen-switch-continue.msltree", evenSum()}, {"codegen-switch-continue-nested.msltree", sumWithoutThree()}};
  // The C++ loops are checked against fixed numbers first, so a slip in them cannot pass as the
  // value expected of the shader.
  EXPECT_EQ(evenSum(), 20);
  EXPECT_EQ(sumWithoutThree(), 42);
  TUtils::TempFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    // An empty answer means that the text compiled. The run below gets only the folder and the
    // name, so it depends on this step, and a failure ends the test here.
    ASSERT_EQ(TUtils::compileFragmentShader(dir, "sum", probeText("-whole", c.fixture)), "");
    // No expected sum is negative, so a colour that was never written fails the comparison.
    float colour[4] = {-1, -1, -1, -1};
    std::string run;
    ASSERT_TRUE(TUtils::runFragmentShader(dir, "sum", colour, run)) << run;
    // Whole numbers this small are exact as floats, so plain equality will do. The sum comes back
    // in the red channel and is not limited to 1.
    EXPECT_EQ(colour[0], float(c.expected));
  }
}

// Every generator fixture's whole text compiles as a fragment shader; the
// ones using what GLSL 1.10 lacks and the generator writes all the same
// with the version raised to 130.
TEST(GLSLCodegen, WholeTextsCompile) {
  // In the last fixture the array holds 1, 2 and 3, and 2 & 6 is 2, so the branch is taken and
  // arr[2] gives the colour 3.
  const struct {
    const char* fixture;
    bool needs130;
    float colour;  // what vmrun reports, or -1 where only the compile is checked
  } cases[] = {
      {"codegen-shader.msltree", false, -1},          {"codegen-statements.msltree", false, -1},
      {"codegen-expressions.msltree", false, -1},     {"codegen-switch.msltree", false, -1},
      {"codegen-switch-continue.msltree", false, -1}, {"codegen-switch-continue-nested.msltree", false, -1},
      {"codegen-glsl130.msltree", true, 3},  // 2 is a flag of 6: arr[2]
  };
  TUtils::TempFolder dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    std::string text = probeText("-whole", c.fixture);
    // With a start position of 0, rfind checks only the beginning of the text. The check has to
    // hold before the replacement below, which overwrites the first 12 characters by count and
    // leaves the line break standing.
    ASSERT_EQ(text.rfind("#version 110\n", 0), 0u);
    if (c.needs130) text.replace(0, 12, "#version 130");
    // An EXPECT, so that one fixture that does not compile leaves the fixtures after it still
    // checked.
    EXPECT_EQ(TUtils::compileFragmentShader(dir, "s", text), "") << text;
    if (c.colour < 0) continue;
    float colour[4] = {-1, -1, -1, -1};
    std::string run;
    ASSERT_TRUE(TUtils::runFragmentShader(dir, "s", colour, run)) << run;
    EXPECT_EQ(colour[0], c.colour);
  }
}

}  // namespace
