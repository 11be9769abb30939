// Interpolation maps as the core keeps them: a plug-in registers an owner
// with the renderer (TeskRenderer::registerIrradianceMapOwner) and keeps the
// index it answers; a shading context hands the map of an index for its
// thread (TeskContext::getIrradianceMap).
//
// Two kinds of owners:
// - per-thread owners (perThreadMaps 1, the glossy layers of the standard
//   material): a map per render thread, made through newIrradianceMap on the
//   thread's first use and deleted through deleteIrradianceMap when the
//   render ends (TeskRenderer::releaseIrradianceMaps). Their default map
//   keeps nothing: every look-up asks the sampler for one estimate into a
//   sample record and answers the record's packed colour, so the map's road,
//   packing included, shows in the image.
// - pre-pass owners (perThreadMaps 0, subsurface materials): one map per
//   frame, shared by every thread, made before the frame's irradiance
//   pre-pass, filled by the look-ups the pre-pass's hits make, handed to
//   irradianceMapDone after it and deleted after the frame. Their default
//   map stores samples: see DefaultIrradianceMap.
#pragma once
#include "framework/base/TeskCoreApi.h"
#include "platform/core/TeskShading.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace TUtils {

class ProgressCallback;

// Owner of the maps of one registration. The core calls it while nothing
// shades (before, between and after the frame's passes).
class TESK_CORE_API IrradianceMapOwner {
public:
  virtual ~IrradianceMapOwner();
  virtual GlossyInterpolationMap* newIrradianceMap() = 0;
  virtual void deleteIrradianceMap(GlossyInterpolationMap* map) = 0;
  // The frame's pre-pass filled `map` (or was aborted, which the frame's
  // progress object tells); the owner finishes it. Its answer is the
  // owner's own (nonzero: the map was not saved, the pass was aborted);
  // the core goes on with the frame whatever it is.
  virtual int irradianceMapDone(GlossyInterpolationMap* map) { return 0; }
  // 1: a map per render thread and no pre-pass (the glossy maps); 0: one
  // map per frame, filled by the irradiance pre-pass. Asked at registration.
  virtual int perThreadMaps() { return 1; }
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
  int32_t minRate = 0;        // 52: the pre-pass rate (of a stored map: its image is the frame's times 2^rate)
  int32_t maxRate = 0;        // 56
  int32_t fromFile = 0;       // 60: the map is loaded from a file; the pre-pass traces nothing for it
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

// The mask of finish that names every part of a map (what owners pass).
inline constexpr int irradianceMapAllParts = 0x7fff;

// A stored map's sample: where it was taken and its value (32 bytes; the
// layout of a record in a .trsssmap file too). The colour is the packed
// shared-exponent form, decoded by unpackSharedExponent.
struct IrradianceMapSample {
  float position[3] = {0, 0, 0};  // 0
  float normal[3] = {0, 0, 0};    // 12: the surface normal at the sample
  float radius = 0;               // 24: the look-up radius the sampler answered
  uint8_t rgbe[4] = {0, 0, 0, 0}; // 28
};
static_assert(offsetof(IrradianceMapSample, position) == 0 && offsetof(IrradianceMapSample, rgbe) == 28 &&
                  sizeof(IrradianceMapSample) == 32,
              "a stored sample keeps its position at byte 0 and its colour at byte 28");

// Takes a stored map's samples one by one (DefaultIrradianceMap::enumerate).
class TESK_CORE_API EnumIrradianceSamplesCallback {
public:
  // Nonzero to go on.
  virtual int addSample(IrradianceMapSample* sample) = 0;

protected:
  ~EnumIrradianceSamplesCallback() = default;
};

// The stand-in's default map, of both kinds (see the top of this file).
//
// A map becomes a stored map when the renderer starts its pre-pass
// (beginPrepass) or when a file is loaded into it. During a pre-pass every
// look-up at a pre-pass camera ray's own hit (ray depth 0, no shadow ray;
// deeper hits of its path and shadow rays only take the sampler's
// estimate) asks the sampler for one estimate into a new sample, kept in
// the store of the calling thread (no lock: init's count sizes the stores;
// threads past them share one locked store) and answers its packed colour;
// finish merges the stores in pixel order (the look-up context's image
// position, then each thread's order), so any thread count gives the same
// samples, and ends the pre-pass. Outside a pre-pass a look-up interpolates
// the samples within the sampler's look-up radius, weighted by distance
// (w = ((R - d) / (R d))^2; a sample at the point answers its own colour);
// with radius 0 or no sample in reach it answers the sampler's own
// estimate. The weight colour is the look-up's path weight: the sampler's
// value already carries the caller's colour, and the map scales by it no
// second time.
//
// Threads: look-ups from any render thread at once; init, beginPrepass,
// finish, save, load and enumerate while no thread looks up.
class TESK_CORE_API DefaultIrradianceMap : public GlossyInterpolationMap {
public:
  DefaultIrradianceMap();
  ~DefaultIrradianceMap() override;
  // Takes the record and the number of render threads (`count`); answers 1.
  virtual int init(int count, const IrradianceMapParams& params, int flag);
  Color interpolate(TeskContext& rc, IrradianceSampler& sampler, float exponent, const Color& weight) override;
  // The renderer's start of the map's pre-pass: it becomes a stored map and
  // keeps what the look-ups take from now until finish.
  void beginPrepass();
  bool inPrepass() const { return prepass; }
  bool isStored() const { return stored; }
  // Ends the pre-pass (merges the threads' samples; see above). The mask
  // names the parts to finish; this map has one part, finished for any mask.
  virtual void finish(int mask);
  // Hands each sample to the callback in order; answers the sample count
  // (a null callback only counts).
  virtual int enumerate(EnumIrradianceSamplesCallback* callback);
  // Writes the samples to `name` as a .trsssmap file (IrradianceMapFile.cpp;
  // written beside it and renamed into place, so a failed save leaves an
  // older file whole). Nonzero, with one line to the log, on failure.
  virtual int save(const char* name, int flags);
  // Reads the samples of a .trsssmap file in place of the map's, which
  // becomes a stored map; the flags and the value have no meaning in this
  // layout. Nonzero on failure, with one line to the log naming the file
  // and why; the map is then empty.
  virtual int load(const char* name, int flags, float value);
  // The last failure of save or load (empty after a success).
  const std::string& lastError() const;
  // Where the lines of save and load go; null: standard error.
  void setLog(ProgressCallback* log);

  IrradianceMapParams params;
  int count = 0;
  int flag = 0;

private:
  struct Store;
  std::unique_ptr<Store> store;
  bool prepass = false;  // from beginPrepass to finish
  bool stored = false;   // a stored map (a pre-pass began or a file was loaded)
};

TESK_CORE_API DefaultIrradianceMap* newDefaultIrradianceMap();
TESK_CORE_API void deleteDefaultIrradianceMap(GlossyInterpolationMap* map);

}  // namespace TUtils
