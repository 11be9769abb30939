// RecordingHost: a stand-in shadervm host for tests and tools. Its table
// installs all 83 callback slots; each records what the machine passed (the
// records copied field by field, with the vectors they point to, since those
// may live on the machine's stack only for the call) and writes the bytes
// scripted for its slot into the destination the machine gave. The machine's
// user data must be the host itself. One thread: the host runs one machine.
//
// serveAsEngine makes it answer as the GLSL engine does, for the fuzz
// targets: the variable hook fills a uniform's bytes and gives a sampler a
// handle of the host's own, the texture slots accept only such handles, the
// closures read their whole record and the light slot fills its result,
// each after weighing the struct's bytes against the record's layout;
// `refused` counts what was turned away.
#pragma once
#include "glsl/shadervm/ShaderVM.h"

#include <array>
#include <cstdint>
#include <vector>

namespace glslfront {

struct HostCall {
  int slot = -1;
  // Built-in variable, derivative and closure slots.
  void* dest = nullptr;  // the destination (closures: the parameter struct's data)
  int32_t count = 0;     // closures: the bytes of the parameter struct's view
  int32_t index = 0;
  // Record slots: the record as passed.
  shadervm::TextureLookupArgs texture{};
  shadervm::TextureSizeArgs size{};
  shadervm::TraceRequest trace{};
  shadervm::LightRequest light{};
  shadervm::IndirectLightRequest indirect{};
  // The vec3s the record points to, in record order (trace: normal,
  // direction, multiplier; light: position, normal; indirect light: normal;
  // texture lookup: coordinates).
  float vectors[3][3] = {};
};

class RecordingHost {
public:
  static constexpr int kColourSlot = 0;
  static constexpr int kDepthSlot = 1;
  static constexpr int kOcclusionSlot = 82;

  RecordingHost();

  // Every slot installed; copy it and clear slots to leave them out.
  const shadervm::CallbackTable& table() const { return table_; }
  // Bytes the slot writes at its destination (the record's out, the light's result).
  void answer(int slot, std::vector<uint8_t> bytes) { answers_[size_t(slot)] = std::move(bytes); }
  void answerOcclusion(float value) { occlusion_ = value; }
  void serveAsEngine() { engineLike_ = true; }
  bool engineLike() const { return engineLike_; }
  void clear();

  static constexpr uint64_t kHandleTag = 0x7E57ull << 32;  // of the handles the engine-like hook issues
  int refused = 0;          // forged handles, short records
  uint32_t recordSum = 0;   // of the record bytes the engine-like closures read

  std::vector<HostCall> calls;  // every slot but 0 and 1, in call order
  int colourCalls = 0;
  float colour[4] = {};
  int depthCalls = 0;
  float depth = 0;

  // Used by the slot functions.
  void record(HostCall call, void* out);
  void lookUp(HostCall call, uint64_t handle, void* out);
  void fillVariable(HostCall call, const shadervm::VariableHookArgs& a);
  float occlusion() const { return occlusion_; }

private:
  shadervm::CallbackTable table_{};
  std::array<std::vector<uint8_t>, shadervm::kCallbackSlotCount> answers_;
  float occlusion_ = 0;
  bool engineLike_ = false;
};

}  // namespace glslfront
