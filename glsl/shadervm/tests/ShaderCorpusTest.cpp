// The shader corpus (shaders/*.frag) compiled by the stand-in front end and
// run on the built shadervm.so: each shader's colour equals a native C++
// version of the same shader written with GLM within 2 ulp per component,
// for every row of its table of uniform values; a stored and reloaded
// archive runs bit for bit the same. The host-facing shaders also check what
// the host was asked (texture kinds and coordinates, closure records, trace
// and light requests).
#include "glsl/shadervm/tests/CorpusFixture.h"


namespace {

using namespace corpus;
using glm::mat4, glm::vec3, glm::vec4;

// Tests built on one Runner, which holds the loaded library, the machine's host and the colour of
// the last run. SetUp gives the three texture slots fixed answers that the lookups in the corpus
// rely on. A test then compiles a shader, adds the answers that shader needs, runs it, and
// afterwards compares runner.colour() and the calls the host recorded. Answers have to be in place
// before the run, because the shader asks for them while it executes.
class ShaderCorpus : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(runner.vm.ok()) << dlerror();
    shadervm::initNoiseTables();
    runner.host.answer(50, bytesOf(kTexel));
    runner.host.answer(51, bytesOf(kProjected));
    runner.host.answer(53, bytesOf(kCube));
  }
  // Copies the object's raw bytes, so T has to be trivially copyable and laid out exactly as the
  // shader reads it. Padding would be copied along with the members.
  template <typename T>
  static std::vector<uint8_t> bytesOf(const T& v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
  }
  static std::string path(const char* name) { return std::string(SHADER_CORPUS_DIR) + "/" + name + ".frag"; }

  Runner runner;
};

// Each file is compiled once, stored, and loaded into a second Compiled, so both records exist
// side by side. Every uniform row then runs on both: the first result is held against the native
// version, the second against the first.
TEST_F(ShaderCorpus, EachShaderMatchesItsNativeVersionAndRunsTheSameFromItsArchive) {
  for (const Case& c : corpusCases()) {
    SCOPED_TRACE(c.file);
    Compiled compiled;
    ASSERT_TRUE(compiled.compile(readText(path(c.file)), c.file)) << compiled.log();
    Compiled reloaded;
    ASSERT_EQ(reloaded.load(compiled.store()), glslfront::kShLoaded) << reloaded.log();
    for (size_t r = 0; r < c.rows.size(); ++r) {
      SCOPED_TRACE("uniform row " + std::to_string(r));
      const int32_t code = runner.run(compiled.record, c.rows[r]);
      ASSERT_EQ(code, 0) << runner.vm.errorString(uint32_t(code));
      // Exactly one call is expected for every row, so the count has to start again at zero with
      // each run.
      ASSERT_EQ(runner.host.colourCalls, 1);
      // Taken as a copy before the second run, since runner.colour() reports the latest run.
      const std::array<float, 4> got = runner.colour();
      const vec4 want = c.native(c.rows[r]);
      for (int k = 0; k < 4; ++k)
        EXPECT_LE(ulps(got[size_t(k)], want[k]), 2) << "component " << k << ": " << got[size_t(k)] << " vs " << want[k];
      ASSERT_EQ(runner.run(reloaded.record, c.rows[r]), 0);
      // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 would differ here, and
      // equal NaN patterns would match.
      EXPECT_EQ(std::memcmp(runner.colour().data(), got.data(), sizeof got), 0) << "the reloaded archive differs";
    }
  }
}

