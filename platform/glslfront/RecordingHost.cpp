/*
 * Plays the host for the shader machine: a callback in each slot logs its call with the arguments,
 * then answers with bytes preset for that slot. The callbacks are plain functions and reach their
 * RecordingHost through the user pointer they are passed. Colour and depth are the exception, as
 * they keep only a count and the latest value. When engineLike() holds, texture handles, light
 * results and closure records are also checked, and failures are counted in refused.
 */
#include "platform/glslfront/RecordingHost.h"

#include "platform/glslfront/Dialect.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace glslfront {

namespace {

using namespace shadervm;

RecordingHost* hostOf(void* userData) { return static_cast<RecordingHost*>(userData); }

// Keeps the values as they were at the call, since the copied request holds only a pointer to
// them. Three floats are read whatever the texture's dimension, and null leaves the target
// unchanged.
void copyVector(float* to, const void* from) {
  if (from) std::memcpy(to, from, 3 * sizeof(float));
}

enum class Signature { Colour, Depth, Variable, Texture, TextureSize, VariableHook, Trace, Light, Indirect, Closure, Occlusion };

// Has to be constexpr: slotFunction branches on it at compile time, so each slot gets only the
// function with its own parameter list.
constexpr Signature signatureOf(int slot) {
  if (slot == 0) return Signature::Colour;
  if (slot == 1) return Signature::Depth;
  if (slot == 50 || slot == 51 || slot == 53) return Signature::Texture;
  if (slot == 52) return Signature::TextureSize;
  if (slot == 54) return Signature::VariableHook;
  if (slot == 55) return Signature::Trace;
  if (slot == 56) return Signature::Light;
  if (slot == 57) return Signature::Indirect;
  if (slot >= 75 && slot <= 81) return Signature::Closure;
  if (slot == 82) return Signature::Occlusion;
  return Signature::Variable;  // 2 to 49, 58 to 74
}

// Makes a separate function for each slot. The lambdas capture nothing, so they convert to
// function pointers and know their slot from the template argument. The cast to CallbackFn only
// stores them; a caller must cast back to the slot's real signature.
template <int Slot>
CallbackFn slotFunction() {
  constexpr Signature s = signatureOf(Slot);
  if constexpr (s == Signature::Colour) {
    return reinterpret_cast<CallbackFn>(+[](const void* colour, void* user) {
      RecordingHost* h = hostOf(user);
      ++h->colourCalls;
      std::memcpy(h->colour, colour, sizeof h->colour);
    });
  } else if constexpr (s == Signature::Depth) {
    return reinterpret_cast<CallbackFn>(+[](float depth, void* user) {
      ++hostOf(user)->depthCalls;
      hostOf(user)->depth = depth;
    });
  } else if constexpr (s == Signature::Variable) {
    return reinterpret_cast<CallbackFn>(+[](void* dest, int32_t count, int32_t index, void* user) {
      HostCall c;
      c.slot = Slot, c.dest = dest, c.count = count, c.index = index;
      hostOf(user)->record(c, dest);
    });
  } else if constexpr (s == Signature::Texture) {
    return reinterpret_cast<CallbackFn>(+[](TextureLookupArgs* a) {
      HostCall c;
      c.slot = Slot, c.texture = *a;
      copyVector(c.vectors[0], a->coordinates);
      RecordingHost* h = hostOf(a->userData);
      if (h->engineLike()) return h->lookUp(c, a->sampler, a->out);
      h->record(c, a->out);
    });
  } else if constexpr (s == Signature::TextureSize) {
    return reinterpret_cast<CallbackFn>(+[](TextureSizeArgs* a) {
      HostCall c;
      c.slot = Slot, c.size = *a;
      RecordingHost* h = hostOf(a->userData);
      if (h->engineLike()) return h->lookUp(c, a->sampler, a->out);
      h->record(c, a->out);
    });
  } else if constexpr (s == Signature::VariableHook) {
    return reinterpret_cast<CallbackFn>(+[](VariableHookArgs* a) {
      HostCall c;
      c.slot = Slot, c.dest = a->value, c.count = int32_t(a->arrayLength), c.index = a->indexTop;
      RecordingHost* h = hostOf(a->userData);
      if (h->engineLike()) return h->fillVariable(c, *a);
      h->record(c, a->value);
    });
  } else if constexpr (s == Signature::Trace) {
    return reinterpret_cast<CallbackFn>(+[](TraceRequest* r) {
      HostCall c;
      c.slot = Slot, c.trace = *r;
      copyVector(c.vectors[0], r->normal);
      copyVector(c.vectors[1], r->direction);
      copyVector(c.vectors[2], r->multiplier);
      hostOf(r->userData)->record(c, r->out);
    });
  } else if constexpr (s == Signature::Light) {
    return reinterpret_cast<CallbackFn>(+[](LightRequest* r) {
      HostCall c;
      c.slot = Slot, c.light = *r;
      copyVector(c.vectors[0], r->position);
      copyVector(c.vectors[1], r->normal);
      RecordingHost* h = hostOf(r->userData);
      // A result below 28 bytes cannot hold the light record, so null is passed on and nothing is
      // written, but the call is still logged.
      if (h->engineLike() && r->resultBytes < kLightRecordBytes) {
        ++h->refused;
        return h->record(c, nullptr);
      }
      h->record(c, r->result);
    });
  } else if constexpr (s == Signature::Indirect) {
    return reinterpret_cast<CallbackFn>(+[](IndirectLightRequest* r) {
      HostCall c;
      c.slot = Slot, c.indirect = *r;
      copyVector(c.vectors[0], r->normal);
      hostOf(r->userData)->record(c, r->out);
    });
  } else if constexpr (s == Signature::Closure) {
    return reinterpret_cast<CallbackFn>(+[](const void* params, void* user, uint32_t bytes) {
      HostCall c;
      // The record's address and byte count share the fields used for variable calls; the const is
      // cast away only to store the pointer.
      c.slot = Slot, c.dest = const_cast<void*>(params), c.count = int32_t(bytes);
      RecordingHost* h = hostOf(user);
      // Slot 75 is entry 0 of the size table, so slot 80 must bring at least 36 bytes. Adding the
      // bytes to recordSum makes each of them really be read.
      if (h->engineLike()) {
        // The whole record is read, as the engine's closures read it.
        if (!params || bytes < kClosureRecordBytes[Slot - 75]) ++h->refused;
        else
          for (uint32_t i = 0; i < kClosureRecordBytes[Slot - 75]; ++i) h->recordSum += static_cast<const uint8_t*>(params)[i];
      }
      h->record(c, nullptr);
    });
  } else {
    return reinterpret_cast<CallbackFn>(+[](void* user) -> float {
      // This slot returns its answer as a float instead of writing it, so record gets no target.
      HostCall c;
      c.slot = Slot;
      hostOf(user)->record(c, nullptr);
      return hostOf(user)->occlusion();
    });
  }
}

template <int... Slots>
void installAll(CallbackTable& t, std::integer_sequence<int, Slots...>) {
  ((t.slots[Slots] = slotFunction<Slots>()), ...);
}

}  // namespace

