/*
 * Connects a compiled shader's globals to the material's textures and uniform values. Each table
 * is indexed by global, and the engine's map receives the addresses of sampler entries and uniform
 * buffers, so these must stay put until clear() removes them. For a uniform, the declaration is
 * first checked against its own size by misfit, then Filler walks the nested value list and writes
 * into a new buffer, which is registered only when the whole value fitted.
 */
#include "shading/materials/mtlglsl/GLSLVariableBinding.h"

#include "glsl/shadervm/ShaderVM.h"
#include "platform/core/TeskPluginParameter.h"

#include <cstring>

namespace TUtils::mtlglsl {

namespace {

using shadervm::CompiledShader;
using shadervm::ShaderStructType;
using shadervm::ShaderVariable;

// The samplers the `textures` list feeds: 1D, 2D and cube.
bool isTextureSampler(int16_t type) { return type == -85 || type == -84 || type == -82; }

// Struct types name earlier ones in every record the front end makes; a
// record built otherwise may nest further, never this far.
constexpr int kMaxNesting = 16;

bool elementIs(const TeskPluginParameter& p, int i, const char* kind) {
  const char* k = p.getType(i);
  return k && std::strcmp(k, kind) == 0;
}

// Negative types are basic ones; the others index the struct table, whose length comes separately
// through structCount. Null means no such struct, and callers must test for it.
const ShaderStructType* structOf(const CompiledShader& s, uint32_t structCount, int16_t type) {
  if (type < 0 || uint32_t(type) >= structCount || !s.structTypes) return nullptr;
  return s.structTypes[type];
}

// Why the declaration does not fit its own size, or "".
std::string misfit(const ShaderVariable& g, const CompiledShader& s, uint32_t structCount, int nesting) {
  // Levels 0 to 16 are examined. The limit also ends the recursion for a struct that contains
  // itself.
  if (nesting > kMaxNesting) return "its structs nest too deep";
  uint64_t element = g.size;
  // The size covers the whole array: 48 bytes with array length 4 give elements of 12 bytes, while
  // 50 bytes are refused. An array length of 0 marks a plain variable.
  if (g.arrayLength > 0) {
    if (g.size % g.arrayLength) return "its size is no multiple of its array length";
    element = g.size / g.arrayLength;
  }
  if (g.type < 0) {
    const uint32_t need = shadervm::basicTypeSize(g.type);
    if (need > element)
      return "its type takes " + std::to_string(need) + " bytes, more than the " + std::to_string(element) + " it has";
    return "";
  }
  const ShaderStructType* st = structOf(s, structCount, g.type);
  if (!st) return "";  // the fill refuses the value
  if (st->memberCount && !st->members) return "its struct has no member table";
  uint64_t sum = 0;
  for (int k = 0; k < st->memberCount; ++k) {
    sum += st->members[k].size;
    const std::string inner = misfit(st->members[k], s, structCount, nesting + 1);
    if (!inner.empty()) return inner;
  }
  if (sum > element)
    return "its members take " + std::to_string(sum) + " bytes, more than the " + std::to_string(element) + " it has";
  return "";
}

// One filling of a destination from the value list of `uniforms`, at the
// level the parameter has entered.
struct Filler {
  // This is a single shared cursor: openList moves it into an entry and closeList moves it back,
  // so every index passed below counts within the list currently open.
  TeskPluginParameter& p;
  const CompiledShader& s;
  uint32_t structCount;

  // Enters list element e for the length of `body`; false when e is no
  // list or holds another number of entries.
  template <class Body>
  bool inList(int e, int entries, Body body) {
    if (!elementIs(p, e, "list") || !p.openList(e)) return false;
    // The count must match exactly, and closeList runs whether or not the body succeeded.
    // Otherwise a failed value would leave the cursor inside its list and the next name and value
    // pair would be read at the wrong level.
    const bool ok = p.getCount() == entries && body();
    p.closeList();
    return ok;
  }

  template <class T, class Read>
  bool components(int e, int n, uint8_t* d, size_t room, Read read) {
    // The room is tested before anything is written; nine floats for a mat3, for example, need 36
    // bytes.
    if (sizeof(T) * n > room) return false;
    return inList(e, n, [&] {
      for (int j = 0; j < n; ++j) {
        const T v = read(j);
        std::memcpy(d + sizeof(T) * j, &v, sizeof v);
      }
      return true;
    });
  }