// The answers differ enough that a value taken from the wrong slot shows up in the colour, which
// comes to about (10.2, 196.8, 484.25, 12.6).
TEST_F(ShaderCorpus, BuiltinVariablesComeFromTheirSlotsAndTheDepthOutputIsDelivered) {
  Compiled compiled;
  ASSERT_TRUE(compiled.compile(readText(path("builtins")), "builtins")) << compiled.log();
  const vec4 fragCoord(10.0f, 20.0f, 0.5f, 1.0f);
  // Only element 1 is non-zero, as in du below, so reading another element would add 0 and fail
  // the comparison.
  const std::array<vec4, 2> texCoord{vec4(0.0f), vec4(0.1f, 0.2f, 0.3f, 0.4f)};
  const vec3 depthRange(0.1f, 100.0f, 99.9f), position(1.0f, 2.0f, -5.0f), normal(0.0f, 0.6f, 0.8f);
  mat4 modelView(1.0f);
  // GLM matrices are indexed by column, so this sets the translation: eye.z is -5 + 2 = -3.
  modelView[3] = vec4(0.5f, -0.5f, 2.0f, 1.0f);
  struct FrameData {
    int32_t frameIndex;
    float frameTime, frameStart, frameEnd;
    int32_t rest[14];
  } frame{7, 1.25f, 1.0f, 2.0f, {}};
  // Four 4-byte members come first, so rest[9] starts at 16 + 9 * 4 = 52.
  frame.rest[9] = 480;  // imageResolution.y at byte 52
  const std::array<vec3, 4> du{vec3(0.0f), vec3(1.0f, 2.0f, 3.0f), vec3(0.0f), vec3(0.0f)};
  runner.host.answer(2, bytesOf(fragCoord));
  runner.host.answer(3, bytesOf(int32_t(1)));
  runner.host.answer(45, bytesOf(texCoord));
  runner.host.answer(18, bytesOf(depthRange));
  runner.host.answer(4, bytesOf(modelView));
  runner.host.answer(63, bytesOf(position));
  runner.host.answer(64, bytesOf(normal));
  runner.host.answer(70, bytesOf(frame));
  runner.host.answer(73, bytesOf(du));
  runner.host.answer(47, bytesOf(0.5f));   // dFdx
  runner.host.answer(48, bytesOf(0.25f));  // dFdy
  runner.host.answer(49, bytesOf(2.0f));   // fwidth
  runner.lightCount = 3;
  ASSERT_EQ(runner.run(compiled.record, {uniform("n", 1)}), 0);
  const vec4 eye = modelView * vec4(position, 1.0f);
  // The derivatives carry the weights 1, 2 and 4, giving 0.5 + 0.5 + 8 = 9. With dFdx and dFdy
  // exchanged the sum would be 9.25, so a mix-up cannot cancel out.
  const vec4 want(fragCoord.x * 1.0f + texCoord[1].y, depthRange.y - depthRange.x + depthRange.z + eye.z,
                  3.0f + (frame.frameTime + 480.0f), glm::dot(normal, du[1]) + (0.5f + 0.25f * 2.0f + 2.0f * 4.0f));
  const std::array<float, 4> got = runner.colour();
  for (int k = 0; k < 4; ++k) EXPECT_LE(ulps(got[size_t(k)], want[k]), 2) << "component " << k;
  EXPECT_EQ(runner.host.depthCalls, 1);
  EXPECT_FLOAT_EQ(runner.host.depth, 0.25f);
  // Picks the derivative requests out of the other variable requests, keeping their order, to show
  // that each was made once.
  std::vector<int> derivativeSlots;
  for (const glslfront::HostCall& c : runner.host.calls)
    if (c.slot >= 47 && c.slot <= 49) derivativeSlots.push_back(c.slot);
  EXPECT_EQ(derivativeSlots, (std::vector<int>{47, 48, 49}));
  // The bound ids fill their globals: gl_TexCoord, gl_DepthRange, tr_FrameData and tr_TextureDu are bound.
  for (int binding : {25, 0, 28, 29}) EXPECT_NE(compiled.record.bindings[binding], -1) << "binding " << binding;
}