RecordingHost::RecordingHost() { installAll(table_, std::make_integer_sequence<int, kCallbackSlotCount>{}); }

// Resets the log, colour and depth only; refused, recordSum and the preset answers carry over to
// the next run.
void RecordingHost::clear() {
  calls.clear();
  colourCalls = depthCalls = 0;
  std::memset(colour, 0, sizeof colour);
  depth = 0;
}

void RecordingHost::lookUp(HostCall call, uint64_t handle, void* out) {
  // A handle is accepted if it is 0 or if its upper 32 bits equal the tag that fillVariable sets.
  const bool issued = handle == 0 || (handle & ~0xFFFFFFFFull) == kHandleTag;
  if (!issued) ++refused;
  const float black[4] = {0, 0, 0, 1};
  // Both cases get opaque black, 16 bytes, in place of the preset answer, but handle 0 is not
  // counted as refused.
  if (!issued || handle == 0) {
    std::memcpy(out, black, sizeof black);
    calls.push_back(std::move(call));
    return;
  }
  record(std::move(call), out);
}

void RecordingHost::fillVariable(HostCall call, const shadervm::VariableHookArgs& a) {
  const shadervm::ShaderVariable& v = *a.variable;
  constexpr int16_t kFirstHandleType = -85, kLastHandleType = -78;
  constexpr size_t kInlineBytes = 64;
  if (v.type >= kFirstHandleType && v.type <= kLastHandleType) {
    // Adding 1 keeps the low half nonzero for global 0, whose handle becomes the tag with 1 in its
    // low bits.
    const uint64_t handle = kHandleTag | (uint64_t(a.globalIndex) + 1);
    std::memcpy(a.value, &handle, sizeof handle);
  } else if (a.value) {
    // A buffer variable's value is its buffer of `size` bytes, a basic one the cell's inline value.
    const bool buffer = v.type >= 0 || v.arrayLength != 0;
    // Four bytes of 0x3F read as a float of about 0.747, so filled values are finite and nonzero.
    // Inline values are cut to 64 bytes to stay inside the cell.
    std::memset(a.value, 0x3F, buffer ? v.size : std::min<size_t>(v.size, kInlineBytes));
  }
  calls.push_back(std::move(call));
}

void RecordingHost::record(HostCall call, void* out) {
  const std::vector<uint8_t>& bytes = answers_[size_t(call.slot)];
  // The whole preset answer is copied, so out must have room for it. With no preset the target
  // keeps what it held.
  if (out && !bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
  calls.push_back(std::move(call));
}

}  // namespace glslfront