  // Scalars are read straight from entry e, while vectors and matrices need a sub-list with
  // exactly as many entries as components, such as 4 for a vec4 or a mat2. Booleans are stored as
  // 32-bit 0 or 1. A type without a case is refused, which makes the whole value be skipped.
  bool basic(int e, int16_t type, uint8_t* d, size_t room) {
    const auto f = [&](int j) { return p.getFloat(j); };
    const auto i = [&](int j) { return int32_t(p.getInt(j)); };
    const auto b = [&](int j) { return int32_t(p.getBool(j) ? 1 : 0); };
    if (shadervm::basicTypeSize(type) > room) return false;
    switch (type) {
      case shadervm::kTypeBool: return store(d, int32_t(p.getBool(e) ? 1 : 0));
      case shadervm::kTypeInt: return store(d, int32_t(p.getInt(e)));
      case shadervm::kTypeFloat: return store(d, p.getFloat(e));
      case shadervm::kTypeVec3:
        // A scene's list of number triples arrives as vectors.
        if (elementIs(p, e, "vector") || elementIs(p, e, "color")) {
          const Vector v = p.getVector(e);
          const float c[3] = {v.x, v.y, v.z};
          std::memcpy(d, c, sizeof c);
          return true;
        }
        return components<float>(e, 3, d, room, f);
      case shadervm::kTypeVec2: return components<float>(e, 2, d, room, f);
      case shadervm::kTypeVec4: return components<float>(e, 4, d, room, f);
      case shadervm::kTypeIVec2: return components<int32_t>(e, 2, d, room, i);
      case shadervm::kTypeIVec3: return components<int32_t>(e, 3, d, room, i);
      case shadervm::kTypeIVec4: return components<int32_t>(e, 4, d, room, i);
      case shadervm::kTypeBVec2: return components<int32_t>(e, 2, d, room, b);
      case shadervm::kTypeBVec3: return components<int32_t>(e, 3, d, room, b);
      case shadervm::kTypeBVec4: return components<int32_t>(e, 4, d, room, b);
      case shadervm::kTypeMat2: return components<float>(e, 4, d, room, f);
      case shadervm::kTypeMat3: return components<float>(e, 9, d, room, f);
      case shadervm::kTypeMat4: return components<float>(e, 16, d, room, f);
      default: return false;
    }
  }
  template <class T>
  static bool store(uint8_t* d, T v) {
    std::memcpy(d, &v, sizeof v);
    return true;
  }

  // A struct value: list element e with one entry per member, each member
  // packed after the one before.
  bool structure(int e, int16_t type, uint8_t* d, size_t room, int nesting) {
    const ShaderStructType* st = structOf(s, structCount, type);
    if (!st || nesting > kMaxNesting) return false;
    return inList(e, st->memberCount, [&] {
      size_t at = 0;
      for (int k = 0; k < st->memberCount; ++k) {
        const ShaderVariable& m = st->members[k];
        // Since each size is checked against what is left, `at` never passes `room` and the
        // subtraction cannot wrap. Members of 12 and 4 bytes land at offsets 0 and 12.
        if (m.size > room - at || !variable(k, m, d + at, m.size, nesting + 1)) return false;
        at += m.size;
      }
      return true;
    });
  }

