// The dialect mapping: one table of inputs and the texts written for them
// (type names, keyword constants, state variables, function, method,
// constructor and state-function calls over a stand-in argument list that
// follows the generator's rules), the renames, and the transpose helper the
// square-matrix constructors rely on, compiled with glslc-tesk and run with
// vmrun on a fixture matrix.
#include "metasl/backend/DialectMapping.h"
#include "metasl/backend/HelperDefinitions.h"

#include "platform/testing/ShaderMachineRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <vector>

using namespace quarn;

namespace {

// A call's argument list as the generator writes it: "(", the object (when
// pending) and the arguments joined by ", " (or " / " to divide), stopping
// after `limit` of them when truncating (limit 0: the object alone); "()"
// without an argument node.
class ArgumentList final : public CallParts {
public:
  // An empty object means that none is pending. `hasNode` false stands for a call without an
  // argument node, which differs from a node with an empty list: both can print "()", but
  // hasArguments tells them apart. The keywords are independent of the argument texts, so a
  // get_transform row can give two keywords and no arguments.
  ArgumentList(CodeWriter& w, std::vector<std::string> arguments, std::string object = "", bool hasNode = true,
               std::vector<int32_t> keywords = {})
      : w(w), arguments(std::move(arguments)), object(std::move(object)), hasNode(hasNode), keywords(std::move(keywords)) {}

