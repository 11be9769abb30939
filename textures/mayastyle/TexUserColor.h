// TexUserColor and TexUserScalar: a value the scene attaches to each object
// as a user attribute ("name=text;" of the object's user_attributes), read
// at the hit as a colour or a float. The attribute's text holds one to four
// comma-separated numbers (UserAttributeText.h); an object without it (or a
// hit whose shade data has no user attributes, or an empty attribute name)
// gives the default texture's value.
//
// Every render thread evaluates at once; the parsed texts are cached per
// texture object (UserAttributeCache.h), kept across frames and renders and
// freed with the object.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/CharString.h"
#include "textures/framework/TeskTexture.h"
#include "textures/mayastyle/UserAttributeCache.h"

namespace TUtils {

// The attribute's text at the context's hit, or null (no name, no shade
// data that answers user attributes, no such attribute, an empty text).
const char* userAttributeText(TeskContext& rc, const CharString& name);

class TexUserColor : public TeskTexture {
public:
  explicit TexUserColor(TeskPluginDesc* desc);
  static void declareParams(ParamBlock<TexUserColor> p);

  void renderBegin(TeskRenderer* renderer) override;
  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;
  int cachedTexts() const { return cache.count(); }

  TextureInterface* defaultColor = nullptr;
  CharString userAttribute;

private:
  UserAttributeCache<AColor> cache;
};

class TexUserScalar : public TeskTextureFloat {
public:
  explicit TexUserScalar(TeskPluginDesc* desc);
  static void declareParams(ParamBlock<TexUserScalar> p);

  void renderBegin(TeskRenderer* renderer) override;
  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override;
  int cachedTexts() const { return cache.count(); }

  TextureFloatInterface* defaultValue = nullptr;
  CharString userAttribute;

private:
  UserAttributeCache<float> cache;
};

}  // namespace TUtils
