// The binding of a compiled shader's samplers to the material's textures and
// of the `uniforms` pairs to value buffers, on records the front end
// compiles in this process (and one record changed by hand), read back
// through the engine's variable map as the variable hook reads it.
#include "shading/materials/mtlglsl/tests/CompiledFixture.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskTexture.h"
#include "shading/materials/mtlglsl/GLSLVariableBinding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace TUtils;
using mtlglsl::GLSLVariableBinding;
using V = TeskParamValue;

namespace {

using mtlglsl_test::Compiled;

// Stands for a texture by its address alone; the tests compare pointers and never evaluate it.
struct NamedTexture : TextureInterface {
  PluginBase* getPlugin() override { return nullptr; }
};

// The caller owns the parameter and must keep it alive during bindUniforms, which gets only a raw
// pointer.
std::unique_ptr<TeskPluginParameter> uniformList(std::vector<V> items) {
  return std::make_unique<TeskPluginParameter>("uniforms", V::ofList(std::move(items)));
}
V floats(std::initializer_list<double> values) {
  std::vector<V> items;
  for (double v : values) items.push_back(V::ofFloat(v));
  return V::ofList(std::move(items));
}

// The bytes the engine's map holds for a global, as the variable hook copies them.
template <class T>
std::vector<T> mapped(const IntHashMap& map, int global, size_t n) {
  // An absent entry gives an empty vector, while an entry holding a null texture gives one null
  // element, so the two stay distinguishable. The caller must not ask for more than the entry's
  // buffer holds, as the copy has no bound of its own.
  std::vector<T> out(n);
  const IntHashMap::Node* node = map.find(global);
  if (!node) return {};
  std::memcpy(out.data(), node->value, n * sizeof(T));
  return out;
}

// main reads every uniform declared here, since a GLSL compiler may drop unused ones from its
// record. Between them they cover scalars, vectors, a matrix, an array, a struct and an array of
// structs.
const char* const kUniformShader = R"(
struct Light { float power; vec3 tint; };
uniform vec3 colour;
uniform vec4 rim;
uniform float gain;
uniform int steps;
uniform bool flip;
uniform ivec2 cell;
uniform mat2 turn;
uniform float weights[3];
uniform Light light;
uniform Light lights[2];
void main() {
  vec3 c = colour * gain + rim.rgb + vec3(float(steps), float(cell.x), turn[1][0]) + weights[2] * light.tint
         + lights[1].power * lights[0].tint;
  gl_FragColor = vec4(flip ? c.bgr : c, 1.0);
}
)";

}  // namespace

// The two lists are aligned at their ends: with S samplers and T textures, sampler k takes texture
// k + T - S. For three samplers and two textures, second (k = 1) takes entry 0, while first (k =
// 0) would need entry -1 and stays unbound.
TEST(GLSLVariableBinding, SamplersTakeTheTexturesFromTheEnd) {
  Compiled s(R"(
uniform sampler2D first;
uniform sampler2D second;
uniform sampler2D third;
void main() { gl_FragColor = texture2D(first, vec2(0.0)) + texture2D(second, vec2(0.0)) + texture2D(third, vec2(0.0)); }
)");
  ASSERT_TRUE(s.ok);
  NamedTexture tex[3];
  struct Case {
    const char* what;
    std::vector<TextureInterface*> textures;
    TextureInterface* expected[3];  // first, second, third
    bool bound[3];
  };
  const Case cases[] = {
      {"one texture per sampler", {&tex[0], &tex[1], &tex[2]}, {&tex[0], &tex[1], &tex[2]}, {true, true, true}},
      {"two samplers' worth: the last two", {&tex[1], &tex[2]}, {nullptr, &tex[1], &tex[2]}, {false, true, true}},
      {"one texture: the last sampler only", {&tex[2]}, {nullptr, nullptr, &tex[2]}, {false, false, true}},
      {"an empty entry reads as null", {&tex[0], nullptr, &tex[2]}, {&tex[0], nullptr, &tex[2]}, {true, true, true}},
      // The walk ends after the shader's last global, here no sampler.
      {"no textures: no entries", {}, {nullptr, nullptr, nullptr}, {false, false, false}},
  };
  const int ids[3] = {s.id("first"), s.id("second"), s.id("third")};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IntHashMap map;
    GLSLVariableBinding binding;
    binding.bindSamplers(s.shader, c.textures, map);
    for (int k = 0; k < 3; ++k) {
      ASSERT_GE(ids[k], 0);
      // This check separates a sampler bound to a null texture from one with no entry; the pointer
      // comparison below sees null in both cases.
      EXPECT_EQ(binding.hasSampler(ids[k]), c.bound[k]) << k;
      const std::vector<TextureInterface*> handle = mapped<TextureInterface*>(map, ids[k], 1);
      EXPECT_EQ(handle.empty() ? nullptr : handle[0], c.expected[k]) << k;
    }
    binding.clear(map);
    // Clearing must take out every entry the binding put in, the null one included.
    EXPECT_EQ(map.getCount(), 0u);
  }
}