TEST_F(ShaderCorpus, TextureLookupsPassTheirKindsCoordinatesAndBias) {
  Compiled compiled;
  ASSERT_TRUE(compiled.compile(readText(path("textures")), "textures")) << compiled.log();
  ASSERT_EQ(runner.run(compiled.record, {uniform("p", vec3(0.25f, 0.5f, 2.0f))}), 0);
  struct Expected {
    int slot;
    uint32_t kind;
    bool bias;
    vec3 coordinates;
  };
  // One entry per lookup in the order the host receives them. Coordinates a lookup does not use
  // are expected as 0, and the third entry has x and y exchanged, so it also shows that the
  // shader's own order is kept.
  const std::vector<Expected> expected{
      {50, 1, false, vec3(0.25f, 0.0f, 0.0f)}, {50, 2, false, vec3(0.25f, 0.5f, 0.0f)},
      {50, 2, true, vec3(0.5f, 0.25f, 0.0f)},  {50, 4, false, vec3(0.25f, 0.5f, 2.0f)},
      {53, 3, false, vec3(0.25f, 0.5f, 2.0f)}, {51, 3, false, vec3(0.25f, 0.5f, 2.0f)},
      {51, 4, false, vec3(0.25f, 0.5f, 2.0f)}, {50, 6, false, vec3(0.25f, 0.5f, 2.0f)}};
  // An assertion rather than an expectation, because the loop and the bias check below index calls
  // by position.
  ASSERT_EQ(runner.host.calls.size(), expected.size());
  for (size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE("lookup " + std::to_string(k));
    const glslfront::HostCall& call = runner.host.calls[k];
    EXPECT_EQ(call.slot, expected[k].slot);
    EXPECT_EQ(call.texture.kind, expected[k].kind);
    EXPECT_EQ(call.texture.hasBias, expected[k].bias ? 1u : 0u);
    EXPECT_NE(call.texture.sampler, 0u);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(call.vectors[0][c], expected[k].coordinates[c]) << "coordinate " << c;
  }
  float bias;
  // The record's bias field is read as four raw bytes and reinterpreted as a float; a numeric
  // conversion could change the value.
  std::memcpy(&bias, &runner.host.calls[2].texture.bias, 4);
  EXPECT_EQ(bias, 1.5f);
}