  // The limit counts arguments and leaves the object out: object "tex", arguments uv, a, b, c and
  // a limit of 3 give "(tex, uv, a, b)". A limit beyond the list writes all of it. Without a node
  // the method returns before it looks at the object, which then stays pending and unwritten.
  void writeArguments(const ArgumentOptions& o) override {
    if (!hasNode) {
      w.write("()");
      return;
    }
    w.write("(");
    // Limit 0 needs its own test because the loop writes an argument before it compares the count,
    // and that count starts at 1, so it would never match 0 and the whole list would come out. The
    // flag also holds back the comma after the object: "it" with argument x gives "(it)".
    const bool objectOnly = o.truncate && o.limit == 0;
    if (!object.empty()) {
      w.write("%s", object.c_str());
      if (!objectOnly && !arguments.empty()) w.write(", ");
      // The object goes out once; a second argument list written from the same call starts with
      // its arguments.
      object.clear();
    }
    if (!objectOnly)
      for (size_t i = 0; i < arguments.size(); ++i) {
        w.write("%s", arguments[i].c_str());
        // Leaving here after the last argument keeps a separator from trailing before the closing
        // parenthesis.
        if (i + 1 == arguments.size()) break;
        // Dividing is tested first, so a limit has no effect on a divided list: a and b give "(a /
        // b)" whatever the limit is.
        if (o.divide)
          w.write(" / ");
        else if (o.truncate && int(i) + 1 == o.limit)
          break;
        else
          w.write(", ");
      }
    object.clear();
    w.write(")");
  }
  // The arguments are ready-made texts here, so the context they are written in changes nothing
  // and the default options do.
  void writeArgumentsInCallersContext() override { writeArguments({}); }
  // True for a node with an empty list as well, since it asks for the node and not for the number
  // of arguments. The "Spectrum()" row passes false.
  bool hasArguments() override { return hasNode; }
  // Leaves the object pending, so a later writeArguments puts it in front again unless clearObject
  // comes between.
  void writeObject() override { w.write("%s", object.c_str()); }
  // Drops the object without writing it. The user function row has the object "obj" and expects
  // "f(a)"; were it still pending, writeArguments would give "(obj, a)".
  void clearObject() override { object.clear(); }
  // An index past the list answers -1, the number that the keyword rows use for a string that is
  // no keyword. With the single keyword 11, index 0 answers 11 and index 1 answers -1.
  int32_t argumentKeyword(int i) override { return i < int(keywords.size()) ? keywords[size_t(i)] : -1; }
  // False means that nothing was written, which leaves the caller to supply a value of its own:
  // the transform_vector row without a value expects "vec4(1.0)" in that place. The object is
  // neither written nor cleared.
  bool writeLastArgument() override {
    if (arguments.empty() || !hasNode) return false;
    w.write("%s", arguments.back().c_str());
    return true;
  }

private:
  // Not owned, and the same writer that the mapping function gets, so the name and its arguments
  // land in one stream in call order.
  CodeWriter& w;
  std::vector<std::string> arguments;
  std::string object;
  bool hasNode;
  std::vector<int32_t> keywords;
};

// Takes any callable, so the table's std::function rows and the plain lambda of the transpose test
// share it. As the writer's scope closes first, the stream is read only after the writer is
// destroyed.
template <class Write>
std::string writtenText(Write write) {
  std::ostringstream out;
  {
    CodeWriter w(out, "\t");
    write(w);
  }
  return out.str();
}

using Args = std::vector<std::string>;
// Keyword numbers as argumentKeyword answers them. The transform rows list them as from, then to:
// {kCamera, kWorld} expects tr_CameraToWorld, and kInternal in place of kCamera expects the same
// matrix.
constexpr int32_t kWorld = 11, kObject = 10, kInternal = 9, kCamera = 12, kLight = 28;

// Each row builds its ArgumentList inside its lambda, because writing uses up the pending object
// and a shared list would make the rows depend on their order. In the Sample_iterator(n) row, max
// keeps the quotient at 1 or more when n is below tr_NumSuperSamples. The factor in the log10 row
// is 1 / ln 10, as GLSL's log is the natural one.
TEST(DialectMapping, WrittenTexts) {
  // World to object goes through the camera, and the right factor applies first: tr_WorldToCamera,
  // then tr_CameraToObject. For a normal from object to world the row expects this opposite matrix
  // with the vector on its left. A vector times a matrix equals the transposed matrix times the
  // vector, so this applies the inverse transpose, which keeps normals perpendicular under uneven
  // scaling. A point takes 1.0 as its fourth component, so translation moves it; a normal takes
  // 0.0.
  const struct {
    const char* label;
    std::function<void(CodeWriter&)> write;
    const char* text;
  } cases[] = {
      // Types.
      {"Spectrum input", [](CodeWriter& w) { w.write("%s", glslTypeName(48, true).c_str()); }, "tr_Color"},
      {"Color in an expression", [](CodeWriter& w) { w.write("%s", glslTypeName(47, false).c_str()); }, "vec4"},
      {"half3", [](CodeWriter& w) { w.write("%s", glslTypeName(12, false).c_str()); }, "vec3"},
      {"bool4", [](CodeWriter& w) { w.write("%s", glslTypeName(19, false).c_str()); }, "bvec4"},
      {"double4x2", [](CodeWriter& w) { w.write("%s", glslTypeName(35, false).c_str()); }, "mat4x2"},
      {"String", [](CodeWriter& w) { w.write("%s", glslTypeName(50, false).c_str()); }, "int"},
      {"Texture2D_sampler_half", [](CodeWriter& w) { w.write("%s", glslTypeName(73, false).c_str()); }, "tr_Texture2DSamplerFloat"},
      {"Texture2D_sampler_color", [](CodeWriter& w) { w.write("%s", glslTypeName(85, false).c_str()); }, "tr_Texture2DSamplerVec4"},
      {"TextureCUBE_sampler_half3", [](CodeWriter& w) { w.write("%s", glslTypeName(103, false).c_str()); }, "tr_TextureCUBESamplerVec3"},
      {"Sample_iterator", [](CodeWriter& w) { w.write("%s", glslTypeName(120, false).c_str()); }, "tr_SampleIterator"},
      {"void", [](CodeWriter& w) { w.write("%s", glslTypeName(-1, false).c_str()); }, "void"},
      {"a user type", [](CodeWriter& w) { w.write("%s", glslTypeName(123, false).c_str()); }, "tr_UnsupportedType"},
      // Keywords and state variables.
      {"non-keyword string", [](CodeWriter& w) { w.write("%s", keywordConstant(-1)); }, "TR_DEFAULT_STRING"},
      {"keyword 13", [](CodeWriter& w) { w.write("%s", keywordConstant(13)); }, "TR_LIGHT_COORD"},
      {"keyword 41", [](CodeWriter& w) { w.write("%s", keywordConstant(41)); }, "TR_SPECULAR_AND_GLOSSY_COMPONENT"},
      {"keyword 42", [](CodeWriter& w) { w.write("%s", keywordConstant(42)); }, "TR_DEFAULT_STRING"},
      {"ray_shader", [](CodeWriter& w) { w.write("%s", stateVariableText("ray_shader").c_str()); }, "TR_SURFACE_SHADER"},
      {"dot_nd", [](CodeWriter& w) { w.write("%s", stateVariableText("dot_nd").c_str()); }, "dot(state.normal, state.direction)"},
      {"position", [](CodeWriter& w) { w.write("%s", stateVariableText("position").c_str()); }, "state.position"},
      // Function calls.
      {"lerp", [](CodeWriter& w) { ArgumentList a(w, {"a", "b", "t"}); writeFunctionCall(w, "lerp", a); }, "mix(a, b, t)"},
      {"fmod", [](CodeWriter& w) { ArgumentList a(w, {"a", "b"}); writeFunctionCall(w, "fmod", a); }, "mod(a, b)"},
      {"frac", [](CodeWriter& w) { ArgumentList a(w, {"x"}); writeFunctionCall(w, "frac", a); }, "fract(x)"},
      {"log10", [](CodeWriter& w) { ArgumentList a(w, {"x"}); writeFunctionCall(w, "log10", a); }, "(0.4342944819 * log(x))"},
      {"rsqrt", [](CodeWriter& w) { ArgumentList a(w, {"x"}); writeFunctionCall(w, "rsqrt", a); }, "(1.0 / sqrt(x))"},
      {"saturate", [](CodeWriter& w) { ArgumentList a(w, {"x"}); writeFunctionCall(w, "saturate", a); }, "clamp((x), 0.0, 1.0)"},
      {"round", [](CodeWriter& w) { ArgumentList a(w, {"v"}); writeFunctionCall(w, "round", a); }, "floor((v) + 0.5)"},
      {"atan2: GLSL's two-argument atan", [](CodeWriter& w) { ArgumentList a(w, {"y", "x"}); writeFunctionCall(w, "atan2", a); }, "atan(y, x)"},
      {"tex2D", [](CodeWriter& w) { ArgumentList a(w, {"s", "uv", "dx", "dy"}); writeFunctionCall(w, "tex2D", a); }, "texture2D(s, uv)"},
      {"luminance", [](CodeWriter& w) { ArgumentList a(w, {"c"}); writeFunctionCall(w, "luminance", a); }, "0.0"},
      {"bsdf_choose_component", [](CodeWriter& w) { ArgumentList a(w, {}); writeFunctionCall(w, "bsdf_choose_component", a); }, "-1"},
      {"a user function", [](CodeWriter& w) { ArgumentList a(w, {"a"}, "obj"); writeFunctionCall(w, "f", a); }, "f(a)"},
      {"no argument node", [](CodeWriter& w) { ArgumentList a(w, {}, "", false); writeFunctionCall(w, "g", a); }, "g()"},
      // Method calls.
      {"lookup", [](CodeWriter& w) { ArgumentList a(w, {"uv", "a", "b", "c"}, "tex"); writeMethodCall(w, "lookup", a); }, "lookup(tex, uv, a, b)"},
      {"sample", [](CodeWriter& w) { ArgumentList a(w, {"x"}, "it"); writeMethodCall(w, "sample", a); }, "sample(it)"},
      {"call", [](CodeWriter& w) { ArgumentList a(w, {"x"}, "sh"); writeMethodCall(w, "call", a); }, "call(sh)"},
      {"search", [](CodeWriter& w) { ArgumentList a(w, {"o", "x"}, "m"); writeMethodCall(w, "search", a); }, "search(m, o)"},
      {"set_ray_data", [](CodeWriter& w) { ArgumentList a(w, {"x"}, "r"); writeMethodCall(w, "set_ray_data", a); }, ""},
      {"another method", [](CodeWriter& w) { ArgumentList a(w, {"a"}, "o"); writeMethodCall(w, "m", a); }, "m(o, a)"},
      // Constructors.
      {"Spectrum(c)", [](CodeWriter& w) { ArgumentList a(w, {"c"}); writeConstructorCall(w, 48, "", a); }, "vec4(vec3(c), 0.0)"},
      {"Spectrum()", [](CodeWriter& w) { ArgumentList a(w, {}, "", false); writeConstructorCall(w, 48, "", a); }, "vec4(0.0)"},
      {"float3x3: transposed", [](CodeWriter& w) { ArgumentList a(w, {"a", "b", "c"}); writeConstructorCall(w, 24, "", a); }, "transpose(mat3(a, b, c))"},
      {"float2x3: not transposed", [](CodeWriter& w) { ArgumentList a(w, {"a", "b"}); writeConstructorCall(w, 21, "", a); }, "mat2x3(a, b)"},
      {"the sampler keeps its first argument", [](CodeWriter& w) { ArgumentList a(w, {"t", "a", "b"}); writeConstructorCall(w, 79, "", a); }, "tr_Texture2DSamplerVec3(t)"},
      {"a user structure", [](CodeWriter& w) { ArgumentList a(w, {"x"}); writeConstructorCall(w, 123, "Outer_S", a); }, "Outer_S(x)"},
      {"Sample_iterator(n)", [](CodeWriter& w) { ArgumentList a(w, {"n"}); writeConstructorCall(w, 120, "", a); },
       "tr_SampleIterator(tr_SuperSampleIndex * (max((n), tr_NumSuperSamples) / tr_NumSuperSamples), max((n), tr_NumSuperSamples) / tr_NumSuperSamples)"},
      // State functions.
      {"get_transform(world, world)", [](CodeWriter& w) { ArgumentList a(w, {}, "", true, {kWorld, kWorld}); writeStateFunctionCall(w, "get_transform", a); }, "mat4(1.0)"},
      {"get_transform(light, camera)", [](CodeWriter& w) { ArgumentList a(w, {}, "", true, {kLight, kCamera}); writeStateFunctionCall(w, "get_transform", a); }, "mat4(1.0)"},
      {"get_transform(camera, world)", [](CodeWriter& w) { ArgumentList a(w, {}, "", true, {kCamera, kWorld}); writeStateFunctionCall(w, "get_transform", a); }, "tr_CameraToWorld"},
      {"get_transform(internal, world)", [](CodeWriter& w) { ArgumentList a(w, {}, "", true, {kInternal, kWorld}); writeStateFunctionCall(w, "get_transform", a); }, "tr_CameraToWorld"},
      {"get_transform(world, object)", [](CodeWriter& w) { ArgumentList a(w, {}, "", true, {kWorld, kObject}); writeStateFunctionCall(w, "get_transform", a); }, "(tr_CameraToObject * tr_WorldToCamera)"},
      {"get_transform with one keyword", [](CodeWriter& w) { ArgumentList a(w, {}, "", true, {kWorld}); writeStateFunctionCall(w, "get_transform", a); }, "mat4(1.0)"},
      {"transform_normal(object, world, n)", [](CodeWriter& w) { ArgumentList a(w, {"n"}, "", true, {kObject, kWorld}); writeStateFunctionCall(w, "transform_normal", a); },
       "vec3(vec4(n, 0.0) * (tr_CameraToObject * tr_WorldToCamera))"},
      {"transform_point(object, camera, p)", [](CodeWriter& w) { ArgumentList a(w, {"p"}, "", true, {kObject, kCamera}); writeStateFunctionCall(w, "transform_point", a); },
       "vec3(tr_ObjectToCamera * vec4(p, 1.0))"},
      {"transform_vector without a value", [](CodeWriter& w) { ArgumentList a(w, {}, "", true, {kWorld, kCamera}); writeStateFunctionCall(w, "transform_vector", a); },
       "vec3(tr_WorldToCamera * vec4(1.0))"},
      {"trace: six arguments", [](CodeWriter& w) { ArgumentList a(w, {"a", "b", "c", "d", "e", "f", "g"}); writeStateFunctionCall(w, "trace", a); }, "trace(a, b, c, d, e, f)"},
      {"occlusion without arguments", [](CodeWriter& w) { ArgumentList a(w, {}, "", false); writeStateFunctionCall(w, "occlusion", a); }, "tr_occlusion"},
      {"occlusion(o)", [](CodeWriter& w) { ArgumentList a(w, {"o"}); writeStateFunctionCall(w, "occlusion", a); }, "tr_occlusion(o)"},
      {"get_trace_depth", [](CodeWriter& w) { ArgumentList a(w, {}); writeStateFunctionCall(w, "get_trace_depth", a); }, "tr_TotalRayDepth"},
      {"warning", [](CodeWriter& w) { ArgumentList a(w, {"m"}); writeStateFunctionCall(w, "warning", a); }, ""},
      {"another state function", [](CodeWriter& w) { ArgumentList a(w, {"x"}); writeStateFunctionCall(w, "area", a); }, "area(x)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The left side is a std::string, so the two are compared by content although `text` is a
    // plain pointer.
    EXPECT_EQ(writtenText(c.write), c.text);
  }
}

// The entries are checked by position, so moving an entry in the table fails here even if its pair
// is unchanged. EXPECT_STREQ compares the characters; EXPECT_EQ would compare addresses.
TEST(DialectMapping, Renames) {
  EXPECT_STREQ(kIdentifierRenames[0].first, "input");
  EXPECT_STREQ(kIdentifierRenames[0].second, "tr_input_escaped_");
  EXPECT_STREQ(kIdentifierRenames[2].second, "3.4e38");    // FLOAT_MAX
  // GLSL reads a negative number as a minus applied to a positive literal, and 2147483648 does not
  // fit a signed 32-bit int while 2147483647 does.
  EXPECT_STREQ(kIdentifierRenames[7].second, "-2147483647");  // INT_MIN, one above the smallest
  // Ties kRenameCount to the end of the table: a count that is one short would find an earlier
  // name.
  EXPECT_STREQ(kIdentifierRenames[kRenameCount - 1].first, "WAVELENGTH_MAX");
}

// The transpose helper on the shader machine: a 3x3 matrix (its columns
// 1 2 3, 4 5 6, 7 8 9) transposed, three entries at a time into the colour.
TEST(DialectMapping, TransposeRunsOnTheShaderMachine) {
  const float m[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};  // m[column][row], as GLSL indexes
  // GLSL 1.10 has no built-in transpose, so the shader below can call it only because this text
  // stands before main.
  const std::string helpers = writtenText([](CodeWriter& w) { writeOutOfSpecFunctions(w, {"transpose"}); });
  // One folder serves all three rounds. Each compiles under the same name "t", so a round has to
  // run its shader before the next one compiles.
  TUtils::TempFolder dir;
  for (int part = 0; part < 3; ++part) {
    SCOPED_TRACE(part);
    // The mat3 constructor fills column by column, so 1 2 3 is the first column, as in `m`.
    // t[part] is a column of the transposed matrix and so a row of the original: part 0 gives 1,
    // 4, 7.
    const std::string shader = "#version 110\n" + helpers +
                               "\nvoid main()\n{\n\tmat3 t = transpose(mat3(1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, "
                               "9.0));\n\tgl_FragColor = vec4(t[" + std::to_string(part) + "], 0.0);\n}\n";
    // Any answer but the empty string ends the test before the run and is printed with the
    // failure.
    ASSERT_EQ(TUtils::compileFragmentShader(dir, "t", shader), "");
    // No expected value is negative, so an entry that the run leaves unwritten shows as a
    // mismatch.
    float c[4] = {-1, -1, -1, -1};
    std::string run;
    ASSERT_TRUE(TUtils::runFragmentShader(dir, "t", c, run)) << run;
    // The indexes are swapped against `m`: for part 1 the values are m[0][1], m[1][1], m[2][1],
    // that is 2, 5, 8. Exact comparison works because small whole numbers have exact float values,
    // and the colour must come back unclamped, as the values go up to 9.
    for (int row = 0; row < 3; ++row) EXPECT_EQ(c[row], m[row][part]) << "t[" << part << "][" << row << "]";
  }
}

}  // namespace
