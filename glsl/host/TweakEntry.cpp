/*
 * Turns shader parameters into tweak entries and moves their values to and from a parameter block.
 * collectTweaksOf builds a group from a compiled shader's globals, while fromMetaSLInput fills one
 * entry from a MetaSL port. From then on an entry's kind decides everything through one layout
 * table: how many elements it has, which rollout row shows it and which parameter of its slot
 * stores it. Position ties entry and block together, since entry N uses slot N, so reordering a
 * group's entries changes the parameters they read and write.
 */
#include "glsl/host/TweakEntry.h"

#include "framework/base/MemoryDiagnostics.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/metasl/MillInterfaces.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

using namespace shadervm;

struct KindOfType {
  int16_t type;
  TweakKind kind;
};
// Types not listed here leave an entry unsupported, unless the colour flag or the sampler range
// has claimed it first.
constexpr KindOfType kKindOfType[] = {
    {kTypeBool, kTweakBool},   {kTypeInt, kTweakInt},     {kTypeFloat, kTweakFloat}, {kTypeBVec2, kTweakBVec2},
    {kTypeIVec2, kTweakIVec2}, {kTypeVec2, kTweakVec2},   {kTypeBVec3, kTweakBVec3}, {kTypeIVec3, kTweakIVec3},
    {kTypeVec3, kTweakVec3},   {kTypeBVec4, kTweakBVec4}, {kTypeIVec4, kTweakIVec4}, {kTypeVec4, kTweakVec4},
};
// The sampler handle types a texture tweak binds.
constexpr int16_t kFirstSamplerType = -85, kLastSamplerType = -82;

// Per kind: elements, rollout row and the slot parameter holding the value.
struct KindLayout {
  int elements, row, slotParam;
};
// Indexed by TweakKind, so the rows must keep the enum's order: kTweakIVec3 is 7 and finds {3, 2,
// kSlotIVec}. A single int or float uses element 0 of the vector parameter.
constexpr KindLayout kLayouts[] = {
    {1, 0, kSlotBool}, {1, 2, kSlotIVec}, {1, 3, kSlotFVec}, {2, 1, kSlotBVec}, {2, 2, kSlotIVec},
    {2, 3, kSlotFVec}, {3, 1, kSlotBVec}, {3, 2, kSlotIVec}, {3, 3, kSlotFVec}, {4, 1, kSlotBVec},
    {4, 2, kSlotIVec}, {4, 3, kSlotFVec}, {3, 4, kSlotColor}, {4, 4, kSlotColor}, {1, 5, kSlotTexmap},
};
const KindLayout* layoutOf(int kind) {
  return kind >= 0 && kind < int(std::size(kLayouts)) ? &kLayouts[kind] : nullptr;
}

// Copies the first words of a global's initial value (zeros without one).
void copyInitialWords(const ShaderVariable& g, int32_t words[4], int count) {
  if (!g.initialValue) return;
  // An initial value shorter than the kind needs fills only the leading words; the others keep
  // their zeros.
  const size_t n = std::min<size_t>(size_t(count) * 4, g.size);
  std::memcpy(words, g.initialValue, n);
}

// A slot has seven parameters, kSlotBool to kSlotTexmap, so a block of 168 parameters has 24
// slots.
int slotsOf(IParamBlock2* block) { return block->NumParams() / 7; }

}  // namespace

void TweakEntry::fromShaderGlobal(const ShaderVariable& global, int index) {
  name = variableName = global.name ? global.name : "";
  variableId = index;
  // The colour flag is tested before the type, so a flagged global becomes a colour with alpha
  // whatever its type.
  if (global.flags & kGlobalColorFlag) {
    kind = kTweakColorAlpha;
    copyInitialWords(global, value.words, 4);
    return;
  }
  // Arrays and non-negative types have no tweak kind; the entry keeps kTweakUnsupported and
  // collectTweaksOf drops it.
  if (global.type >= 0 || global.arrayLength != 0) return;
  if (global.type >= kFirstSamplerType && global.type <= kLastSamplerType) {
    kind = kTweakTexture;
    value.texmap = nullptr;
    return;
  }
  for (const KindOfType& k : kKindOfType)
    if (k.type == global.type) {
      kind = k.kind;
      copyInitialWords(global, value.words, kLayouts[kind].elements);
      return;
    }
}

