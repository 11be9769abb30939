// The shader corpus's cases: for each shader of shaders/, its table of
// uniform values and a native C++ version of the same shader written with
// GLM (a test oracle only), shared by the corpus tests and bench_shadervm.
#pragma once
#include "glsl/shadervm/ShaderNoise.h"

#include <glm/glm.hpp>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace corpus {

// Pairs the inputs of each corpus shader with a C++ function that computes the expected vec4.
// uniform() turns a typed value into named raw bytes, and a row of these is one run's input. The
// functions read the row back by name and compute with GLM, so the bytes a row holds can serve
// both a shader and its reference. corpusCases() ties file name, rows and function together; names
// and value types in a row must match what the function asks for.
struct Uniform {
  std::string name;
  std::vector<uint8_t> bytes;
};
using Uniforms = std::vector<Uniform>;

// The byte count is the size of T, so T must be trivially copyable and the argument's exact type
// matters: an int gives 4 bytes, a vec3 gives 12.
template <typename T>
Uniform uniform(std::string name, const T& value) {
  Uniform u{std::move(name), std::vector<uint8_t>(sizeof value)};
  std::memcpy(u.bytes.data(), &value, sizeof value);
  return u;
}

// The first entry with the name wins. Types are not checked: bytes are copied up to the shorter
// size, a short entry leaves the rest of T zero, and reading an int as float just reinterprets its
// bits. A missing name aborts the program, since no default could stand for it.
template <typename T>
T get(const Uniforms& set, const std::string& name) {
  for (const Uniform& u : set)
    if (u.name == name) {
      T v{};
      std::memcpy(&v, u.bytes.data(), std::min(sizeof v, u.bytes.size()));
      return v;
    }
  std::fprintf(stderr, "corpus: no uniform %s\n", name.c_str());
  std::abort();
}

using glm::ivec2, glm::ivec3, glm::ivec4, glm::mat2, glm::mat3, glm::mat4, glm::vec2, glm::vec3, glm::vec4;

struct Case {
  const char* file;
  std::vector<Uniforms> rows;
  std::function<vec4(const Uniforms&)> native;
};

inline float f(const Uniforms& u, const char* n) { return get<float>(u, n); }
inline int i(const Uniforms& u, const char* n) { return get<int32_t>(u, n); }
inline vec3 v3(const Uniforms& u, const char* n) { return get<vec3>(u, n); }
inline vec4 v4(const Uniforms& u, const char* n) { return get<vec4>(u, n); }

inline vec4 arithmetic(const Uniforms& u) {
  const float a = f(u, "a"), b = f(u, "b");
  const vec3 v = v3(u, "v");
  const int n = i(u, "n");
  vec3 w = v * a + b;
  w = b - w * (1.0f / a);  // the machine divides a vector by a scalar through its reciprocal
  w += vec3(1, 2, 3) * v;
  const float s = a / b - -a;
  int k = n * 3 - 7;
  // Integer division drops the fraction towards zero: n = -7 adds -3, not -4. For n = 4, k goes 5,
  // 7, 8, 7, then post keeps 7 while k becomes 8, so fl is 11.5.
  k += n / 2;
  k++;
  --k;
  const int post = k++;
  const float fl = float(k) + float(post) * 0.5f;
  // The three rows take different ways: the first is true through fl = 11.5, the second is false,
  // and the third has fl = -45.5 and is true only because a equals b.
  const bool big = (fl > 10.0f && s < 100.0f) || a == b;
  const bool odd = (n != 2) != (b >= a);
  float t = big ? 1.0f : -1.0f;
  t += odd ? 0.25f : 0.0f;
  w.y *= 2.0f;
  w.x -= s;
  w.z -= t;
  return vec4(w, fl + t + float(int(s)));
}

inline vec4 control(const Uniforms& u) {
  const float a = f(u, "a");
  const int n = i(u, "n");
  auto clampedSquare = [](float x) { return x > 4.0f || x < -4.0f ? 16.0f : x * x; };
  float total = 0;
  // For n = 3 this adds k = 0, 1, 2, 4, 5, 6, 7 (sum 25) and breaks at 8; for n = 7 the break is
  // never reached and the loop ends at its bound.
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
  // The order counts: whole is overwritten by the second call, while frac adds up over both. In
  // the first row the fractions 0.625 and 0.4375 give about 1.0625, and whole is 33.
  split(a * 3.7f);
  split(total);
  const float sign = total > 20.0f ? 2.0f : total > 5.0f ? 3.0f : -1.0f;
  return vec4(total, whole, frac, sign);
}

