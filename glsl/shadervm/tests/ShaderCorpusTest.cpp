// The shader corpus (shaders/*.frag) compiled by the stand-in front end and
// run on the built shadervm.so: each shader's colour equals a native C++
// version of the same shader written with GLM within 2 ulp per component,
// for every row of its table of uniform values; a stored and reloaded
// archive runs bit for bit the same. The host-facing shaders also check what
// the host was asked (texture kinds and coordinates, closure records, trace
// and light requests).
#include "glsl/shadervm/ShaderNoise.h"
#include "glsl/shadervm/tests/CorpusFixture.h"

#include <glm/glm.hpp>

#include <functional>

namespace {

using namespace corpus;
using glm::ivec2, glm::ivec3, glm::ivec4, glm::mat2, glm::mat3, glm::mat4, glm::vec2, glm::vec3, glm::vec4;

struct Case {
  const char* file;
  std::vector<Uniforms> rows;
  std::function<vec4(const Uniforms&)> native;
};

float f(const Uniforms& u, const char* n) { return get<float>(u, n); }
int i(const Uniforms& u, const char* n) { return get<int32_t>(u, n); }
vec3 v3(const Uniforms& u, const char* n) { return get<vec3>(u, n); }
vec4 v4(const Uniforms& u, const char* n) { return get<vec4>(u, n); }

vec4 arithmetic(const Uniforms& u) {
  const float a = f(u, "a"), b = f(u, "b");
  const vec3 v = v3(u, "v");
  const int n = i(u, "n");
  vec3 w = v * a + b;
  w = b - w * (1.0f / a);  // the machine divides a vector by a scalar through its reciprocal
  w += vec3(1, 2, 3) * v;
  const float s = a / b - -a;
  int k = n * 3 - 7;
  k += n / 2;
  k++;
  --k;
  const int post = k++;
  const float fl = float(k) + float(post) * 0.5f;
  const bool big = (fl > 10.0f && s < 100.0f) || a == b;
  const bool odd = (n != 2) != (b >= a);
  float t = big ? 1.0f : -1.0f;
  t += odd ? 0.25f : 0.0f;
  w.y *= 2.0f;
  w.x -= s;
  w.z -= t;
  return vec4(w, fl + t + float(int(s)));
}

vec4 control(const Uniforms& u) {
  const float a = f(u, "a");
  const int n = i(u, "n");
  auto clampedSquare = [](float x) { return x > 4.0f || x < -4.0f ? 16.0f : x * x; };
  float total = 0;
  for (int k = 0; k < 10; ++k) {
    if (k == n) continue;
    if (k > n + 4) break;
    total += float(k) * a;
  }
  for (int j = 0; j < n; ++j) total -= 0.5f;
  for (int k = 3; k > 0; --k) total += clampedSquare(a - float(k));
  float whole = 0, frac = 0;
  auto split = [&](float x) {
    whole = glm::floor(x);
    frac += x - whole;
  };
  split(a * 3.7f);
  split(total);
  const float sign = total > 20.0f ? 2.0f : total > 5.0f ? 3.0f : -1.0f;
  return vec4(total, whole, frac, sign);
}

vec4 structs(const Uniforms& u) {
  const int n = i(u, "n");
  const float a = f(u, "a");
  const float table[4] = {0.5f, 1.5f, 2.5f, 3.5f};
  float weights[3] = {0, a, a * 2.0f};
  float copy[3] = {weights[0], weights[1], weights[2]};
  copy[n] = 100.0f;
  float values[5];
  for (int k = 0; k < 5; ++k) values[k] = float(k * k) + a;
  values[n + 1] = values[n] * 2.0f;
  const float picked = values[n + 1] + table[n] + table[3 - n];
  const bool differ = copy[n] != weights[n];
  const vec3 o = vec3(a, -1.0f, a + 2.0f) + vec3(a, a + 1.0f, a + 2.0f);
  return vec4(o.x + o.y, picked, weights[2] + copy[n], 1.0f + (differ ? 2.0f : 0.0f));
}

vec4 matrices(const Uniforms& u) {
  const vec4 q = v4(u, "q");
  const int n = i(u, "n");
  const mat2 m2(q.x, q.y, q.z, q.w);
  const mat3 m3(vec3(q.x, 1.0f, 0.5f), vec3(q.y, q.z, q.w), vec3(0.25f, q.x, -q.y));
  mat4 m4(2.0f);
  m4[3] = vec4(vec3(q), 1.0f);
  m4[1][2] = q.w;
  const vec2 a = m2 * vec2(q.z, q.w);
  const vec2 b = vec2(q.x, q.y) * m2;
  const vec3 c = m3 * vec3(1.0f, -2.0f, 0.5f) + vec3(1, 2, 3) * m3;
  const vec4 d = m4 * q;
  const mat3 p = m3 * mat3(m4);
  const mat2 e = glm::matrixCompMult(m2, mat2(3.0f));
  const vec3 column = p[n];
  const mat3 scaled = m3 * 0.5f;
  return vec4(a.x + b.y + e[1][0], c.x + c.y * c.z, glm::dot(d, vec4(1.0f)) + column.y, scaled[2][1] + p[1][1]);
}

vec4 maths(const Uniforms& u) {
  using namespace glm;
  const float x = get<float>(u, "x");
  const vec3 v = get<vec3>(u, "v");
  const float r = radians(x) + degrees(x) * 0.01f;
  const float t = sin(x) + cos(x) * 2.0f + tan(x * 0.3f) * 4.0f;
  const float inv = asin(x * 0.2f) + acos(x * 0.2f) * 2.0f + atan(x) * 4.0f + atan(x, 2.0f) * 8.0f;
  const float e = pow(abs(x) + 0.5f, 1.7f) + exp(x * 0.5f) * 2.0f + log(abs(x) + 1.0f) * 4.0f + exp2(x) * 8.0f +
                  log2(abs(x) + 3.0f) * 16.0f + sqrt(abs(x)) * 32.0f + inversesqrt(abs(x) + 1.0f) * 64.0f;
  const vec3 c = abs(v) + sign(v) * 2.0f + floor(v * 3.0f) * 4.0f + ceil(v * 3.0f) * 8.0f + fract(v * 3.0f) * 16.0f;
  const vec3 zxy(v.z, v.x, v.y), yzx(v.y, v.z, v.x);
  const vec3 m = mod(v * 7.0f, 2.0f) + mod(v, vec3(0.3f, 0.7f, 1.1f)) * 2.0f + min(v, 0.25f) * 4.0f +
                 max(v, vec3(0.1f)) * 8.0f + min(v, zxy) * 16.0f + max(v, 0.5f) * 32.0f;
  const vec3 k = clamp(v, -0.5f, 0.5f) + clamp(v, vec3(0.0f), yzx) * 2.0f + mix(v, zxy, 0.3f) * 4.0f +
                 mix(v, vec3(1.0f), vec3(0.2f, 0.4f, 0.6f)) * 8.0f + step(0.1f, v) * 16.0f + step(v, yzx) * 32.0f +
                 smoothstep(-1.0f, 1.0f, v) * 64.0f + smoothstep(vec3(-1.0f), vec3(0.5f, 1.0f, 2.0f), v) * 128.0f;
  return vec4(r + t, inv + e, c.x + c.y + c.z, dot(m + k, vec3(1.0f, 0.5f, 0.25f)));
}

vec4 geometry(const Uniforms& u) {
  using namespace glm;
  const vec3 v = get<vec3>(u, "v"), w = get<vec3>(u, "w");
  const float eta = get<float>(u, "eta");
  const vec3 n = normalize(w);
  const float l = length(v) + distance(v, w) * 2.0f + dot(v, w) * 4.0f;
  const vec3 c = cross(v, w);
  const vec3 ff = faceforward(n, v, w);
  const vec3 r = reflect(v, n);
  const vec3 t = refract(normalize(v), n, eta);
  const glm::bvec3 lt = lessThan(v, w), ge = greaterThanEqual(v, w);
  const glm::bvec3 eq = equal(lessThanEqual(v, w), not_(greaterThan(v, w))), ne = notEqual(v, w);
  const float flags = (any(lt) ? 1.0f : 0.0f) + (all(eq) ? 2.0f : 0.0f) + (all(ne) ? 4.0f : 0.0f) +
                      (lt.y ? 8.0f : 0.0f) + (ge.z ? 16.0f : 0.0f);
  return vec4(l, dot(c, vec3(1, 2, 3)) + ff.x, dot(r, vec3(1.0f)) + t.y * 2.0f, flags + t.x + t.z);
}

vec4 swizzles(const Uniforms& u) {
  const vec4 q = v4(u, "q");
  const int n = i(u, "n");
  vec4 p(q.w, q.z, q.y, q.x);
  p.x = q.y;
  p.z = q.x;
  p.w = p.x + q.z;
  vec3 t(q.z, q.z, q.x);
  const vec2 doubled = vec2(t.x, t.y) * 2.0f;
  t.z = doubled.x;
  t.y = doubled.y;
  const vec2 uu(p.y, p.z);
  const float d = q[n] + p[3 - n];
  vec4 s = q;
  s[n] = 7.0f;
  return vec4(uu, t.z + d, s.x + s.y * 2.0f + s.z * 4.0f + s.w * 8.0f);
}

// The texel every lookup of RecordingHost answers in the uniform and texture cases.
const vec4 kTexel(0.5f, 0.25f, 0.125f, 1.0f);
const vec4 kProjected(0.75f, 0.5f, 0.25f, 1.0f), kCube(0.0625f, 1.0f, 2.0f, 0.5f);

vec4 uniforms(const Uniforms& u) {
  const float bits = (get<int32_t>(u, "on") ? 1.0f : 0.0f) + (get<ivec2>(u, "b2").y ? 2.0f : 0.0f) +
                     (get<ivec3>(u, "b3").z ? 4.0f : 0.0f) + (get<ivec4>(u, "b4").x ? 8.0f : 0.0f) +
                     (get<ivec4>(u, "b4").w ? 16.0f : 0.0f);
  const int count = i(u, "count");
  const float ints = float(count + get<ivec2>(u, "i2").x * 2 + get<ivec3>(u, "i3").y * 3 +
                           get<ivec4>(u, "i4").z * 4 + get<ivec4>(u, "i4").w);
  const vec2 f2 = get<vec2>(u, "f2");
  const std::array<vec4, 3> weights = get<std::array<vec4, 3>>(u, "weights");
  // scale and baseColor keep their declared defaults: the table gives them no value.
  return vec4(0.1f, 0.2f, 0.3f, 1.0f) * 2.5f + vec4(bits, ints, glm::dot(v3(u, "f3"), vec3(1.0f)), f2.x - f2.y) +
         kTexel + weights[size_t(count)];
}

vec4 textures(const Uniforms&) {
  return kTexel + (kTexel + kTexel) * 2.0f + kTexel * 4.0f + kCube * 8.0f + (kProjected + kProjected) * 16.0f +
         kTexel * 32.0f;
}

vec4 noise(const Uniforms& u) {
  const vec4 q = v4(u, "q");
  auto n = [&](int count) { return shadervm::shaderNoise(&q.x, count); };
  return vec4(n(1), n(2), n(3), n(4)) + vec4(n(4), n(3), 0.0f, 0.0f) * 2.0f;
}

Uniforms row(std::initializer_list<Uniform> list) { return Uniforms(list); }

std::vector<Case> corpusCases() {
  using W = std::array<vec4, 3>;
  return {
      {"arithmetic",
       {row({uniform("a", 1.5f), uniform("b", -0.75f), uniform("v", vec3(0.25f, 2.0f, -3.0f)), uniform("n", 4)}),
        row({uniform("a", -2.25f), uniform("b", 3.0f), uniform("v", vec3(1.0f, -1.0f, 0.5f)), uniform("n", 2)}),
        row({uniform("a", 3.0f), uniform("b", 3.0f), uniform("v", vec3(0.0f)), uniform("n", -7)})},
       arithmetic},
      {"control",
       {row({uniform("a", 1.25f), uniform("n", 3)}), row({uniform("a", -0.5f), uniform("n", 0)}),
        row({uniform("a", 4.75f), uniform("n", 7)})},
       control},
      {"structs",
       {row({uniform("a", 0.5f), uniform("n", 0)}), row({uniform("a", -1.25f), uniform("n", 1)}),
        row({uniform("a", 3.0f), uniform("n", 2)})},
       structs},
      {"matrices",
       {row({uniform("q", vec4(1.0f, 2.0f, 3.0f, 4.0f)), uniform("n", 0)}),
        row({uniform("q", vec4(-0.5f, 0.25f, 1.5f, -2.0f)), uniform("n", 1)}),
        row({uniform("q", vec4(3.0f, -1.0f, 0.125f, 0.5f)), uniform("n", 2)})},
       matrices},
      {"maths",
       {row({uniform("x", 0.7f), uniform("v", vec3(0.3f, -0.45f, 0.8f))}),
        row({uniform("x", -1.3f), uniform("v", vec3(-0.9f, 0.05f, 0.6f))}),
        row({uniform("x", 2.4f), uniform("v", vec3(0.5f, 0.25f, -0.125f))})},
       maths},
      {"geometry",
       {row({uniform("v", vec3(0.3f, -0.8f, 0.5f)), uniform("w", vec3(0.0f, 1.0f, 0.2f)), uniform("eta", 0.66f)}),
        row({uniform("v", vec3(1.0f, 2.0f, 3.0f)), uniform("w", vec3(-1.0f, 0.5f, 4.0f)), uniform("eta", 1.5f)}),
        row({uniform("v", vec3(-0.2f, 0.1f, -0.9f)), uniform("w", vec3(0.3f, 0.3f, 0.3f)), uniform("eta", 2.0f)})},
       geometry},
      {"swizzles",
       {row({uniform("q", vec4(1.0f, 2.0f, 3.0f, 4.0f)), uniform("n", 0)}),
        row({uniform("q", vec4(-0.5f, 0.25f, 8.0f, -2.0f)), uniform("n", 3)})},
       swizzles},
      {"uniforms",
       {row({uniform("on", 1), uniform("count", 2), uniform("b2", ivec2(0, 1)), uniform("b3", ivec3(0, 0, 1)),
             uniform("b4", ivec4(1, 0, 0, 0)), uniform("i2", ivec2(3, 0)), uniform("i3", ivec3(0, -4, 0)),
             uniform("i4", ivec4(0, 0, 5, 6)), uniform("f2", vec2(0.25f, 0.75f)),
             uniform("f3", vec3(1.0f, 2.0f, 4.0f)), uniform("weights", W{vec4(1.0f), vec4(2.0f), vec4(0.5f, 1.5f, 2.5f, 3.5f)})}),
        row({uniform("on", 0), uniform("count", 0), uniform("b2", ivec2(1, 0)), uniform("b3", ivec3(1, 1, 0)),
             uniform("b4", ivec4(0, 0, 0, 1)), uniform("i2", ivec2(-1, 9)), uniform("i3", ivec3(7, 2, 7)),
             uniform("i4", ivec4(1, 1, -2, 0)), uniform("f2", vec2(-3.0f, 0.5f)),
             uniform("f3", vec3(0.0f)), uniform("weights", W{vec4(-1.0f), vec4(0.0f), vec4(9.0f)})})},
       uniforms},
      {"textures", {row({uniform("p", vec3(0.25f, 0.5f, 2.0f))})}, textures},
      {"noise",
       {row({uniform("q", vec4(0.3f, 1.7f, -2.2f, 2.5f))}), row({uniform("q", vec4(-5.1f, 0.01f, 3.3f, -0.75f))})},
       noise},
  };
}

class ShaderCorpus : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(runner.vm.ok()) << dlerror();
    shadervm::initNoiseTables();
    runner.host.answer(50, bytesOf(kTexel));
    runner.host.answer(51, bytesOf(kProjected));
    runner.host.answer(53, bytesOf(kCube));
  }
  template <typename T>
  static std::vector<uint8_t> bytesOf(const T& v) {
    std::vector<uint8_t> b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
  }
  static std::string path(const char* name) { return std::string(SHADER_CORPUS_DIR) + "/" + name + ".frag"; }

  Runner runner;
};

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
      ASSERT_EQ(runner.host.colourCalls, 1);
      const std::array<float, 4> got = runner.colour();
      const vec4 want = c.native(c.rows[r]);
      for (int k = 0; k < 4; ++k)
        EXPECT_LE(ulps(got[size_t(k)], want[k]), 2) << "component " << k << ": " << got[size_t(k)] << " vs " << want[k];
      ASSERT_EQ(runner.run(reloaded.record, c.rows[r]), 0);
      EXPECT_EQ(std::memcmp(runner.colour().data(), got.data(), sizeof got), 0) << "the reloaded archive differs";
    }
  }
}

