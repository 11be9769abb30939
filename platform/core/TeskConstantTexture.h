// The core's constant textures: what a texture parameter binds when the scene
// gives it a plain value instead of a plug-in reference (a colour, a float,
// a vector or a transform). Each answers its value everywhere, bounds equal
// to the value and no bump; it belongs to no plug-in (getPlugin null). The parameter list owns them and sets their value
// at each frame time, while no shading runs.
#pragma once
#include "platform/core/TeskTexture.h"

namespace TUtils {

class TESK_CORE_API ConstantColorTexture : public TextureInterface {
public:
  PluginBase* getPlugin() override { return nullptr; }
  AColor getTexColor(TeskContext&) override { return value; }
  void getTexColorBounds(AColor& lo, AColor& hi) override { lo = hi = value; }
  AColor value;
};

class TESK_CORE_API ConstantFloatTexture : public TextureFloatInterface {
public:
  PluginBase* getPlugin() override { return nullptr; }
  float getTexFloat(TeskContext&) override { return value; }
  void getTexFloatBounds(float& lo, float& hi) override { lo = hi = value; }
  float value = 0;
};

class TESK_CORE_API ConstantVectorTexture : public TextureVectorInterface {
public:
  PluginBase* getPlugin() override { return nullptr; }
  Vector getTexVector(TeskContext&) override { return value; }
  void getTexVectorBounds(Vector& lo, Vector& hi) override { lo = hi = value; }
  Vector value;
};

class TESK_CORE_API ConstantTransformTexture : public TextureTransformInterface {
public:
  PluginBase* getPlugin() override { return nullptr; }
  Transform getTexTransform(TeskContext&) override { return value; }
  Transform value = Transform::identity();
};

}  // namespace TUtils