void TweakEntry::fromMetaSLInput(MI::MSDK::IPort* input, const char* node) {
  using namespace MI::MSDK;
  name = input->name();
  // Input amount of node mix feeds the variable mix_amount.
  variableName = std::string(node) + "_" + name;
  IValue* v = input->defaultValue();
  // Leaves before the type is fetched, so nothing is held that would need releasing.
  if (!v) return;
  IType* t = input->type();
  if (t->isBool()) {
    bool b = false;
    kind = kTweakBool;
    v->getBool(b);
    value.words[0] = b;
  } else if (t->isInt()) {
    kind = kTweakInt;
    v->getInt(value.words[0]);
  } else if (t->isFloat()) {
    kind = kTweakFloat;
    v->getFloat(value.floats[0]);
  } else if (t->isColorAlpha() || t->isColor()) {
    kind = t->isColorAlpha() ? kTweakColorAlpha : kTweakColor;
    v->getColor(value.floats);
  } else if (t->isVector()) {
    const int n = t->componentCount();
    IType* e = t->elementType();
    int code = 0;
    const bool known = e && e->typeCode(code) && n >= 2 && n <= 4;
    if (e) e->release();
    // Rows bool, int, float; columns 2 to 4 components.
    const int row = !known ? -1 : code == kMillBool ? 0 : code == kMillInt ? 1 : code >= kMillFloat && code <= kMillDouble ? 2 : -1;
    // The vector kinds run in threes from kTweakBVec2, by size and then by row. Three floats have
    // n 3 and row 2, so 3 + 3 * 1 + 2 gives 8, kTweakVec3.
    kind = row < 0 ? kTweakUnsupported : kTweakBVec2 + 3 * (n - 2) + row;
    bool b[4] = {};
    // Booleans are read into an array of bool first, because the entry stores a full word for each
    // element.
    if (row == 0 && v->getBools(b, n))
      for (int i = 0; i < n; i++) value.words[i] = b[i];
    else if (row == 1) v->getInts(value.words, n);
    else if (row == 2) v->getFloats(value.floats, n);
  } else if (t->isShaderLike()) {
    int code = 0;
    if (!t->typeCode(code)) {
      TUtils::debugPrintf("-- TWEAK_UNKNOWN\n");
      kind = kTweakUnsupported;
    } else {
      TUtils::debugPrintf("-- %d\n", code);
      // Among shader-like inputs, only codes from the 1D to the cube texture can be bound to a
      // texture map.
      kind = code >= kMillTexture1D && code <= kMillTextureCube ? kTweakTexture : kTweakUnsupported;
      value.texmap = nullptr;
    }
  }
  // The type and the default value were both obtained here and are both released here, so a branch
  // above must not return early.
  t->release();
  v->release();
}

const std::string& TweakEntry::labelText() {
  // The label is kept once built, so a later change of name does not show in it. Even an empty
  // name yields a non-empty label, because the full stops are added.
  if (label.empty()) {
    label = name;
    for (char& c : label)
      if (c == '_') c = ' ';
    label.append(94, '.');
  }
  return label;
}

int TweakEntry::rowKind() const { return layoutOf(kind) ? layoutOf(kind)->row : -1; }
int TweakEntry::componentCount() const { return layoutOf(kind) ? layoutOf(kind)->elements : 0; }

void TweakGroup::readFromBlock(IParamBlock2* block) {
  if (!block) return;
  const int slots = slotsOf(block);
  // Stops at the shorter of the two lists; entries past the last slot keep the values they have.
  for (int n = 0; n < int(entries.size()) && n < slots; n++) {
    TweakEntry& e = entries[size_t(n)];
    const KindLayout* l = layoutOf(e.kind);
    if (!l) continue;
    // A float vector in slot 3 has id 500 + 30 + 3, which is 533.
    const ParamID id = ParamID(tweakParamId(n, l->slotParam));
    switch (l->slotParam) {
      case kSlotBool:
      case kSlotBVec:
      case kSlotIVec:
        for (int i = 0; i < l->elements; i++) e.value.words[i] = block->GetInt(id, 0, i);
        break;
      case kSlotFVec:
        for (int i = 0; i < l->elements; i++) e.value.floats[i] = block->GetFloat(id, 0, i);
        break;
      case kSlotColor: {
        const Color c = block->GetColor(id);
        e.value.floats[0] = c.r, e.value.floats[1] = c.g, e.value.floats[2] = c.b;
        // The block's colour has no alpha, so it is set to opaque on every read.
        if (e.kind == kTweakColorAlpha) e.value.floats[3] = 1.0f;
        break;
      }
      case kSlotTexmap: e.value.texmap = block->GetTexmap(id); break;
    }
  }
}

void TweakGroup::writeToBlock(IParamBlock2* block) const {
  if (!block) return;
  const int slots = slotsOf(block);
  for (int n = 0; n < int(entries.size()) && n < slots; n++) {
    const TweakEntry& e = entries[size_t(n)];
    const KindLayout* l = layoutOf(e.kind);
    if (!l) continue;
    const ParamID id = ParamID(tweakParamId(n, l->slotParam));
    switch (l->slotParam) {
      case kSlotBool:
      case kSlotBVec:
      case kSlotIVec:
        for (int i = 0; i < l->elements; i++) block->SetValue(id, 0, int(e.value.words[i]), i);
        break;
      case kSlotFVec:
        for (int i = 0; i < l->elements; i++) block->SetValue(id, 0, e.value.floats[i], i);
        break;
      // Only three components are stored; an alpha other than 1 does not survive a write followed
      // by a read.
      case kSlotColor: block->SetValue(id, 0, Color(e.value.floats[0], e.value.floats[1], e.value.floats[2])); break;
      case kSlotTexmap: block->SetValue(id, 0, e.value.texmap); break;
    }
  }
}

void collectTweaksOf(const CompiledShader& shader, TweakGroup& group, std::vector<int>& textureEntries) {
  group.name = "Shader parameters";
  for (int i = 0; i < int(shader.globalCount); i++) {
    const ShaderVariable& g = shader.globals[i];
    // Both flag bits must be set; a global with just one of them is no tweak.
    if ((g.flags & kGlobalTweakFlags) != kGlobalTweakFlags) continue;
    TUtils::debugPrintf("GLSL parameter: %s\n", g.name ? g.name : "");
    TweakEntry e;
    // The entry remembers the global's index i, which runs ahead of its place in the group as soon
    // as one global is skipped.
    e.fromShaderGlobal(g, i);
    if (e.kind == kTweakUnsupported) {
      TUtils::debugPrintf("Unsupported tweak %s; skipping it\n", e.name.c_str());
      continue;
    }
    // Must come before the push_back, while the group's size is still the index this entry will
    // get.
    if (e.kind == kTweakTexture) textureEntries.push_back(int(group.entries.size()));
    group.entries.push_back(std::move(e));
  }
}