TEST_F(ShaderCorpus, BuiltinVariablesComeFromTheirSlotsAndTheDepthOutputIsDelivered) {
  Compiled compiled;
  ASSERT_TRUE(compiled.compile(readText(path("builtins")), "builtins")) << compiled.log();
  const vec4 fragCoord(10.0f, 20.0f, 0.5f, 1.0f);
  const std::array<vec4, 2> texCoord{vec4(0.0f), vec4(0.1f, 0.2f, 0.3f, 0.4f)};
  const vec3 depthRange(0.1f, 100.0f, 99.9f), position(1.0f, 2.0f, -5.0f), normal(0.0f, 0.6f, 0.8f);
  mat4 modelView(1.0f);
  modelView[3] = vec4(0.5f, -0.5f, 2.0f, 1.0f);
  struct FrameData {
    int32_t frameIndex;
    float frameTime, frameStart, frameEnd;
    int32_t rest[14];
  } frame{7, 1.25f, 1.0f, 2.0f, {}};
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
  runner.lightCount = 3;
  ASSERT_EQ(runner.run(compiled.record, {uniform("n", 1)}), 0);
  const vec4 eye = modelView * vec4(position, 1.0f);
  const vec4 want(fragCoord.x * 1.0f + texCoord[1].y, depthRange.y - depthRange.x + depthRange.z + eye.z,
                  3.0f + (frame.frameTime + 480.0f), glm::dot(normal, du[1]));
  const std::array<float, 4> got = runner.colour();
  for (int k = 0; k < 4; ++k) EXPECT_LE(ulps(got[size_t(k)], want[k]), 2) << "component " << k;
  EXPECT_EQ(runner.host.depthCalls, 1);
  EXPECT_FLOAT_EQ(runner.host.depth, 0.25f);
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
  const std::vector<Expected> expected{
      {50, 1, false, vec3(0.25f, 0.0f, 0.0f)}, {50, 2, false, vec3(0.25f, 0.5f, 0.0f)},
      {50, 2, true, vec3(0.5f, 0.25f, 0.0f)},  {50, 4, false, vec3(0.25f, 0.5f, 2.0f)},
      {53, 3, false, vec3(0.25f, 0.5f, 2.0f)}, {51, 3, false, vec3(0.25f, 0.5f, 2.0f)},
      {51, 4, false, vec3(0.25f, 0.5f, 2.0f)}, {50, 6, false, vec3(0.25f, 0.5f, 2.0f)}};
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
  std::memcpy(&bias, &runner.host.calls[2].texture.bias, 4);
  EXPECT_EQ(bias, 1.5f);
}