// Follows one closure shader three ways: the colour built from the host's answers, the bytes of
// the closure records it hands over, and the order and contents of its requests.
TEST_F(ShaderCorpus, ClosureShaderHandsItsRecordsAndRequestsToTheHost) {
  Compiled compiled;
  ASSERT_TRUE(compiled.compile(readText(path("closures")), "closures")) << compiled.log();
  EXPECT_EQ(compiled.record.kind, shadervm::kShaderKindClosures);
  const vec3 normal(0.0f, 0.0f, 1.0f), position(1.0f, 2.0f, 3.0f);
  // Its bytes are the host's answer, so member order matters: contribution at 0, direction at 12,
  // dotNL at 24.
  struct LightResult {
    vec3 contribution, direction;
    float dotNL;
  } light{vec3(2.0f, 3.0f, 4.0f), vec3(0.0f, 1.0f, 0.0f), 0.5f};
  const vec4 traced(0.25f, 0.5f, 0.75f, 1.0f);
  const vec3 indirect(0.125f, 0.25f, 0.375f);
  runner.host.answer(64, bytesOf(normal));
  runner.host.answer(63, bytesOf(position));
  runner.host.answer(56, bytesOf(light));
  runner.host.answer(55, bytesOf(traced));
  runner.host.answer(57, bytesOf(indirect));
  runner.host.answerOcclusion(0.75f);
  ASSERT_EQ(runner.run(compiled.record, {uniform("diffuseColor", vec3(0.8f, 0.4f, 0.2f)), uniform("glossiness", 0.6f)}), 0);

  // Apart from the kTexel term, red is 2 * 0.5 + 0.125 + 3 * 0.25 = 1.875. Alpha is the occlusion
  // 0.75 plus three traced alphas of 1, so 3.75.
  const vec4 want = vec4(light.contribution * light.dotNL + indirect + vec3(kTexel), 0.75f) + traced + traced + traced;
  const std::array<float, 4> got = runner.colour();
  for (int k = 0; k < 4; ++k) EXPECT_LE(ulps(got[size_t(k)], want[k]), 2) << "component " << k;

  ASSERT_EQ(Runner::closures.size(), 4u);
  // Reads through memcpy since a byte offset promises no float alignment. Nothing checks the
  // range: at + 4 must not exceed the record's size.
  auto floatAt = [](const std::vector<uint8_t>& b, size_t at) {
    float v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  };
  EXPECT_EQ(Runner::closures[0].slot, 75);
  EXPECT_EQ(floatAt(Runner::closures[0].bytes, 0), 0.8f);   // colour
  // The normal follows the 12-byte colour, so its z lies at 12 + 8 = 20.
  EXPECT_EQ(floatAt(Runner::closures[0].bytes, 20), 1.0f);  // normal.z
  EXPECT_EQ(floatAt(Runner::closures[0].bytes, 24), 0.25f); // roughness
  EXPECT_EQ(Runner::closures[1].slot, 77);
  EXPECT_EQ(floatAt(Runner::closures[1].bytes, 24), 0.6f);  // highlight glossiness
  EXPECT_EQ(floatAt(Runner::closures[1].bytes, 28), 0.3f);  // reflection glossiness
  int32_t subdivs;
  std::memcpy(&subdivs, Runner::closures[1].bytes.data() + 32, 4);
  EXPECT_EQ(subdivs, 8);
  EXPECT_EQ(floatAt(Runner::closures[1].bytes, 64), 1.0f);  // anisotropy direction x
  EXPECT_EQ(Runner::closures[2].slot, 80);
  EXPECT_EQ(floatAt(Runner::closures[2].bytes, 24), 0.1f);  // mirror transparency
  EXPECT_EQ(Runner::closures[3].slot, 81);
  int32_t doubleSided;
  std::memcpy(&doubleSided, Runner::closures[3].bytes.data() + 24, 4);
  EXPECT_EQ(doubleSided, 1);

  // Slots 63 and 64 are left out because they only fetch the position and normal. The closure
  // slots 75, 77, 80 and 81 fall inside the range yet are not in the expected list: those records
  // are collected in Runner::closures instead.
  std::vector<int> slots;
  for (const glslfront::HostCall& c : runner.host.calls)
    if (c.slot >= 50 && c.slot <= 82 && c.slot != 63 && c.slot != 64) slots.push_back(c.slot);
  EXPECT_EQ(slots, (std::vector<int>{56, 55, 55, 55, 57, 82, 50}));
  for (const glslfront::HostCall& c : runner.host.calls) {
    if (c.slot == 56) {
      EXPECT_EQ(c.light.lightIndex, 2);
      EXPECT_EQ(c.vectors[0][1], 2.0f);
    }
    if (c.slot == 50) {  // the random sample: kind 3, the index as the third coordinate, the count as multiplier
      EXPECT_EQ(c.texture.kind, 3u);
      EXPECT_EQ(c.texture.multiplier, 4u);
      EXPECT_EQ(c.vectors[0][2], 5.0f);
    }
  }
  // Copies the trace requests out in call order so each can be checked by index; the size
  // assertion guards those indexes.
  std::vector<glslfront::HostCall> traces;
  for (const glslfront::HostCall& c : runner.host.calls)
    if (c.slot == 55) traces.push_back(c);
  ASSERT_EQ(traces.size(), 3u);
  EXPECT_EQ(traces[0].trace.rayKind, 13);
  EXPECT_EQ(traces[0].trace.flags, 22u);
  EXPECT_EQ(traces[1].trace.rayKind, 12);
  EXPECT_EQ(traces[1].trace.ior, 1.5f);
  EXPECT_EQ(traces[2].trace.rayKind, 3);
  EXPECT_EQ(traces[2].trace.ior, 1.33f);
  EXPECT_EQ(traces[2].vectors[1][2], 1.0f);  // the explicit direction
}

}  // namespace
