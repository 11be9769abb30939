// The daylight model: SunSkyParams, the input record, and _SkyData, the state
// precomputed from it once per frame (Preetham, Shirley and Smits 1999 for the
// clear sky, the CIE clear and overcast skies normalised to a horizontal
// illuminance, the sun's colours from SunSpectrum.h, the sun's frame and the
// scattering colours of the real-time description).
//
// Ownership: each owner (the sun light, the sky texture) holds one _SkyData
// through a slot (ensureSkyData / deleteSunLightData). The model does not own
// what the record points to (texture, channel tables); it owns the sampler
// pools its owner hands it.
// Threads: init runs on one thread before rendering; evalSky, evalDir and
// getStoredColor only read and may run on all render threads at once.
#pragma once
#include "framework/base/Matrix.h"
#include "framework/base/Table.h"
#include "framework/base/Vector.h"

namespace TUtils {

class TeskContext;
class TextureInterface;
class ShaderSource;
class OCLData;

struct SunSkyParams {
  Vector sunDir{0.57735026f, 0.57735026f, 0.57735026f};  // unit, from the scene towards the sun
  Vector upDir{0, 0, 1};         // unit, the zenith
  float turbidity = 3;           // atmospheric turbidity T
  float sizeMultiplier = 1;      // multiplies the sun's radius
  float intensityMultiplier = 1; // multiplies the sun colours and the sky of model 0
  float ozone = 0.35f;           // ozone layer thickness, cm
  float waterVapour = 2;         // precipitable water vapour, cm
  bool shadows = true;           // the sun casts shadows
  float shadowBias = 0;          // shadow-ray offset along the normal
  int shadowSubdivs = 8;         // shadow samples per point = square
  TextureInterface* shadowColorTex = nullptr;  // colour of the shadowed part, or null
  int invisible = 0;             // non-zero hides the sun disc in the sky
  float targetDistance = 100;    // from the sun's position to its target
  float photonRadius = 50;       // radius of the photon emission disc
  Vector sunPos{0, 0, 0};        // origin of the sun's transform
  int equalEnergyUnits = 0;      // 1: colours relative to an equal-energy spectrum
  int physicalScaleFlag = 1;     // a host owner's: 1 sets photometricScale from the exposure (unread here)
  int skyModel = 0;              // 0 Preetham, 1 CIE clear, 2 CIE overcast; else black
  float horizIllum = 25000;      // sky's horizontal illuminance (lux), models 1 and 2
  float photometricScale = 1;    // the renderer's photometric scale
  int affectDiffuse = 1;
  int affectSpecular = 1;
  float diffuseContribution = 1;
  float specularContribution = 1;
  // Render-channel id lists of the owning light (not owned).
  const Table<int>* channels = nullptr;
  const Table<int>* channelsRaw = nullptr;
  const Table<int>* channelsDiffuse = nullptr;
  const Table<int>* channelsSpecular = nullptr;
  Color filterColor{1, 1, 1};    // multiplies both sun colours
};

// Per-thread sampler pools that an owner gives the model: rebuilt by every
// init, freed with the model.
class SkySamplerPools {
public:
  virtual ~SkySamplerPools() = default;
  virtual void init(int threadCount) = 0;
};

class _SkyData {
public:
  _SkyData() = default;
  ~_SkyData();
  _SkyData(const _SkyData&) = delete;
  _SkyData& operator=(const _SkyData&) = delete;

  // Per-frame set-up from the record.
  void init(const SunSkyParams& p, int threadCount);
  // The sky along the context's ray (its direction, sampleProbability as the
  // ray's reflection probability, and rayFlagGI hiding the disc).
  Color evalSky(const TeskContext& rc) const;
  // The sky along a unit direction, without the horizon lift; the disc
  // weighted by probReflection unless noSunDisc.
  Color evalDir(const Vector& dir, float probReflection, int noSunDisc) const;
  // 1: sunLightColor, 0: sunColor.
  Color getStoredColor(int which) const { return which == 1 ? sunLightColor : sunColor; }
  // The sky for the real-time renderer (SkyDataSource.cpp): for
  // "MaterialDescriptor" the part "parameters", a 100 x 100 environment
  // array "sky" baked into `data`; for any other target the OpenCL parts
  // "additionalIncludes", "otherFunctions" and "color" (the sky along
  // rayState->rayDir into `varName`). 1 when written, 0 otherwise.
  int getSource(const char* part, const char* varName, const char* target, ShaderSource& source,
                OCLData* data) const;
  // Side of the baked environment array, in texels.
  static constexpr int bakeSize = 100;

  float thetaS = 0, thetaS2 = 0, thetaS3 = 0;  // sun zenith angle, its square and cube
  float T = 0, T2 = 0;                         // turbidity and its square
  float chi = 0;                               // angle of the zenith-luminance formula
  float zenithY = 0, zenithX = 0, zenithYchrom = 0;  // Yz, xz, yz
  float perez_Y[5] = {};  // Perez coefficients A..E of the luminance
  float perez_x[5] = {};  // ... of the chromaticity x
  float perez_y[5] = {};  // ... of the chromaticity y
  float CIEmul = 0;       // normalisation of the CIE sky models
  Color sunColor;         // radiance of the visible disc
  Color sunLightColor;    // half of the colour with which the sun lights a surface
  float cosSunRadius = 1; // cosine of the sun's angular radius
  Color beta_m, beta_p;   // Rayleigh and aerosol scattering colours (real-time text)
  Transform sunFrame;         // columns u, v, w = sunDir, offset sunPos: sun-local to world
  Transform sunFrameInverse;  // world to sun-local
  SunSkyParams params;        // the last record
  SkySamplerPools* samplerPools = nullptr;  // owned; set by the owner, may stay null

private:
  Color skyColor(const Vector& d, float probReflection, bool noDisc) const;
};

// An orthonormal frame u, v around the unit direction w (the system's fixed
// helper vectors).
void makeSunFrame(const Vector& w, Vector& u, Vector& v);

// Creates the model in an empty slot, then init.
void ensureSkyData(_SkyData*& slot, const SunSkyParams& p, int threadCount);
// Deletes the model in the slot (pools first) and empties it.
void deleteSunLightData(_SkyData*& slot);

}  // namespace TUtils
