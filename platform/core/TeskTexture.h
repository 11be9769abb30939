// The texture parts a texture plug-in answers: EXT_TEXTURE (a colour) and
// EXT_TEXTURE_FLOAT (a scalar), each evaluated at the shading point of a
// context, with a conservative value range and the intensity gradient for
// bump mapping. The defaults answer as a texture without content would
// (black, a zero range, no bump), so that parts which only store a texture
// need not evaluate it.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/Vector.h"
#include "framework/base/TeskCoreApi.h"

namespace TUtils {

class TeskContext;

class TESK_CORE_API TextureInterface : public PluginInterface {
public:
  ~TextureInterface() override;
  PluginInterfaceId getId() override { return EXT_TEXTURE; }
  const char* getName() override { return "EXT_TEXTURE"; }
  // The texture's colour at the shading point of the context.
  virtual AColor getTexColor(TeskContext& context) { return AColor(0, 0, 0, 0); }
  // The lowest and highest colour the texture answers, channel by channel.
  virtual void getTexColorBounds(AColor& lo, AColor& hi) {
    lo = AColor(0, 0, 0, 0);
    hi = AColor(0, 0, 0, 0);
  }
  // The gradient of the texture's intensity at the shading point; zero: no bump.
  virtual Vector getTexBump(TeskContext& context) { return Vector(0, 0, 0); }
};

class TESK_CORE_API TextureFloatInterface : public PluginInterface {
public:
  ~TextureFloatInterface() override;
  PluginInterfaceId getId() override { return EXT_TEXTURE_FLOAT; }
  const char* getName() override { return "EXT_TEXTURE_FLOAT"; }
  virtual float getTexFloat(TeskContext& context) { return 0.0f; }
  virtual void getTexFloatBounds(float& lo, float& hi) {
    lo = 0.0f;
    hi = 0.0f;
  }
  virtual Vector getTexBump(TeskContext& context) { return Vector(0, 0, 0); }
};

}  // namespace TUtils
