// Test plug-in objects for the texture parameters of shading plug-ins: a
// texture with one colour (with alpha) and one value everywhere that counts
// its evaluations and keeps the ray weight of its last call, and a plug-in
// object that is no texture (a parameter naming the wrong kind of plug-in).
#pragma once
#include "framework/base/PluginBase.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskTexture.h"

namespace TUtils::Testing {

// A texture with one colour (with alpha) and one value everywhere, which
// counts its evaluations and keeps the ray weight it was evaluated with.
struct TestTexture : PluginBase, TextureInterface, TextureFloatInterface {
  explicit TestTexture(const AColor& c) : color(c), value(c.color.r) {}
  explicit TestTexture(float v) : color(Color(v), 1), value(v) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
    if (id == EXT_TEXTURE_FLOAT) return static_cast<TextureFloatInterface*>(this);
    return nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  AColor getTexColor(TeskContext& rc) override {
    evaluations++;
    weightSeen = rc.rayWeight;
    return color;
  }
  float getTexFloat(TeskContext& rc) override {
    evaluations++;
    weightSeen = rc.rayWeight;
    return value;
  }
  AColor color;
  float value;
  int evaluations = 0;
  Color weightSeen;
};

// A plug-in object that is no texture.
struct NotATexture : PluginBase {
  PluginInterface* getInterface(PluginInterfaceId) override { return nullptr; }
};

}  // namespace TUtils::Testing
