// The medium inside an object of a fast SSS2 material, for the traced
// single scattering through the core's volume stack: the material hands it
// to the core (its BSDF's getVolume), the core pushes it as rays enter the
// object and asks it for every segment a ray travels inside
// (shadeVolume). A segment attenuates by e^(-sigma_t x) (a shadow ray's
// path lengthened by its slant through the surface, sssShadowPathFactor,
// and weighed by the cosine); a ray that is no shadow ray gathers the light
// its segment scatters towards it (SSSSingleScatterSampler with the phase
// function). The coefficients come from the material at the point
// (Material::sssVolumeColors: the target reflectance and the mean free path
// in centimetres; sssUnitFactor: U), through stage 2 without blur.
//
// Ownership: a member of its material, pointing at the material's map.
// Threads: any number of shading threads at once; it only reads.
#pragma once
#include "platform/core/TeskVolume.h"
#include "shading/sss/SSSLightMap.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

class TeskContext;

// The segment of the context's ray (its origin to its hit) inside a medium
// of the coefficients `d`, into the context's volresult; answers 1.
int shadeSSSSegment(TeskContext& rc, const SSSLightMap& map, const SSS2Dipole& d);

template <class Material>
class FastSSS2Volume : public TeskVolume {
public:
  FastSSS2Volume(SSSLightMap* lightMap, const Material* material) : light_map(lightMap), material(material) {}

  int shadeVolume(TeskContext& rc) override { return shadeSSSSegment(rc, *light_map, coefficients(rc)); }
  float getIOR(const TeskContext&) override { return light_map->params.ior; }
  float getMaxFogColor(const TeskContext& rc) override {
    const Color s = coefficients(rc).sigmaT;
    return std::exp(-std::min({s.r, s.g, s.b}));
  }

  SSS2Dipole coefficients(const TeskContext& rc) const {
    Color target, meanFreePath;
    material->sssVolumeColors(rc, target, meanFreePath);
    return light_map->params.computeDipole(target, meanFreePath, material->sssUnitFactor(), 0.0f);
  }

  SSSLightMap* light_map;
  const Material* material;
};

}  // namespace TUtils