inline vec4 structs(const Uniforms& u) {
  const int n = i(u, "n");
  const float a = f(u, "a");
  const float table[4] = {0.5f, 1.5f, 2.5f, 3.5f};
  float weights[3] = {0, a, a * 2.0f};
  float copy[3] = {weights[0], weights[1], weights[2]};
  // Must change the copy alone; weights[n] is compared with it below. n also indexes this
  // three-element array, so the rows keep it within 0 to 2.
  copy[n] = 100.0f;
  float values[5];
  for (int k = 0; k < 5; ++k) values[k] = float(k * k) + a;
  // Reads one computed index and writes the next: with a = 0.5 and n = 0, values[1] becomes 1, and
  // picked is 1 + 0.5 + 3.5 = 5.
  values[n + 1] = values[n] * 2.0f;
  const float picked = values[n + 1] + table[n] + table[3 - n];
  const bool differ = copy[n] != weights[n];
  const vec3 o = vec3(a, -1.0f, a + 2.0f) + vec3(a, a + 1.0f, a + 2.0f);
  return vec4(o.x + o.y, picked, weights[2] + copy[n], 1.0f + (differ ? 2.0f : 0.0f));
}

inline vec4 matrices(const Uniforms& u) {
  const vec4 q = v4(u, "q");
  const int n = i(u, "n");
  // GLM fills matrices by column, as GLSL does: the columns are (q.x, q.y) and (q.z, q.w). With q
  // = (1, 2, 3, 4), a.x is 1*3 + 3*4 = 15 and b.y is 1*3 + 2*4 = 11.
  const mat2 m2(q.x, q.y, q.z, q.w);
  const mat3 m3(vec3(q.x, 1.0f, 0.5f), vec3(q.y, q.z, q.w), vec3(0.25f, q.x, -q.y));
  mat4 m4(2.0f);
  m4[3] = vec4(vec3(q), 1.0f);
  // Column 1, row 2. It lies in the upper-left 3x3 part, so it survives mat3(m4) below, while the
  // column set from q does not.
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

inline vec4 maths(const Uniforms& u) {
  using namespace glm;
  const float x = get<float>(u, "x");
  const vec3 v = get<vec3>(u, "v");
  const float r = radians(x) + degrees(x) * 0.01f;
  const float t = sin(x) + cos(x) * 2.0f + tan(x * 0.3f) * 4.0f;
  // The rows keep |x| at 2.4 or less, so x * 0.2 stays within the domain of asin and acos. The
  // two-argument atan takes y first.
  const float inv = asin(x * 0.2f) + acos(x * 0.2f) * 2.0f + atan(x) * 4.0f + atan(x, 2.0f) * 8.0f;
  const float e = pow(abs(x) + 0.5f, 1.7f) + exp(x * 0.5f) * 2.0f + log(abs(x) + 1.0f) * 4.0f + exp2(x) * 8.0f +
                  log2(abs(x) + 3.0f) * 16.0f + sqrt(abs(x)) * 32.0f + inversesqrt(abs(x) + 1.0f) * 64.0f;
  const vec3 c = abs(v) + sign(v) * 2.0f + floor(v * 3.0f) * 4.0f + ceil(v * 3.0f) * 8.0f + fract(v * 3.0f) * 16.0f;
  const vec3 zxy(v.z, v.x, v.y), yzx(v.y, v.z, v.x);
  // mod follows the floor, not the truncated quotient, so it takes the divisor's sign: mod(-3.15,
  // 2) is 0.85, where C's fmod gives -1.15.
  const vec3 m = mod(v * 7.0f, 2.0f) + mod(v, vec3(0.3f, 0.7f, 1.1f)) * 2.0f + min(v, 0.25f) * 4.0f +
                 max(v, vec3(0.1f)) * 8.0f + min(v, zxy) * 16.0f + max(v, 0.5f) * 32.0f;
  const vec3 k = clamp(v, -0.5f, 0.5f) + clamp(v, vec3(0.0f), yzx) * 2.0f + mix(v, zxy, 0.3f) * 4.0f +
                 mix(v, vec3(1.0f), vec3(0.2f, 0.4f, 0.6f)) * 8.0f + step(0.1f, v) * 16.0f + step(v, yzx) * 32.0f +
                 smoothstep(-1.0f, 1.0f, v) * 64.0f + smoothstep(vec3(-1.0f), vec3(0.5f, 1.0f, 2.0f), v) * 128.0f;
  return vec4(r + t, inv + e, c.x + c.y + c.z, dot(m + k, vec3(1.0f, 0.5f, 0.25f)));
}

inline vec4 geometry(const Uniforms& u) {
  using namespace glm;
  const vec3 v = get<vec3>(u, "v"), w = get<vec3>(u, "w");
  const float eta = get<float>(u, "eta");
  const vec3 n = normalize(w);
  const float l = length(v) + distance(v, w) * 2.0f + dot(v, w) * 4.0f;
  const vec3 c = cross(v, w);
  // Keeps n when dot(w, v) is negative and flips it otherwise; the second row, with a dot product
  // of 12, is the one that flips.
  const vec3 ff = faceforward(n, v, w);
  const vec3 r = reflect(v, n);
  // In the third row eta = 2 makes the term under the root negative (total internal reflection),
  // so the result is the zero vector.
  const vec3 t = refract(normalize(v), n, eta);
  const glm::bvec3 lt = lessThan(v, w), ge = greaterThanEqual(v, w);
  const glm::bvec3 eq = equal(lessThanEqual(v, w), not_(greaterThan(v, w))), ne = notEqual(v, w);
  // Each test has its own power of two, so the sum tells which one differs: the first row gives 1
  // + 2 + 4 + 8 + 16 = 31, the second 7.
  const float flags = (any(lt) ? 1.0f : 0.0f) + (all(eq) ? 2.0f : 0.0f) + (all(ne) ? 4.0f : 0.0f) +
                      (lt.y ? 8.0f : 0.0f) + (ge.z ? 16.0f : 0.0f);
  return vec4(l, dot(c, vec3(1, 2, 3)) + ff.x, dot(r, vec3(1.0f)) + t.y * 2.0f, flags + t.x + t.z);
}

inline vec4 swizzles(const Uniforms& u) {
  const vec4 q = v4(u, "q");
  const int n = i(u, "n");
  vec4 p(q.w, q.z, q.y, q.x);
  p.x = q.y;
  p.z = q.x;
  // Uses the p.x just written, not the initial q.w: for q = (1, 2, 3, 4) this is 2 + 3 = 5, and p
  // ends as (2, 3, 1, 5).
  p.w = p.x + q.z;
  vec3 t(q.z, q.z, q.x);
  const vec2 doubled = vec2(t.x, t.y) * 2.0f;
  t.z = doubled.x;
  t.y = doubled.y;
  const vec2 uu(p.y, p.z);
  const float d = q[n] + p[3 - n];
  vec4 s = q;
  // Written to a copy, so q[n] above is untouched. With n = 0, s is (7, 2, 3, 4) and the weighted
  // sum is 55.
  s[n] = 7.0f;
  return vec4(uu, t.z + d, s.x + s.y * 2.0f + s.z * 4.0f + s.w * 8.0f);
}

// The texel every lookup of RecordingHost answers in the uniform and texture cases.
inline const vec4 kTexel(0.5f, 0.25f, 0.125f, 1.0f);
inline const vec4 kProjected(0.75f, 0.5f, 0.25f, 1.0f), kCube(0.0625f, 1.0f, 2.0f, 0.5f);

inline vec4 uniforms(const Uniforms& u) {
  // Booleans travel as 32-bit integers, one per component. The first row sets the first four tests
  // (15), the second only the last one (16).
  const float bits = (get<int32_t>(u, "on") ? 1.0f : 0.0f) + (get<ivec2>(u, "b2").y ? 2.0f : 0.0f) +
                     (get<ivec3>(u, "b3").z ? 4.0f : 0.0f) + (get<ivec4>(u, "b4").x ? 8.0f : 0.0f) +
                     (get<ivec4>(u, "b4").w ? 16.0f : 0.0f);
  const int count = i(u, "count");
  const float ints = float(count + get<ivec2>(u, "i2").x * 2 + get<ivec3>(u, "i3").y * 3 +
                           get<ivec4>(u, "i4").z * 4 + get<ivec4>(u, "i4").w);
  const vec2 f2 = get<vec2>(u, "f2");
  // Read as 48 contiguous bytes. count is also the index into it, so a row must keep it within 0
  // to 2.
  const std::array<vec4, 3> weights = get<std::array<vec4, 3>>(u, "weights");
  // scale and baseColor keep their declared defaults: the table gives them no value.
  return vec4(0.1f, 0.2f, 0.3f, 1.0f) * 2.5f + vec4(bits, ints, glm::dot(v3(u, "f3"), vec3(1.0f)), f2.x - f2.y) +
         kTexel + weights[size_t(count)];
}

inline vec4 textures(const Uniforms&) {
  return kTexel + (kTexel + kTexel) * 2.0f + kTexel * 4.0f + kCube * 8.0f + (kProjected + kProjected) * 16.0f +
         kTexel * 32.0f;
}

inline vec4 noise(const Uniforms& u) {
  const vec4 q = v4(u, "q");
  // Passes a pointer to the first of q's four adjacent floats. There is no second noise formula
  // here: the expected values come straight from shaderNoise().
  auto n = [&](int count) { return shadervm::shaderNoise(&q.x, count); };
  return vec4(n(1), n(2), n(3), n(4)) + vec4(n(4), n(3), 0.0f, 0.0f) * 2.0f;
}

inline Uniforms row(std::initializer_list<Uniform> list) { return Uniforms(list); }

// The literal's type decides the stored bytes, so floats need the f suffix: 1.5 without it would
// store an eight-byte double, and get<float> would read only its first four bytes. Values used as
// an index must stay within the arrays, vectors or matrices of the case's function.
inline std::vector<Case> corpusCases() {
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

}  // namespace corpus
