// The frame's check of the values a scene gave a BRDF plug-in: a colour or
// number that is not finite, and a texture parameter whose value is no
// usable texture (a plug-in that is not a texture, or a plain value that is
// not finite), are replaced by the plug-in's untextured value for the frame
// and reported once per parameter and plug-in through the renderer's log:
// "[<type>] <name>: <parameter> ...".
//
// Threads: used in frameBegin (nothing shades); the plug-in owns one.
#pragma once
#include "framework/base/Vector.h"

#include <string>
#include <vector>

namespace TUtils {

class TeskPlugin;
class TeskRenderer;

class SceneValueCheck {
public:
  explicit SceneValueCheck(const char* typeName) : typeName(typeName) {}

  // Starts the check of `plugin`'s values at the renderer's frame time.
  void start(TeskPlugin& plugin, TeskRenderer* renderer);
  // A non-finite channel makes the colour `fallback`.
  void color(const char* name, Color& value, const Color& fallback);
  // A non-finite number becomes `fallback`.
  void number(const char* name, float& value, float fallback);
  // Null for a texture parameter whose value is unusable (`texture` is what
  // the core bound to it).
  template <class I>
  void texture(const char* name, I*& texture) {
    if (!textureUsable(name, texture != nullptr)) texture = nullptr;
  }
  // Reports `what` about the parameter `name` (once per parameter).
  void warn(const char* name, const char* what);

private:
  bool textureUsable(const char* name, bool bound);

  const char* typeName;
  TeskPlugin* plugin = nullptr;
  TeskRenderer* renderer = nullptr;
  double time = 0;
  std::vector<std::string> warned;  // the parameters reported so far
};

}  // namespace TUtils
