// The base of every colour texture: the raw colour of the derived class
// (evalColor) with the output modifiers every texture shares (invert, alpha
// from intensity, colour and alpha multipliers and offsets, the colour of
// points without uvw) applied in the order of compatibility_with (0: the 3ds
// Max order, 1: the Maya order, other values: the multipliers and offsets
// only), cached per thread and ray depth so that the colour and the outputs
// out_transparency, out_alpha and out_intensity cost one evaluation per
// shading point.
//
// Texture parameters that are not connected (unset) skip their modifier;
// nothing here reports errors. Construction flag 4 (needsNoise) makes the
// texture hold the renderer's shared noise interface during a render.
//
// Threads: the evaluations run on every render thread at once, each thread
// using only its own cache table; renderBegin, frameBegin and renderEnd run
// while no shading does.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/NoiseInterface.h"
#include "textures/framework/PerThreadCache.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

// out_transparency: (1 - a) grey, opaque; belongs to no plug-in.
class CommonTransparencyTex : public TextureInterface {
public:
  PluginBase* getPlugin() override { return nullptr; }
  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;
  Vector getTexBump(TeskContext& rc) override;
  TextureInterface* owner = nullptr;
};

// out_alpha: the owner's alpha. Described to the real-time renderer as the
// owner's colour description bound to the alpha slot.
class CommonAlphaTex : public PluginBase, public TextureFloatInterface, public RTTexInterface {
public:
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return this; }
  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override;
  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override;
  TextureInterface* owner = nullptr;
};

// out_intensity: the mean of the owner's r, g, b; described as the owner
// bound to the intensity slot.
class CommonIntensTex : public PluginBase, public TextureFloatInterface, public RTTexInterface {
public:
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return this; }
  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override;
  Vector getTexBump(TeskContext& rc) override;
  int writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                    OCLData* data) override;
  TextureInterface* owner = nullptr;
};

class CommonTexture : public TeskTexture {
public:
  // Construction flags.
  static constexpr int needsNoise = 4;  // holds the shared noise tables during a render
  // The class has a "color" parameter of its own (a plain colour the scene
  // gives): the output "color" is left out, and other plug-ins take the
  // texture's colour from the texture itself.
  static constexpr int ownColorParam = 16;
  // compatibility_with values.
  static constexpr int compatibility3dsMax = 0;
  static constexpr int compatibilityMaya = 1;
  // A raw alpha below this marks "no result".
  static constexpr float noResultAlpha = -5e17f;

  CommonTexture(TeskPluginDesc* desc, int flags);
  ~CommonTexture() override;
  // The thirteen common parameters, in their order; a derived class's block
  // starts with them (declareParams is this block for a class adding none).
  static void addCommonTextureParams(ParamBlock<CommonTexture> p, int flags = 0);
  static void declareParams(ParamBlock<CommonTexture> p) { addCommonTextureParams(p); }

  // The derived class's raw colour, range and bump. evalColor and evalBump
  // clear *valid (preset true) for a point without valid uvw.
  virtual AColor evalColor(TeskContext& rc, bool* valid) = 0;
  virtual void evalColorBounds(AColor& lo, AColor& hi) = 0;
  virtual Vector evalBump(TeskContext& rc, bool* valid) = 0;

  // TextureInterface.
  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;
  Vector getTexBump(TeskContext& rc) override;

  // The output modifiers on the raw colour c, in the order of
  // `compatibility` (a compatibility_with value); a context carrying
  // rayFlagRawEvaluation gets only invert, as a negation. For textures that
  // evaluate and cache by themselves.
  AColor applyOutputModifiers(TeskContext& rc, AColor c, int compatibility);

  // TeskPluginInterface.
  void renderBegin(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;

  // The output modifiers as "MaterialDescriptor" lines (RTDescription.h),
  // for the writers of derived textures: the Maya order, the invert flags,
  // alpha_from_intensity, then each multiplier and offset that holds a
  // texture with a real-time part, as that texture's description between
  // "subtex" lines bound to the modifier's slot. Answers 1.
  int writeRTModifiers(const char* output, const char* varName, const char* target, ShaderSource& source,
                       OCLData* data);

  // The shared noise while a render runs (flag 4), else null.
  NoiseInterface* getNoise() const { return noise; }
  const PerThreadCache<TexCacheEntry>& getCache() const { return colorCache; }

  // Members, in the order the parameters bind them.
  CommonTransparencyTex transparencyOut;
  CommonAlphaTex alphaOut;
  CommonIntensTex intensityOut;
  TextureInterface* colorMult = nullptr;
  TextureInterface* colorOffset = nullptr;
  TextureFloatInterface* alphaMult = nullptr;
  TextureFloatInterface* alphaOffset = nullptr;
  int alphaFromIntensity = 0;
  int invert = 0;
  int invertAlpha = 1;
  TextureInterface* nouvwColor = nullptr;
  PerThreadCache<TexCacheEntry> colorCache;
  int compatibilityWith = 0;
  int flags = 0;
  NoiseInterface* noise = nullptr;
};

}  // namespace TUtils
