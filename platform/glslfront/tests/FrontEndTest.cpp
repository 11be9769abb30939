// The front end's calls on their own: glslang's log for errors, refusals that
// name the construct and line, the global flags of uniforms, and .pfrag
// archives read with every size, count and offset checked.
#include "glsl/shadervm/CompiledShader.h"
#include "platform/glslfront/ShaderEmitter.h"
#include "platform/glslfront/ShaderLang.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace glslfront;
using shadervm::kVarUniform;

// Initialises the front end once for the whole suite and gives each test a new compiler object, so
// no record or log carries over from one test to the next. ShSyncInitialize has to come before the
// first ShConstructCompiler, and each object is destroyed before ShSyncFinalize runs. The helpers
// all work on that one object: store() needs a shader left there by compile() or load().
class FrontEnd : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ShSyncInitialize(); }
  static void TearDownTestSuite() { ShSyncFinalize(); }
  void SetUp() override { compiler = ShConstructCompiler(kShFragmentShader, 0); }
  void TearDown() override { ShDestruct(compiler); }

  bool compile(const char* text) { return ShSyncCompile(compiler, &text, 1, 1, nullptr, 0) != 0; }
  std::string log() const { return ShGetInfoLog(compiler); }
  std::vector<uint8_t> store() {
    ShArchive* archive = nullptr;
    EXPECT_EQ(ShExStoreShader(compiler, &archive), 0);
    const void* data = nullptr;
    uint32_t size = 0;
    ShExGetArchiveData(archive, &data, &size);
    // The bytes are copied before the archive is freed, since data points at memory reached
    // through the archive.
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    ShExFreeArchive(archive);
    return bytes;
  }
  // Loads a copy of exactly these bytes (so ASan sees any read past them).
  int load(const std::vector<uint8_t>& bytes) {
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes.size() ? bytes.size() : 1]);
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    // The loader still gets a non-null pointer with size 0, a different case from a null archive.
    if (!bytes.empty()) std::memcpy(copy.get(), bytes.data(), bytes.size());
    const ShArchiveData data{copy.get(), uint32_t(bytes.size())};
    return ShExLoadShader(compiler, &data);
  }

  ShHandle compiler = nullptr;
};

// Chosen to fill each table of an archive: a struct with an array member, a uniform of that struct
// type, and uniforms with initial values. The archive test below patches these records, so
// removing the struct or the defaults would take away what it damages.
constexpr const char* kShader = R"(#version 120
struct Light { vec3 colour; float weights[2]; };
uniform Light key;
uniform vec4 tint = vec4(0.5, 0.25, 1.0, 1.0);
uniform float gain = 2.0;
void main() {
  gl_FragColor = tint * gain + vec4(key.colour, key.weights[1]);
}
)";

