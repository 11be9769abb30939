// The owner of one glossy layer's interpolation maps (reflection or
// refraction): the material registers it with the renderer at its first
// frame, and the core makes and deletes the layer's maps through it. A new
// map is the core's default map, initialised with the layer's six
// interpolation parameters (Info: interpolationOn, minRate, maxRate,
// samples, colorThresh, normThresh) and the renderer's map settings.
#pragma once
#include "platform/core/TeskIrradianceMap.h"

namespace TUtils {

// A glossy layer's six interpolation parameters, as both materials bind them.
struct RefIMapParams {
  int interpolationOn = 0, minRate = -1, maxRate = 1;
  float colorThresh = 0.25f, normThresh = 0.4f;
  int samples = 20;
};

template <class Info>
class RefIMap : public IrradianceMapOwner {
public:
  explicit RefIMap(const Info* info) : info(info) {}

  GlossyInterpolationMap* newIrradianceMap() override {
    DefaultIrradianceMap* map = newDefaultIrradianceMap();
    if (map) map->init(settings ? settings->fieldC : 1, mapParams(), 1);
    return map;
  }
  void deleteIrradianceMap(GlossyInterpolationMap* map) override { deleteDefaultIrradianceMap(map); }

  // The record a new map is initialised with.
  IrradianceMapParams mapParams() const {
    IrradianceMapParams p;
    p.colorThreshold = info->colorThresh;
    p.normalThreshold = info->normThresh;
    p.distanceThreshold = 0;
    p.detailScale = 0.8f;
    p.showCalcPhase = 0;
    p.interpSamples = info->samples;
    p.calcSamples = 15;
    p.interpolationMode = settings ? settings->fieldA : 1;
    p.randomise = 0;
    p.passes = 2;
    p.lookupMode = settings ? settings->fieldB : 0;
    p.showSamples = 0;
    p.multipass = 1;
    p.minRate = info->minRate;
    p.maxRate = info->maxRate;
    return p;
  }

  int mapIndex = -1;  // the renderer's index, -1 until registered
  const Info* info;
  const GlossyMapSettings* settings = nullptr;  // the renderer's, once registered
};

}  // namespace TUtils
