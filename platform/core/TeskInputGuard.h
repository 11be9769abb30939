// The core's guard on a texture input: what a texture parameter binds when
// the scene gives it another plug-in's texture part (a colour, scalar,
// integer, vector, matrix or transform texture), and what a plug-in takes
// for the UVW generator its own generator input names (guardedInput). It
// hands every call on to that part, counting on the calling thread how
// deeply such calls nest (LayerNesting). A scene whose textures name
// themselves, directly (`"color_input": "@self"`) or through others
// (A -> B -> A), would recurse until the stack ends; past maxLayerNesting
// nested calls the guard instead answers the parameter's default (black,
// zero, identity without one; a generator answers no uvw), and from then
// on, for the rest of the frame, at every depth, so that an evaluation that
// asks its input several times (a bump by differences) does not repeat the
// descent. The parameter list reports each such input once per frame
// (TeskParameterList::loopingInputs). A list element's part passes the same
// kind of guard (TeskParameterList::guardElement).
//
// A plug-in that ends a loop through one of its inputs itself (a material
// naming other materials, counting LayerNesting in its own library) marks
// that parameter's InputLoopFlag where it does (TeskParameterList::loopFlag),
// and the same report tells it.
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
#include "framework/base/LayerNesting.h"
#include "platform/core/TeskTexture.h"
#include "platform/core/TeskTextureMatrix.h"

#include <atomic>

namespace TUtils {

struct TeskParameterDescRecord;
class TeskPluginInterface;
class ProgressCallback;

// Whether an input's calls went past the nesting bound this frame. Any
// render thread may mark it; it is cleared at frame start, while nothing
// shades.
class TESK_CORE_API InputLoopFlag {
public:
  void mark() { flag.store(true, std::memory_order_relaxed); }
  void clear() { flag.store(false, std::memory_order_relaxed); }
  bool looped() const { return flag.load(std::memory_order_relaxed); }

private:
  std::atomic<bool> flag{false};
};

// One call a plug-in makes through its input whose loop flag is `flag` (a
// material's base material), one LayerNesting deeper in the plug-in's own
// library. The call that goes past the bound marks the flag of the call it
// is made within (the innermost one of this library on the thread, the
// input the stack went round by, not a side input asked at the last level;
// its own flag at the outermost), and once an input's flag is marked its
// calls end at once for the rest of the frame, at every depth, as a
// guard's do (a layer naming itself twice would otherwise descend 2^32
// times). A null flag only counts.
class NestedInputCall {
public:
  explicit NestedInputCall(InputLoopFlag* flag) : flag(flag), outer(innermost()) { innermost() = this; }
  ~NestedInputCall() { innermost() = outer; }
  NestedInputCall(const NestedInputCall&) = delete;
  NestedInputCall& operator=(const NestedInputCall&) = delete;
  // True when the call must not be made.
  bool tooDeep() const {
    if (flag && flag->looped()) return true;
    if (!nesting.tooDeep()) return false;
    InputLoopFlag* looping = outer && outer->flag ? outer->flag : flag;
    if (looping) looping->mark();
    return true;
  }

private:
  static const NestedInputCall*& innermost() {
    static thread_local const NestedInputCall* call = nullptr;
    return call;
  }

  LayerNesting nesting;
  InputLoopFlag* flag;
  const NestedInputCall* outer;
};

// What every guard shares: the target, the default and the loop flag.
class TESK_CORE_API InputGuard : public InputLoopFlag {
public:
  virtual ~InputGuard() = default;
  // The guard's own part, seen through the parameter's interface type.
  virtual PluginInterface* part() = 0;
  // Points the guard at `to` (a part of the guard's kind) and clears the
  // loop flag: a new frame starts clean.
  void setTarget(PluginInterface* to);
  // True when `other` is a part of the kind this guard hands calls to.
  bool fits(PluginInterface* other);

  // The guard for a parameter of record r bound to `target`, or null when
  // the parameter's kind has none (a plug-in parameter).
  static InputGuard* make(const TeskParameterDescRecord& r, PluginInterface* target);
  // The guard for a list element's or a plug-in input's texture or UVW
  // generator part `target` (its kind from the part's identifier and name;
  // its default zero, or no uvw), or null for a part of no such kind (a
  // material).
  static InputGuard* makeFor(PluginInterface* target);

protected:
  // Runs `call` one nesting deeper, or answers `fallback` once the input
  // has looped (TeskInputGuard.cpp, where every guard kind lives).
  template <class T, class Call>
  T guarded(const T& fallback, Call call);

  PluginInterface* target = nullptr;
};

// The warnings of one frame for `plugin`: one line for each of its texture
// inputs that looped (TeskParameterList::loopingInputs), naming the plug-in
// and the parameter. A renderer calls it for every plug-in at the frame's
// end, after shading, since the render threads only set the guards' flags.
TESK_CORE_API void reportLoopingInputs(TeskPluginInterface* plugin, ProgressCallback* progress);

// `part`, which `self` takes from its plug-in parameter `param` at frame
// start (a deprecated texture input bound as a plain plug-in, a generator's
// input generator), behind the guard of self's parameter list for that
// input and part kind (TeskParameterList::guardElement, element 0); `part`
// itself when self has no such parameter value or the part no guard kind.
TESK_CORE_API PluginInterface* guardedInput(PluginBase* self, const char* param, PluginInterface* part);
// The UVW generator part of `plugin` (uvwGenOf), the value of self's
// parameter `param`, behind that guard; null without a generator.
TESK_CORE_API UVWGenInterface* guardedUVWGenOf(PluginBase* self, const char* param, PluginBase* plugin);

}  // namespace TUtils
