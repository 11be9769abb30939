// The hair and fur samplers: what the hit strand carries, as textures.
// TexMayaHairColor, TexMayaHairIncandescence and TexMayaHairTransparency
// are colour textures of one strand colour each; TexTeskFurSampler offers
// the distance along the strand (0 at the root, 1 at the tip) as its output
// "distance_along_strand", TexHairSampler that and the three colours as
// outputs. They read only the hit's shade data (framework/HairInterfaces.h):
// a hit without hair data reads transparent black and distance 0.
//
// No state: any number of render threads at once. A sampler's outputs are
// parts of it, alive as long as the object; the sampler itself answers no
// texture interface.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/TeskPlugin.h"
#include "textures/framework/TeskTexture.h"

namespace TUtils {

class TeskMayaHairDataInterface;

// Which strand colour a texture reads.
enum class HairColorKind { color, incandescence, transparency };

// The strand colour of `kind` at the hit with alpha 1, or (0, 0, 0, 0)
// when the hit carries no hair data.
AColor hairColorAt(TeskContext& rc, HairColorKind kind);

template <HairColorKind Kind>
class TexMayaHairColorOf : public TeskTexture {
public:
  explicit TexMayaHairColorOf(TeskPluginDesc* desc) : TeskTexture(desc) {}
  static void declareParams(ParamBlock<TexMayaHairColorOf>) {}
  AColor getTexColor(TeskContext& rc) override { return hairColorAt(rc, Kind); }
  void getTexColorBounds(AColor& lo, AColor& hi) override {
    lo = AColor(0, 0, 0, 1);
    hi = AColor(1, 1, 1, 1);
  }
};

using TexMayaHairColor = TexMayaHairColorOf<HairColorKind::color>;
using TexMayaHairIncandescence = TexMayaHairColorOf<HairColorKind::incandescence>;
using TexMayaHairTransparency = TexMayaHairColorOf<HairColorKind::transparency>;

// The distance along the hit strand, an output part without an owner.
class DistanceAlongStrandTex : public TextureFloatInterface {
public:
  PluginBase* getPlugin() override { return nullptr; }
  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override {
    lo = 0;
    hi = 1;
  }
};

// One strand colour, an output part without an owner.
template <HairColorKind Kind>
class HairColorTexOf : public TextureInterface {
public:
  PluginBase* getPlugin() override { return nullptr; }
  AColor getTexColor(TeskContext& rc) override { return hairColorAt(rc, Kind); }
  void getTexColorBounds(AColor& lo, AColor& hi) override {
    lo = AColor(0, 0, 0, 0);
    hi = AColor(1, 1, 1, 1);
  }
};

using HairColorTex = HairColorTexOf<HairColorKind::color>;
using HairIncandescenceTex = HairColorTexOf<HairColorKind::incandescence>;
using HairTransparencyTex = HairColorTexOf<HairColorKind::transparency>;

class TexTeskFurSampler : public TeskPlugin {
public:
  explicit TexTeskFurSampler(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  static void declareParams(ParamBlock<TexTeskFurSampler> p);

  DistanceAlongStrandTex distanceAlongStrand;
};

class TexHairSampler : public TeskPlugin {
public:
  explicit TexHairSampler(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  static void declareParams(ParamBlock<TexHairSampler> p);

  DistanceAlongStrandTex distanceAlongStrand;
  HairColorTex hairColor;
  HairIncandescenceTex hairIncandescence;
  HairTransparencyTex hairTransparency;
};

}  // namespace TUtils
