// Tweaks: the shader parameters a GLSL texture map or material offers its
// user. A TweakEntry is one uniform (its kind, the shader global it feeds,
// its names and its value); a TweakGroup is the named list of one shader's
// tweaks, entry N living in slot N of the group's tweak parameter block
// (parameters 500 + 10 N + k, controls from 1000 + 50 N). Owned by the host
// object's MtlTweaks part; main thread only.
#pragma once
#include "glsl/shadervm/CompiledShader.h"

#include <cstdint>
#include <string>
#include <vector>

class IParamBlock2;
class Texmap;
namespace MI::MSDK {
struct IPort;
}

enum TweakKind : int32_t {
  kTweakUnsupported = -1,
  kTweakBool = 0, kTweakInt, kTweakFloat,
  kTweakBVec2, kTweakIVec2, kTweakVec2,
  kTweakBVec3, kTweakIVec3, kTweakVec3,
  kTweakBVec4, kTweakIVec4, kTweakVec4,
  kTweakColor, kTweakColorAlpha, kTweakTexture,
};

// The parameters of one slot of a tweak block, by their place k in the slot.
enum TweakSlotParam : int {
  kSlotBool = 0, kSlotBVec, kSlotIVec, kSlotFVec, kSlotColor, kSlotOldBitmap, kSlotTexmap,
};
constexpr int kTweakSlotsGLSL = 24, kTweakSlotsMetaSL = 12;
constexpr int tweakParamId(int slot, int k) { return 500 + 10 * slot + k; }
constexpr int tweakControlBase(int slot) { return 1000 + 50 * slot; }
// Flags of a shader global: bits 0 and 3 together make a tweak, bit 4 a colour.
constexpr uint32_t kGlobalTweakFlags = 0x9, kGlobalColorFlag = 0x10;

struct TweakEntry {
  int32_t kind = kTweakUnsupported;
  int32_t variableId = -1;
  std::string name, variableName, label;
  union {
    int32_t words[4];
    float floats[4];
    Texmap* texmap;
  } value{};

  // Fills the entry from global `index` of a compiled shader.
  void fromShaderGlobal(const shadervm::ShaderVariable& global, int index);
  // Fills the entry from an unconnected input of MetaSL node `node`: the
  // input's name, the variable <node>_<input>, and the kind and value of
  // its type and default (no default: the kind stays -1).
  void fromMetaSLInput(MI::MSDK::IPort* input, const char* node);
  // The name with blanks for underscores and 94 full stops, built once.
  const std::string& labelText();
  // The rollout row (0 bool, 1 bool vector, 2 int, 3 float, 4 colour,
  // 5 texture map) and the element count; -1 and 0 for any other kind.
  int rowKind() const;
  int componentCount() const;
};

struct TweakGroup {
  std::string name;
  std::vector<TweakEntry> entries;

  // Values between the entries and their slots of `block` at time 0; a
  // null block, entries beyond the block's slots and unsupported entries
  // are left alone.
  void readFromBlock(IParamBlock2* block);
  void writeToBlock(IParamBlock2* block) const;
};

// Which entries of a shader's globals are tweaks, for a group named "Shader
// parameters"; the pairs (0, entry index) of its texture tweaks. Unsupported
// uniforms are named in the debugger output and left out.
void collectTweaksOf(const shadervm::CompiledShader& shader, TweakGroup& group, std::vector<int>& textureEntries);
