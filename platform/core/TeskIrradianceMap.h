// Interpolation maps as the core keeps them: a plug-in registers an owner
// with the renderer (TeskRenderer::registerIrradianceMapOwner) and keeps the
// index it answers; a shading context hands the map of an index for its
// thread (TeskContext::getIrradianceMap), made through the owner's
// newIrradianceMap on that thread's first use and deleted through the
// owner's deleteIrradianceMap when the render ends
// (TeskRenderer::releaseIrradianceMaps).
//
// The stand-in's default map caches nothing: every look-up asks the sampler
// for one estimate into a sample record and answers the record's packed
// colour, so the map's road, packing included, shows in the image.
#pragma once
#include "framework/base/TeskCoreApi.h"
#include "platform/core/TeskShading.h"

#include <cstdint>

namespace TUtils {

// Owner of the maps of one registration.
class TESK_CORE_API IrradianceMapOwner {
public:
  virtual ~IrradianceMapOwner();
  virtual GlossyInterpolationMap* newIrradianceMap() = 0;
  virtual void deleteIrradianceMap(GlossyInterpolationMap* map) = 0;
};

// The renderer's settings of its interpolation maps, which owners read when
// they make a map. The stand-in's three fields:
//   fieldA  the interpolation mode: 1 a weighted average of the stored samples
//   fieldB  the look-up mode: 0 the nearest samples
//   fieldC  how many maps are made per initialisation (the count handed to init)
struct GlossyMapSettings {
  int fieldA = 1;
  int fieldB = 0;
  int fieldC = 1;
};

// The parameter record a new map is initialised with (176 bytes).
struct IrradianceMapParams {
  float colorThreshold = 0;   // 0
  float normalThreshold = 0;  // 4
  float distanceThreshold = 0;  // 8
  float detailScale = 0.8f;   // 12
  int32_t showCalcPhase = 0;  // 16
  int32_t interpSamples = 0;  // 20
  int32_t calcSamples = 15;   // 24
  int32_t interpolationMode = 1;  // 28 (settings field A)
  int32_t randomise = 0;      // 32
  int32_t passes = 2;         // 36
  int32_t lookupMode = 0;     // 40 (settings field B)
  int32_t showSamples = 0;    // 44
  int32_t multipass = 1;      // 48
  int32_t minRate = 0;        // 52
  int32_t maxRate = 0;        // 56
  int32_t checkVisibility = 0;  // 60
  int32_t detailEnhancement = 0;  // 64
  uint8_t unset0[8] = {};     // 68
  float origin[3] = {0, 0, 0};  // 76
  float scale[3] = {1, 1, 1};   // 88
  float rotation = 0;         // 100
  float basis[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // 104
  uint8_t unset1[4] = {};     // 140
  void* pointers[3] = {nullptr, nullptr, nullptr};  // 144
  int32_t tail[2] = {0, 0};   // 168
};
static_assert(sizeof(IrradianceMapParams) == 176, "the map parameter record is 176 bytes");

// The colour of a packed shared-exponent record (three 7-bit mantissas over
// the largest component's exponent + 128).
TESK_CORE_API Color unpackSharedExponent(const uint8_t rgbe[4]);

// The stand-in's default map.
class TESK_CORE_API DefaultIrradianceMap : public GlossyInterpolationMap {
public:
  // Takes the record; answers 1.
  virtual int init(int count, const IrradianceMapParams& params, int flag);
  // One estimate of the sampler into a record; its packed colour.
  Color interpolate(TeskContext& rc, IrradianceSampler& sampler, float exponent, const Color& filter) override;

  IrradianceMapParams params;
  int count = 0;
  int flag = 0;
};

TESK_CORE_API DefaultIrradianceMap* newDefaultIrradianceMap();
TESK_CORE_API void deleteDefaultIrradianceMap(GlossyInterpolationMap* map);

}  // namespace TUtils
