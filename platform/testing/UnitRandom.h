// Uniform numbers in [0, 1) from a 64-bit engine (std::mt19937_64), equal bit for
// bit to what std::uniform_real_distribution<T>(0, 1) draws from the same
// engine with libstdc++ (one engine value over 2^64, a value that rounds to
// 1 taken as the number below it), without the long-double logarithm
// libstdc++ computes on every draw (a fifth of the lobe-sampler tests' time
// under the sanitizers). Value type; one per engine, on the
// engine's thread.
#pragma once
#include <cmath>
#include <cstdint>
#include <limits>

namespace TUtils {

template <class T>
struct UnitRandom {
  // An engine of every 64-bit value (std::mt19937_64's range).
  template <class Engine>
  T operator()(Engine& engine) const {
    static_assert(Engine::min() == 0 && Engine::max() == std::numeric_limits<uint64_t>::max());
    const T r = T(engine()) * T(0x1p-64);
    return r < T(1) ? r : std::nextafter(T(1), T(0));
  }
};

}  // namespace TUtils
