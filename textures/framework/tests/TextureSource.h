// A test's own texture of every kind at once (colour, float, vector and
// transform in one object), whose value, bounds and bump the test sets
// between evaluations.
#pragma once
#include "platform/core/TeskTexture.h"

namespace textest {

using namespace TUtils;

// A texture of every kind at once, with the value and the bounds the test sets.
struct Source : PluginBase, TextureInterface, TextureFloatInterface, TextureVectorInterface, TextureTransformInterface {
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
    if (id == EXT_TEXTURE_FLOAT) return static_cast<TextureFloatInterface*>(this);
    if (id == EXT_TEXTURE_VECTOR) return static_cast<TextureVectorInterface*>(this);
    if (id == EXT_TEXTURE_TRANSFORM) return static_cast<TextureTransformInterface*>(this);
    return nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  AColor getTexColor(TeskContext&) override { return color; }
  void getTexColorBounds(AColor& l, AColor& h) override { l = lo, h = hi; }
  float getTexFloat(TeskContext&) override { return value; }
  void getTexFloatBounds(float& l, float& h) override { l = valueLo, h = valueHi; }
  Vector getTexVector(TeskContext&) override { return vector; }
  void getTexVectorBounds(Vector& l, Vector& h) override { l = vectorLo, h = vectorHi; }
  Transform getTexTransform(TeskContext&) override { return transform; }
  Vector getTexBump(TeskContext&) override { return bump; }
  // A constant colour: its value and both bounds.
  void set(const AColor& c) { color = lo = hi = c; }
  void set(float v) { value = valueLo = valueHi = v; }
  void set(const Vector& v) { vector = vectorLo = vectorHi = v; }

  AColor color, lo, hi;
  float value = 0, valueLo = 0, valueHi = 0;
  Vector vector, vectorLo, vectorHi, bump;
  Transform transform = Transform::identity();
};

}  // namespace textest
