// A number a texture reads from a plain parameter or a float texture and
// cannot use unless it is finite (a width, a threshold, a contrast): a value
// that is not finite is replaced by the input's fallback, and the log says so
// once per frame, naming the plug-in and the parameter. A null float texture
// gives the fallback without a word: an unconnected input is no error.
//
// Owned by the texture as a member, one per input. Threads: frameBegin runs
// while nothing shades; value and at run on every render thread at once (the
// once-per-frame flag is atomic, the rest is fixed for the frame).
#pragma once
#include <atomic>

class Plugin;

namespace TUtils {

class ProgressCallback;
class TeskContext;
class TeskRenderer;
class TextureFloatInterface;

class FiniteInput {
public:
  FiniteInput(const char* param, float fallback) : param(param), fallback(fallback) {}
  FiniteInput(const FiniteInput&) = delete;
  FiniteInput& operator=(const FiniteInput&) = delete;

  // A new frame of the texture `owner` of type `type`: the next non-finite
  // value is reported again, to the renderer's log.
  void frameBegin(TeskRenderer* renderer, const char* type, const Plugin* owner);
  // `v` when it is finite, else the fallback (reported once per frame).
  float value(float v);
  // The texture's value at the shading point, checked; the fallback when
  // `texture` is null.
  float at(TextureFloatInterface* texture, TeskContext& rc);
  float getFallback() const { return fallback; }

private:
  const char* param;
  float fallback;
  const char* type = "";
  const char* name = "";
  ProgressCallback* log = nullptr;
  std::atomic<bool> reported{false};
};

}  // namespace TUtils