  // Recurses through structure() for struct members. An array needs a list even when its length is
  // 1, and only structs raise the nesting level.
  bool variable(int e, const ShaderVariable& g, uint8_t* d, size_t room, int nesting) {
    if (g.size > room) return false;
    if (g.arrayLength == 0) return g.type < 0 ? basic(e, g.type, d, g.size) : structure(e, g.type, d, g.size, nesting);
    // The division leaves no remainder because bindUniforms runs misfit on the declaration,
    // members included, before any filling starts.
    const size_t element = g.size / g.arrayLength;
    return inList(e, int(g.arrayLength), [&] {
      for (uint32_t j = 0; j < g.arrayLength; ++j) {
        uint8_t* at = d + element * j;
        if (!(g.type < 0 ? basic(int(j), g.type, at, element) : structure(int(j), g.type, at, element, nesting)))
          return false;
      }
      return true;
    });
  }
};

}  // namespace

// Both bind methods call this, and the second call finds the same count and keeps what the first
// one bound. A different count rebuilds the tables and invalidates addresses already in the map,
// so clear() has to run before another shader is bound.
void GLSLVariableBinding::size(const CompiledShader& shader) {
  const size_t n = shader.globals ? shader.globalCount : 0;
  if (samplers.size() == n) return;
  samplers.assign(n, nullptr);
  samplerBound.assign(n, 0);
  uniforms.clear();
  uniforms.resize(n);
}

void GLSLVariableBinding::bindSamplers(const CompiledShader& shader, const std::vector<TextureInterface*>& textures,
                                       IntHashMap& map) {
  size(shader);
  // With samplers A, B, C in global order and two textures, C takes textures[1], B takes
  // textures[0] and the loop ends with A unbound. A null texture still uses up its turn.
  int t = int(textures.size()) - 1;
  for (int g = int(samplers.size()) - 1; g >= 0; --g) {
    if (isTextureSampler(shader.globals[g].type)) {
      samplers[g] = t >= 0 ? textures[size_t(t--)] : nullptr;
      samplerBound[g] = 1;
      map.insertOrAssign(g, &samplers[g]);  // the hook copies the pointer from here
    }
    if (t == -1) break;
  }
}

std::string GLSLVariableBinding::bindUniforms(const CompiledShader& shader, uint32_t structCount,
                                              TeskPluginParameter* given, IntHashMap& map) {
  size(shader);
  if (!given) return "";
  const int n = given->getCount();
  // Stepping by two with i + 1 < n ignores a trailing name without a value: five entries give the
  // pairs at 0 and 2. A name entry that is no string ends the reading altogether.
  for (int i = 0; i + 1 < n; i += 2) {
    if (!elementIs(*given, i, "string")) break;
    const char* name = given->getString(i);
    const int id = name ? vmCompiledShaderGetVarId(&shader, name, shadervm::kVarUniform) : -1;
    if (id < 0 || size_t(id) >= samplers.size()) continue;
    const ShaderVariable& g = shader.globals[id];
    const std::string why = misfit(g, shader, structCount, 0);
    if (!why.empty()) return "uniform \"" + std::string(name) + "\": " + why;
    if (g.size == 0) continue;
    // The buffer starts zeroed, so bytes of a struct beyond its members read as 0. Filling a
    // separate buffer first means that a later pair with a bad value leaves an earlier good one in
    // place.
    std::unique_ptr<uint8_t[]> value(new uint8_t[g.size]());
    Filler fill{*given, shader, structCount};
    if (!fill.variable(i + 1, g, value.get(), g.size, 0)) continue;
    // Moving the pointer frees any earlier buffer for this global, so the map entry must be
    // replaced straight afterwards. The bytes themselves do not move.
    uniforms[size_t(id)] = std::move(value);
    map.insertOrAssign(id, uniforms[size_t(id)].get());
  }
  return "";
}

// Entries leave the map before the vectors are emptied, because the map holds addresses into them.
void GLSLVariableBinding::clear(IntHashMap& map) {
  for (size_t g = 0; g < samplers.size(); ++g)
    if (samplerBound[g] || uniforms[g]) map.erase(int(g));
  samplers.clear();
  samplerBound.clear();
  uniforms.clear();
}

bool GLSLVariableBinding::hasSampler(int global) const {
  return global >= 0 && size_t(global) < samplerBound.size() && samplerBound[size_t(global)];
}

// Null can mean no entry or an entry without a texture; hasSampler tells the two apart.
TextureInterface* GLSLVariableBinding::samplerOf(int global) const {
  return hasSampler(global) ? samplers[size_t(global)] : nullptr;
}

const uint8_t* GLSLVariableBinding::uniformOf(int global) const {
  return global >= 0 && size_t(global) < uniforms.size() ? uniforms[size_t(global)].get() : nullptr;
}

}  // namespace TUtils::mtlglsl
