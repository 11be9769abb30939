// The map-channel look-ups of Softimage weight maps and vertex colours:
// `channel` = 3 x the map channel + the coordinate (0 u, 1 v, 2 w), split
// once per frame. TexXSIWeightmapLookup is a float, `factor` times that
// coordinate of the channel's uvw at the hit (through the shade data's
// EXT_MAPPED_SURFACE); TexXSIWeightmapColorLookup the same value as an
// opaque grey; TexXSIVertexColorLookup the channel's whole uvw as an opaque
// colour. Without shade data or the interface the value is 0 (the colours
// opaque black); what a channel the mesh lacks gives is the geometry's (a
// static mesh answers uvw 0). A negative `channel` names no coordinate: 0,
// and opaque black. `weight_min` and `weight_max` (times `factor`) are the
// float's reported bounds only; the value is not clamped. No bump; no
// common modifiers.
//
// The colour variants carry the float part of their base but answer only
// EXT_TEXTURE and EXT_TESK_PLUGIN. Owns nothing. Threads: look-ups run on
// every render thread at once and only read what frameBegin set.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TexXSIWeightmapLookup : public TeskTextureFloat {
public:
  explicit TexXSIWeightmapLookup(TeskPluginDesc* desc) : TeskTextureFloat(desc) {}
  // The parameters of all three classes.
  template <class T>
  static void addLookupParams(ParamBlock<T> p);
  static void declareParams(ParamBlock<TexXSIWeightmapLookup> p) { addLookupParams(p); }

  void frameBegin(TeskRenderer* renderer) override;
  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override;

  int channel = 0;
  float factor = 1, weightMin = 0, weightMax = 1;

protected:
  // The channel's uvw at the hit; false without shade data, the interface or
  // a coordinate.
  bool channelUVW(TeskContext& rc, Vector& uvw) const;
  int mapChannel = 0, coordinate = 0;  // from `channel` at frameBegin
};

class TexXSIWeightmapColorLookup : public TexXSIWeightmapLookup, public TextureInterface {
public:
  explicit TexXSIWeightmapColorLookup(TeskPluginDesc* desc) : TexXSIWeightmapLookup(desc) {}
  static void declareParams(ParamBlock<TexXSIWeightmapColorLookup> p) { addLookupParams(p); }
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;
  Vector getTexBump(TeskContext&) override { return Vector(0, 0, 0); }
};

class TexXSIVertexColorLookup : public TexXSIWeightmapLookup, public TextureInterface {
public:
  explicit TexXSIVertexColorLookup(TeskPluginDesc* desc) : TexXSIWeightmapLookup(desc) {}
  static void declareParams(ParamBlock<TexXSIVertexColorLookup> p) { addLookupParams(p); }
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;
  Vector getTexBump(TeskContext&) override { return Vector(0, 0, 0); }
};

template <class T>
void TexXSIWeightmapLookup::addLookupParams(ParamBlock<T> p) {
  p.Int("channel", 0, "The channel number * 3 + a number indicating which of the x,y or z values are used.")
      .bind(&T::channel);
  p.Float("factor", 1.0f, "Weight multiplication factor").bind(&T::factor);
  p.Float("weight_min", 0.0f, "Minimum weight (w/o factor)").bind(&T::weightMin);
  p.Float("weight_max", 1.0f, "Maximum weight (w/o factor)").bind(&T::weightMax);
}

}  // namespace TUtils