TEST_F(FrontEnd, SyntaxErrorsAndUnsupportedConstructsAreReportedWithTheirLines) {
  struct Row {
    const char* label;
    const char* source;
    std::vector<std::string> logHolds;
  };
  const std::vector<Row> rows{
      {"syntax error from glslang", "void main() {\n  float x = 1.0\n  gl_FragColor = vec4(x);\n}\n",
       {"ERROR: 0:3:", "syntax error"}},
      {"undeclared name from glslang", "void main() {\n  gl_FragColor = vec4(nothing);\n}\n",
       {"ERROR: 0:2:", "'nothing'"}},
      {"integer modulo", "#version 130\nvoid main() {\n  int a = 7;\n  gl_FragColor = vec4(float(a % 3));\n}\n",
       {"ERROR: 0:4: '%'", "not supported"}},
      {"switch", "#version 130\nvoid main() {\n  int a = 1;\n  switch (a) { case 1: break; }\n  gl_FragColor = vec4(1.0);\n}\n",
       {"ERROR: 0:4: 'switch'"}},
      {"shift", "#version 130\nvoid main() {\n  int a = 1;\n  a = a << 2;\n  gl_FragColor = vec4(float(a));\n}\n",
       {"ERROR: 0:4: '<<'"}},
      {"varying input", "varying vec2 uv;\nvoid main() {\n  gl_FragColor = vec4(uv, 0.0, 1.0);\n}\n",
       {"ERROR: 0:3: 'uv'", "input"}},
      {"function declared and never defined", "float helper(float x);\nvoid main() {\n  gl_FragColor = vec4(helper(1.0));\n}\n",
       {"ERROR: 0:3: 'helper'", "never defined"}},
      {"non-square matrix", "#version 120\nvoid main() {\n  mat2x3 m = mat2x3(1.0);\n  gl_FragColor = vec4(m[0], 1.0);\n}\n",
       {"ERROR: 0:3:"}},
      {"fragment data outputs", "void main() {\n  gl_FragData[0] = vec4(1.0);\n}\n",
       {"ERROR: 0:2: 'gl_FragData'", "no binding"}},
      {"built-in without an opcode", "#version 120\nuniform mat2 m;\nvoid main() {\n  gl_FragColor = vec4(transpose(m)[0], 0.0, 1.0);\n}\n",
       {"ERROR: 0:4: 'transpose'"}},
      {"out argument through a side effect",
       "void set(out float x) { x = 1.0; }\nvoid main() {\n  float a[2];\n  int i = 0;\n  set(a[i++]);\n  gl_FragColor = vec4(a[0]);\n}\n",
       {"ERROR: 0:5: 'set'", "side effects"}},
      {"write to a host value", "void main() {\n  tr_Position = vec3(1.0);\n  gl_FragColor = vec4(1.0);\n}\n",
       {"ERROR: 0:2: 'tr_Position'", "read-only"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    EXPECT_FALSE(compile(r.source));
    for (const std::string& part : r.logHolds) EXPECT_NE(log().find(part), std::string::npos) << log();
    // After a refused compile the compiler object must hold no shader, so the call has to return
    // 0.
    shadervm::CompiledShader record{};
    EXPECT_EQ(ShExGetCompiledShader(compiler, &record), 0);
  }
}

TEST_F(FrontEnd, AShadersOwnVec4OutputIsTheColourOutput) {
  ASSERT_TRUE(compile("#version 130\nout vec4 result;\nvoid main() {\n  result = vec4(0.5);\n}\n")) << log();
  shadervm::CompiledShader s{};
  ASSERT_EQ(ShExGetCompiledShader(compiler, &s), 1);
  // A binding holds the index of a global, or -1 for none. The assertion on -1 has to stop the
  // test before the value is used as an index.
  const int colour = s.bindings[shadervm::kColourOutputBinding];
  ASSERT_NE(colour, -1);
  EXPECT_STREQ(s.globals[colour].name, "result");
  EXPECT_EQ(s.globals[colour].type, shadervm::kTypeVec4);
}

TEST_F(FrontEnd, UniformsAreFlaggedAndKeepTheirDefaults) {
  ASSERT_TRUE(compile(R"(#version 120
uniform float gain = 2.0;
uniform vec4 baseColour;
uniform vec3 skyColor = vec3(0.1, 0.2, 0.3);
uniform vec3 direction;
uniform mat4 frame;
uniform float weights[2];
uniform sampler2D map;
uniform sampler2DShadow shadowMap;
uniform float refracted_ior = 1.44;
float scratch = 1.0;
void main() {
  gl_FragColor = vec4(gain, direction) + baseColour + vec4(skyColor, refracted_ior) + frame[0] + vec4(weights[1]) +
                 texture2D(map, vec2(0.5)) + shadow2D(shadowMap, vec3(0.5)) + vec4(scratch);
}
)")) << log();
  shadervm::CompiledShader s{};
  ASSERT_EQ(ShExGetCompiledShader(compiler, &s), 1);
  struct Row {
    const char* name;
    uint32_t flags;
  };
  const uint32_t tweak = kVarUniform | kVarTweakable;
  // Plain float, vector and sampler2D uniforms are tweakable; the matrix, the array and the shadow
  // sampler are not. The colour flag depends on the name, as direction and skyColor are both vec3
  // and only the latter gets it. refracted_ior is a float with a default and still not tweakable.
  // scratch is no uniform and has no flags.
  const std::vector<Row> rows{{"gain", tweak},          {"baseColour", tweak | kVarColour}, {"skyColor", tweak | kVarColour},
                              {"direction", tweak},     {"frame", kVarUniform},             {"weights", kVarUniform},
                              {"map", tweak},           {"shadowMap", kVarUniform},         {"refracted_ior", kVarUniform},
                              {"scratch", 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Globals are looked up by name, so the test does not depend on the order in which they are
    // emitted.
    int found = -1;
    for (int g = 0; g < s.globalCount; ++g)
      if (!std::strcmp(s.globals[g].name, r.name)) found = g;
    ASSERT_NE(found, -1);
    EXPECT_EQ(s.globals[found].flags, r.flags);
  }
  for (int g = 0; g < s.globalCount; ++g)
    if (!std::strcmp(s.globals[g].name, "skyColor")) {
      ASSERT_NE(s.globals[g].initialValue, nullptr);
      float v[3];
      // The initial value is raw bytes, copied out so that no alignment is assumed. Exact
      // comparison is right here: the stored component must be the same float that 0.3f rounds to.
      std::memcpy(v, s.globals[g].initialValue, sizeof v);
      EXPECT_EQ(v[2], 0.3f);
    }
  EXPECT_EQ(s.kind, 1u);
  EXPECT_EQ(s.bindings[shadervm::kDepthOutputBinding], -1);
}

TEST_F(FrontEnd, ArchivesRoundTripAndDamagedOnesAreRefused) {
  ASSERT_TRUE(compile(kShader)) << log();
  const std::vector<uint8_t> good = store();
  ASSERT_GT(good.size(), 160u);
  EXPECT_EQ(load(good), kShLoaded) << log();
  // Storing the loaded shader must give the same bytes again, which shows that loading drops
  // nothing and that storing does not depend on whether the shader came from source or from an
  // archive.
  EXPECT_EQ(store(), good);

  // Returns a copy of the good archive with the four bytes at the given offset replaced.
  // Neighbouring 16-bit fields change together: at offset 4 the low half is the version and the
  // high half the entry, so 0x00070001 keeps version 1 and sets entry 7.
  auto with = [&](size_t at, uint32_t value) {
    std::vector<uint8_t> b = good;
    std::memcpy(b.data() + at, &value, 4);
    return b;
  };
  // The first variable record (a struct member) starts after the header, the
  // struct and the function tables.
  uint16_t functions = 0, structs = 0;
  std::memcpy(&functions, good.data() + 8, 2);
  std::memcpy(&structs, good.data() + 10, 2);
  // The header takes 160 bytes, each struct 2 and each function 12. With one struct and one
  // function, for example, the variable records would start at 160 + 2 + 12 = 174.
  const size_t variable = 160 + 2 * size_t(structs) + 12 * size_t(functions);
  uint32_t variables = 0;
  std::memcpy(&variables, good.data() + 144, 4);
  // Zero can mean not found because each record lies beyond the header. Records are 24 bytes long,
  // with the initial value's offset at 16 and its size at 20; a size of 0 means there is none.
  size_t initialised = 0;  // the first variable record with an initial value (tint)
  for (uint32_t v = 0; v < variables && !initialised; ++v) {
    uint32_t size = 0;
    std::memcpy(&size, good.data() + variable + 24 * v + 20, 4);
    if (size) initialised = variable + 24 * v;
  }
  ASSERT_NE(initialised, 0u);
  struct Row {
    const char* label;
    std::vector<uint8_t> bytes;
    int result;
  };
  // The huge counts test the arithmetic as well as the bounds. A code size of 0xFFFFFF00 added to
  // other sizes in 32 bits would wrap to a small total. An array length of 0x40000000 on a 12-byte
  // vec3 is 3 * 2^32 bytes, which would come out as 0. An initial value size of 4 does lie within
  // the file but does not match tint's 16 bytes.
  std::vector<Row> rows{
      {"wrong magic", with(0, 0x46524650), kShInvalidFormat},
      {"empty", {}, kShCorrupt},
      {"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 100), kShCorrupt},
      {"truncated strings", std::vector<uint8_t>(good.begin(), good.end() - 3), kShCorrupt},
      {"one byte more", good, kShCorrupt},
      {"version", with(4, 0x00010002u), kShCorrupt},
      {"variable count past the data", with(144, 0x7FFFFFFF), kShCorrupt},
      {"code size past the data", with(148, 0xFFFFFF00u), kShCorrupt},
      {"string size past the data", with(156, 0xFFFFFFF0u), kShCorrupt},
      {"name offset past the strings", with(variable + 12, 0x00FFFFFF), kShCorrupt},
      {"initial value past the data", with(initialised + 16, 0x7FFFFFF0), kShCorrupt},
      {"initial value of another size", with(initialised + 20, 4), kShCorrupt},
      {"array length beyond all bounds", with(variable + 8, 0x40000000), kShCorrupt},
      {"unknown type code", with(variable, 0xFFFFFF00u | 0x10u), kShCorrupt},
      {"entry past the functions", with(4, 0x00070001u), kShCorrupt},
      {"binding past the globals", with(20, 999), kShCorrupt},
  };
  // Index 4 is the row labelled "one byte more", so rows added above it would move the extra byte
  // to another case.
  rows[4].bytes.push_back(0);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.label);
    EXPECT_EQ(load(r.bytes), r.result) << log();
    shadervm::CompiledShader record{};
    // A good archive was loaded before the first row, so this also shows that a failed load does
    // not leave the earlier shader in place.
    EXPECT_EQ(ShExGetCompiledShader(compiler, &record), 0);
  }
  // Every truncation is refused without a read past its end.
  for (size_t n = 0; n < good.size(); n += 7) EXPECT_NE(load(std::vector<uint8_t>(good.begin(), good.begin() + n)), kShLoaded);
  // A damaged opcode is caught by the structure check.
  std::vector<uint8_t> code = good;
  uint32_t codeSize = 0, dataSize = 0, stringSize = 0;
  std::memcpy(&codeSize, good.data() + 148, 4);
  std::memcpy(&dataSize, good.data() + 152, 4);
  std::memcpy(&stringSize, good.data() + 156, 4);
  // Code, data and strings are the last three sections, in that order, so the first opcode is
  // found by going back from the end by their sizes. All sizes and offsets stay valid, which
  // leaves only the opcode itself to object to.
  code[good.size() - stringSize - dataSize - codeSize] = 250;
  EXPECT_EQ(load(code), kShCorrupt);
  EXPECT_NE(log().find("refused"), std::string::npos) << log();
}

TEST_F(FrontEnd, CallsWithoutAShaderFailCleanly) {
  EXPECT_EQ(ShConstructCompiler(2, 0), nullptr);
  // Starts as a non-null value so that the null check below proves the failing call wrote to it.
  ShArchive* archive = reinterpret_cast<ShArchive*>(1);
  EXPECT_NE(ShExStoreShader(compiler, &archive), 0);
  EXPECT_EQ(archive, nullptr);
  EXPECT_EQ(ShExFreeArchive(nullptr), 0);
  EXPECT_EQ(ShSyncCompile(compiler, nullptr, 0, 1, nullptr, 0), 0);
  // A missing archive counts as a wrong format, whereas an archive of zero bytes counts as
  // corrupt.
  EXPECT_EQ(ShExLoadShader(compiler, nullptr), kShInvalidFormat);
  EXPECT_EQ(ShExEnableExtensions(compiler, "GL_3DL_array_objects"), 1);
  // Values follow the field order of ShResourceLimits, from 32 lights and 6 clip planes to 32 draw
  // buffers.
  const ShResourceLimits limits{32, 6, 32, 4, 64, 4096, 64, 32, 32, 32, 4096, 32};
  const char* text = kShader;
  EXPECT_EQ(ShSyncCompile(compiler, &text, 1, 1, &limits, 0), 1) << log();
}

}  // namespace