TEST_F(ShaderCorpus, ClosureShaderHandsItsRecordsAndRequestsToTheHost) {
  Compiled compiled;
  ASSERT_TRUE(compiled.compile(readText(path("closures")), "closures")) << compiled.log();
  EXPECT_EQ(compiled.record.kind, shadervm::kShaderKindClosures);
  const vec3 normal(0.0f, 0.0f, 1.0f), position(1.0f, 2.0f, 3.0f);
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

  const vec4 want = vec4(light.contribution * light.dotNL + indirect, 0.75f) + traced + traced + traced;
  const std::array<float, 4> got = runner.colour();
  for (int k = 0; k < 4; ++k) EXPECT_LE(ulps(got[size_t(k)], want[k]), 2) << "component " << k;

  ASSERT_EQ(Runner::closures.size(), 3u);
  auto floatAt = [](const std::vector<uint8_t>& b, size_t at) {
    float v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
  };
  EXPECT_EQ(Runner::closures[0].slot, 75);
  EXPECT_EQ(floatAt(Runner::closures[0].bytes, 0), 0.8f);   // colour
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

  std::vector<int> slots;
  for (const glslfront::HostCall& c : runner.host.calls)
    if (c.slot >= 55 && c.slot <= 82 && c.slot != 63 && c.slot != 64) slots.push_back(c.slot);
  EXPECT_EQ(slots, (std::vector<int>{56, 55, 55, 55, 57, 82}));
  for (const glslfront::HostCall& c : runner.host.calls) {
    if (c.slot == 56) {
      EXPECT_EQ(c.light.lightIndex, 2);
      EXPECT_EQ(c.vectors[0][1], 2.0f);
    }
  }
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
