/*
 * Looks up a text attached to the object that was hit and returns it parsed as a colour or a
 * float, falling back to a default texture. Both textures follow the same path: fetch the text,
 * then ask the object's own cache for the parsed value, and evaluate the default only when there
 * is no text. The cache is set up in renderBegin with the renderer's thread count and is then
 * addressed by the context's thread index, so renderBegin has to come before evaluation.
 */
#include "textures/mayastyle/TexUserColor.h"

#include "framework/DefaultTeskShadeData.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParameterList.h"
#include "framework/base/LayerNesting.h"
#include "textures/framework/PerThreadCache.h"
#include "textures/mayastyle/UserAttributeText.h"

#include <algorithm>

namespace TUtils {

namespace {

// A function, not a namespace-scope object: the descriptors' registration
// runs in another file's static initialisers, possibly before this file's.
AColor unconnectedDefaultColor() { return AColor(0.5f, 0.5f, 0.5f, 1); }

}  // namespace

const char* userAttributeText(TeskContext& rc, const CharString& name) {
  const char* attribute = name.ptr();
  if (!attribute || !attribute[0]) return nullptr;
  TeskShadeData* sd = rc.rayresult.shadeData;
  // The cast keeps a null answer null, so shade data without this interface leads to the default
  // just as a missing attribute does.
  auto* dsd = sd ? static_cast<DefaultTeskShadeData*>(sd->getInterface(EXT_DEFAULT_SHADE_DATA)) : nullptr;
  const char* text = dsd ? dsd->getUserAttribute(attribute) : nullptr;
  // An empty text counts as missing, so the parsers called in this file are not handed one.
  return text && text[0] ? text : nullptr;
}

TexUserColor::TexUserColor(TeskPluginDesc* desc) : TeskTexture(desc) {
  if (paramList) paramList->setOutputParamCache("color", static_cast<TextureInterface*>(this));
}

void TexUserColor::declareParams(ParamBlock<TexUserColor> p) {
  p.Texture("default_color", unconnectedDefaultColor(), "Default color when the attribute is not found")
      .bind(&TexUserColor::defaultColor);
  p.String("user_attribute", "", "user attribute name of type color or float").bind(&TexUserColor::userAttribute);
  p.OutputTexture("color");
}

void TexUserColor::renderBegin(TeskRenderer* renderer) {
  TeskTexture::renderBegin(renderer);
  cache.init(rendererThreadCount(renderer));
}

AColor TexUserColor::getTexColor(TeskContext& rc) {
  // The text is the cache key and the parsing function captures nothing, so the value depends on
  // the text alone and objects with equal texts can share it.
  if (const char* text = userAttributeText(rc, userAttribute))
    return cache.lookup(rc.threadIndex, text,
                        [](const char* t) { return userAttributeColor(parseUserAttributeText(t)); });
  // A default that leads back here, directly or through others, ends.
  const LayerNesting nesting;
  // The nesting object is a named local so that it outlives the nested call in this return; a
  // temporary destroyed earlier would not span the recursion. A chain that is too deep ends in the
  // same grey as an unconnected default.
  return defaultColor && !nesting.tooDeep() ? defaultColor->getTexColor(rc) : unconnectedDefaultColor();
}

void TexUserColor::getTexColorBounds(AColor& lo, AColor& hi) {
  lo = AColor(0, 0, 0, 0);
  hi = AColor(1, 1, 1, 1);
  // The unconnected grey (0.5, 0.5, 0.5, 1) already lies within the unit range.
  if (!defaultColor) return;
  AColor l, h;
  defaultColor->getTexColorBounds(l, h);
  // The default's bounds only widen the unit range: a channel from 0.2 to 3 gives 0 to 3.
  lo = AColor(std::min(lo.color.r, l.color.r), std::min(lo.color.g, l.color.g), std::min(lo.color.b, l.color.b),
              std::min(lo.alpha, l.alpha));
  hi = AColor(std::max(hi.color.r, h.color.r), std::max(hi.color.g, h.color.g), std::max(hi.color.b, h.color.b),
              std::max(hi.alpha, h.alpha));
}

TexUserScalar::TexUserScalar(TeskPluginDesc* desc) : TeskTextureFloat(desc) {
  if (paramList) paramList->setOutputParamCache("scalar", static_cast<TextureFloatInterface*>(this));
}

void TexUserScalar::declareParams(ParamBlock<TexUserScalar> p) {
  p.TextureFloat("default_value", 1.0f, "Default value if the attribute is not found")
      .bind(&TexUserScalar::defaultValue);
  p.String("user_attribute", "", "user attribute name of type float or color").bind(&TexUserScalar::userAttribute);
  p.OutputTextureFloat("scalar");
}

void TexUserScalar::renderBegin(TeskRenderer* renderer) {
  TeskTextureFloat::renderBegin(renderer);
  cache.init(rendererThreadCount(renderer));
}

float TexUserScalar::getTexFloat(TeskContext& rc) {
  if (const char* text = userAttributeText(rc, userAttribute))
    return cache.lookup(rc.threadIndex, text,
                        [](const char* t) { return userAttributeScalar(parseUserAttributeText(t)); });
  // Guards against a default that leads back here, as in the colour texture; a chain that is too
  // deep gives 0.
  const LayerNesting nesting;
  return defaultValue && !nesting.tooDeep() ? defaultValue->getTexFloat(rc) : 0.0f;
}

void TexUserScalar::getTexFloatBounds(float& lo, float& hi) {
  lo = 0;
  hi = 1;
}

}  // namespace TUtils
