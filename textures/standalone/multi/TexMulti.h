// The multi/sub textures: TexMulti and TexMultiFloat pick one of their
// sub-textures by the face material id or the object id of the shaded
// surface (TexMultiBase.h), and TexFloat makes a float parameter a float
// texture object that other plug-ins can list.
//
// Owns its entries and its per-thread cache; the sub-textures are the
// core's. Threads: the queries run on every render thread at once, read the
// entries and use their own thread's cache table; renderBegin, frameBegin
// and renderEnd run while nothing shades.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"
#include "textures/standalone/multi/TexMultiBase.h"

namespace TUtils {

class TexMulti : public TeskTexture, public TexMultiBase<TextureInterface> {
public:
  explicit TexMulti(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<TexMulti> p);
  void renderBegin(TeskRenderer* renderer) override { cache.init(renderer); }
  void renderEnd(TeskRenderer* renderer) override { cache.freeMem(); }
  void frameBegin(TeskRenderer* renderer) override;
  AColor getTexColor(TeskContext& rc) override;
  // The default's bounds and every entry's, a null one taking in zeros.
  void getTexColorBounds(AColor& lo, AColor& hi) override;
  Vector getTexBump(TeskContext& rc) override { return bumpSub(select(rc), rc); }

  PerThreadCache<TexCacheEntry> cache;
};

class TexMultiFloat : public TeskTextureFloat, public TexMultiBase<TextureFloatInterface> {
public:
  explicit TexMultiFloat(TeskPluginDesc* desc) : TeskTextureFloat(desc) {}
  static void declareParams(ParamBlock<TexMultiFloat> p);
  void renderBegin(TeskRenderer* renderer) override { cache.init(renderer); }
  void renderEnd(TeskRenderer* renderer) override { cache.freeMem(); }
  void frameBegin(TeskRenderer* renderer) override;
  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override;
  Vector getTexBump(TeskContext& rc) override { return bumpSub(select(rc), rc); }

  PerThreadCache<TexFloatCacheEntry> cache;
};

class TexFloat : public TeskTextureFloat {
public:
  explicit TexFloat(TeskPluginDesc* desc) : TeskTextureFloat(desc) {}
  static void declareParams(ParamBlock<TexFloat> p);
  float getTexFloat(TeskContext& rc) override { return evalSub(input, rc); }
  void getTexFloatBounds(float& lo, float& hi) override { boundsSub(input, lo, hi); }
  Vector getTexBump(TeskContext& rc) override { return bumpSub(input, rc); }

  TextureFloatInterface* input = nullptr;
};

}  // namespace TUtils
