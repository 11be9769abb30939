// How deep calls that lead through other plug-ins of the scene (a layer's
// newBSDF, a wrapper's base material, a generator's input generator, a
// texture's texture input) may nest on one thread: a scene whose plug-ins
// name themselves, directly or through others, ends there instead of
// recursing for ever.
//
// Threads: the count is the calling thread's own. It is kept per library
// (the header's counter is hidden in each), so a loop through plug-ins of
// several libraries ends within maxLayerNesting hops of each of them.
#pragma once

namespace TUtils {

inline constexpr int maxLayerNesting = 32;

// Counts the nesting of such calls on the calling thread for its life.
class LayerNesting {
public:
  LayerNesting() { ++depth(); }
  ~LayerNesting() { --depth(); }
  LayerNesting(const LayerNesting&) = delete;
  LayerNesting& operator=(const LayerNesting&) = delete;
  bool tooDeep() const { return depth() > maxLayerNesting; }

private:
  static int& depth() {
    static thread_local int d = 0;
    return d;
  }
};

}  // namespace TUtils
