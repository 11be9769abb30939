// The core's guard on a texture input: what a texture parameter binds when
// the scene gives it another plug-in's texture part (a colour, scalar,
// integer, vector, matrix or transform texture). It hands every call on to
// that part, counting on the calling thread how deeply such calls nest
// (LayerNesting). A scene whose textures name themselves, directly
// (`"color_input": "@self"`) or through others (A -> B -> A), would recurse
// until the stack ends; past maxLayerNesting nested calls the guard instead
// answers the parameter's default (black, zero, identity without one), and
// from then on, for the rest of the frame, at every depth, so that an
// evaluation that asks its input several times (a bump by differences)
// does not repeat the descent. The parameter list reports each such input
// once per frame (TeskParameterList::loopingInputs). A list element's part
// passes the same kind of guard (TeskParameterList::guardElement).
//
// A graph that names a plug-in again without a loop of calls (a texture
// naming a node whose material uses that texture) never nests that deep and
// is untouched. The guard answers the target's getId, getName and getPlugin,
// so callers that look through a part to its owner see the target.
//
// Ownership: the parameter list owns its guards; the target belongs to the
// scene. Threads: the evaluations run on every render thread at once;
// rebinding (setTarget, at frame start) runs while no shading does.
#pragma once
#include "platform/core/TeskTexture.h"
#include "platform/core/TeskTextureMatrix.h"

#include <atomic>

namespace TUtils {

struct TeskParameterDescRecord;
class TeskPluginInterface;
class ProgressCallback;

// What every guard shares: the target, the default and the loop flag.
class TESK_CORE_API InputGuard {
public:
  virtual ~InputGuard() = default;
  // The guard's own part, seen through the parameter's interface type.
  virtual PluginInterface* part() = 0;
  // Points the guard at `to` (a part of the guard's kind) and clears the
  // loop flag: a new frame starts clean.
  void setTarget(PluginInterface* to);
  // True when a call went past the bound since the last setTarget.
  bool looped() const { return loopedFlag.load(std::memory_order_relaxed); }

  // The guard for a parameter of record r bound to `target`, or null when
  // the parameter's kind has none (a plug-in parameter).
  static InputGuard* make(const TeskParameterDescRecord& r, PluginInterface* target);
  // The guard for a list element's texture part `target` (its kind from
  // the part's identifier; its default zero), or null for a part of no
  // texture kind (a UVW generator, a material).
  static InputGuard* makeFor(PluginInterface* target);

protected:
  // Runs `call` one nesting deeper, or answers `fallback` once the input
  // has looped (TeskInputGuard.cpp, where every guard kind lives).
  template <class T, class Call>
  T guarded(const T& fallback, Call call);

  PluginInterface* target = nullptr;

private:
  std::atomic<bool> loopedFlag{false};
};

// The warnings of one frame for `plugin`: one line for each of its texture
// inputs that looped (TeskParameterList::loopingInputs), naming the plug-in
// and the parameter. A renderer calls it for every plug-in at the frame's
// end, after shading, since the render threads only set the guards' flags.
TESK_CORE_API void reportLoopingInputs(TeskPluginInterface* plugin, ProgressCallback* progress);

}  // namespace TUtils