// Two samplers over three textures: the second and third; the first texture
// is unused.
TEST(GLSLVariableBinding, TwoSamplersOverThreeTexturesTakeTheLastTwo) {
  // The samplers differ in type on purpose: matching goes by position, not by kind. With S = 2 and
  // T = 3, near takes texture 0 + 3 - 2 = 1 and far takes texture 2.
  Compiled s(R"(
uniform sampler2D near;
uniform samplerCube far;
void main() { gl_FragColor = texture2D(near, vec2(0.0)) + textureCube(far, vec3(1.0)); }
)");
  ASSERT_TRUE(s.ok);
  NamedTexture tex[3];
  IntHashMap map;
  GLSLVariableBinding binding;
  binding.bindSamplers(s.shader, {&tex[0], &tex[1], &tex[2]}, map);
  EXPECT_EQ(mapped<TextureInterface*>(map, s.id("near"), 1), std::vector<TextureInterface*>{&tex[1]});
  EXPECT_EQ(mapped<TextureInterface*>(map, s.id("far"), 1), std::vector<TextureInterface*>{&tex[2]});
  binding.clear(map);
}

// All cases share one compiled record, but each gets a fresh map and binding, so no entry can leak
// from one case into the next.
TEST(GLSLVariableBinding, UniformPairsFillBuffersOfTheirShape) {
  Compiled s(kUniformShader);
  ASSERT_TRUE(s.ok);
  const float nan = std::nanf("");
  // A case fills at most one of the two expected lists, and the checks below choose the element
  // type by which one it is. Both empty means the uniform must have no entry at all.
  struct Case {
    const char* what;
    std::vector<V> pairs;
    const char* uniform;
    std::vector<float> floatsExpected;  // empty: no entry
    std::vector<int32_t> intsExpected;
  };
  // Nested values are flattened in member order: lights holds two elements of one float and one
  // vec3, so its buffer is 2 * (1 + 3) = 8 floats. A value must match the uniform's shape exactly,
  // as nothing is padded, cut or spread.
  const Case cases[] = {
      {"vec3 from three floats", {V::ofText("colour"), floats({1, 0.5, 0.25})}, "colour", {1, 0.5f, 0.25f}, {}},
      {"vec3 from a vector", {V::ofText("colour"), V::ofVector(Vector(3, 2, 1))}, "colour", {3, 2, 1}, {}},
      {"vec3 from four floats is skipped", {V::ofText("colour"), floats({1, 2, 3, 4})}, "colour", {}, {}},
      {"vec3 from one float is skipped", {V::ofText("colour"), V::ofFloat(1)}, "colour", {}, {}},
      {"vec4 from three floats is skipped", {V::ofText("rim"), floats({1, 2, 3})}, "rim", {}, {}},
      {"a later pair wins",
       {V::ofText("colour"), floats({1, 1, 1}), V::ofText("gain"), V::ofFloat(2), V::ofText("colour"),
        floats({0, 0.5, 1})},
       "colour",
       {0, 0.5f, 1},
       {}},
      {"NaN stays NaN", {V::ofText("gain"), V::ofFloat(nan)}, "gain", {nan}, {}},
      {"an int", {V::ofText("steps"), V::ofInt(7)}, "steps", {}, {7}},
      {"a bool", {V::ofText("flip"), V::ofBool(true)}, "flip", {}, {1}},
      {"an ivec2", {V::ofText("cell"), V::ofList({V::ofInt(-3), V::ofInt(4)})}, "cell", {}, {-3, 4}},
      {"a mat2", {V::ofText("turn"), floats({1, 2, 3, 4})}, "turn", {1, 2, 3, 4}, {}},
      {"a float array", {V::ofText("weights"), floats({0.5, 1.5, 2.5})}, "weights", {0.5f, 1.5f, 2.5f}, {}},
      {"an array of the wrong length is skipped", {V::ofText("weights"), floats({0.5, 1.5})}, "weights", {}, {}},
      {"a struct", {V::ofText("light"), V::ofList({V::ofFloat(2), floats({0.1, 0.2, 0.3})})}, "light",
       {2, 0.1f, 0.2f, 0.3f}, {}},
      {"a struct with a member missing is skipped", {V::ofText("light"), V::ofList({V::ofFloat(2)})}, "light", {}, {}},
      {"an array of structs",
       {V::ofText("lights"), V::ofList({V::ofList({V::ofFloat(1), floats({1, 2, 3})}),
                                        V::ofList({V::ofFloat(4), floats({5, 6, 7})})})},
       "lights",
       {1, 1, 2, 3, 4, 5, 6, 7},
       {}},
      {"a pair after a non-string is never read",
       {V::ofInt(3), floats({1, 1, 1}), V::ofText("colour"), floats({1, 1, 1})},
       "colour",
       {},
       {}},
      {"a name that is no uniform is skipped", {V::ofText("nothing"), V::ofFloat(1)}, "colour", {}, {}},
      {"an odd last entry is ignored", {V::ofText("gain"), V::ofFloat(3), V::ofText("colour")}, "gain", {3}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IntHashMap map;
    GLSLVariableBinding binding;
    const std::unique_ptr<TeskPluginParameter> given = uniformList(c.pairs);
    // The empty string means success, and skipped pairs return it too: a wrong shape or an unknown
    // name is no error, it just leaves no entry.
    ASSERT_EQ(binding.bindUniforms(s.shader, s.structCount, given.get(), map), "");
    const int id = s.id(c.uniform);
    ASSERT_GE(id, 0);
    const size_t n = c.floatsExpected.size() + c.intsExpected.size();
    const IntHashMap::Node* node = map.find(id);
    // Checks both directions, so an entry for a pair that should have been skipped fails as surely
    // as a missing one.
    ASSERT_EQ(node != nullptr, n > 0);
    if (!node) continue;
    // The map must point at the binding's own buffer, not at a copy, so its entries are good only
    // as long as the binding keeps that buffer.
    ASSERT_EQ(node->value, binding.uniformOf(id));
    EXPECT_EQ(s.shader.globals[id].size, n * 4);  // every buffer is the global's size
    if (!c.floatsExpected.empty()) {
      const std::vector<float> got = mapped<float>(map, id, n);
      // NaN never equals itself, so it needs isnan; every other value must match exactly, without
      // tolerance.
      for (size_t k = 0; k < n; ++k)
        if (std::isnan(c.floatsExpected[k]))
          EXPECT_TRUE(std::isnan(got[k])) << k;
        else
          EXPECT_EQ(got[k], c.floatsExpected[k]) << k;
    } else {
      // Integers and bools both occupy 32-bit slots, so the true given for flip reads back as 1.
      EXPECT_EQ(mapped<int32_t>(map, id, n), c.intsExpected);
    }
    // The binding is declared after the map and so destroyed first; clearing here takes the
    // entries out while both still exist.
    binding.clear(map);
  }
}

// A record whose struct members need more than the global holds (a producer
// fault the machine would read past): refused, naming the uniform.
TEST(GLSLVariableBinding, StructWhoseMembersExceedTheGlobalIsRefused) {
  Compiled s(kUniformShader);
  ASSERT_TRUE(s.ok);
  const int id = s.id("light");
  ASSERT_GE(id, 0);
  // For a struct uniform, type is an index into structTypes, so it is checked against both ends of
  // the table before use.
  const int16_t type = s.shader.globals[id].type;
  ASSERT_GE(type, 0);
  ASSERT_LT(uint32_t(type), s.structCount);
  // A copy of the struct table with the vec3 member grown by one float.
  std::vector<const shadervm::ShaderStructType*> table(s.shader.structTypes, s.shader.structTypes + s.structCount);
  // This copy is shallow: its members still point into the compiled record. They are copied
  // separately before one is changed, which keeps the record in s intact.
  shadervm::ShaderStructType grown = *table[size_t(type)];
  std::vector<shadervm::ShaderVariable> members(grown.members, grown.members + grown.memberCount);
  // The vec3 tint grows from 12 to 16 bytes, so the members need 4 + 16 = 20 bytes while the
  // global still holds 16.
  members.back().size += 4;
  grown.members = members.data();
  table[size_t(type)] = &grown;
  // Only the struct table is replaced; the globals stay shared with s.shader, so light keeps its
  // old size and the two disagree.
  shadervm::CompiledShader changed = s.shader;
  changed.structTypes = table.data();

  IntHashMap map;
  GLSLVariableBinding binding;
  // The value for light has the right shape, so only the altered record can cause the refusal. The
  // valid gain pair ahead of it makes the failure come partway through the list.
  const std::unique_ptr<TeskPluginParameter> given =
      uniformList({V::ofText("gain"), V::ofFloat(1), V::ofText("light"), V::ofList({V::ofFloat(2), floats({1, 2, 3})})});
  const std::string why = binding.bindUniforms(changed, s.structCount, given.get(), map);
  // The message must name the uniform and the size its members need, so that the faulty record can
  // be traced from the text.
  EXPECT_NE(why.find("uniform \"light\""), std::string::npos) << why;
  EXPECT_NE(why.find("20 bytes"), std::string::npos) << why;
  EXPECT_EQ(map.find(id), nullptr);
  // Needed after a failure as well, since pairs ahead of the refused one may already have entries
  // in the map.
  binding.clear(map);
}
