// The render time of the TeskFastSSS material: the values its update copies
// (FastSSSValues), its render state (FastSSSMaterial: the values, the two
// pre-pass map owners, the per-thread BSDF pools and the render channels),
// and FastSSSBSDF, the per-shading-point BSDF with the three composited
// layer colours. The BSDF lights itself as a rough diffuse surface only for
// secondary shading (eval); otherwise its traceForward runs the Naive or the
// Fast subsurface estimator (FastSSSEstimators.cpp) and writes the estimate
// to the result and the render channels.
//
// Ownership: the material owns its FastSSSMaterial; BSDFs are lent from the
// calling thread's pool by lend() and given back by giveBack(). Threads:
// begin/end while nothing shades; lend, giveBack, eval and traceForward on
// every render thread at once, each touching only its thread's pool and
// reading the values, which change only at the host's update.
#pragma once
#include "framework/base/Table.h"
#include "platform/core/TeskShading.h"
#include "shading/brdflib/BRDFPool.h"
#include "shading/sss/hostfastsss/FastSSSLayers.h"
#include "shading/sss/hostfastsss/FastSSSLightMap.h"
#include "shading/sss/hostfastsss/FastSSSParams.h"

class ShadeContext;
class Texmap;

namespace fastsss {

// What the host's update copies from the block (Texmap: null when off).
struct FastSSSValues {
  float traceDepth = 1, radialExponent = 1;
  int subdivs = 8;
  float shallowRadius = 5, deepRadius = 10, backRadius = 10;
  Color shallowColor{0.616f, 0.584f, 0.357f}, deepColor{0.8f, 0, 0}, backColor{1, 0, 0};
  float colorExponent = 1;
  Texmap *bumpTexmap = nullptr, *shallowTexmap = nullptr, *deepTexmap = nullptr, *backTexmap = nullptr;
  float bumpAmount = 0.3f, shallowAmount = 1, deepAmount = 1, backAmount = 1;
  float diffuseRoughness = 0.25f;
  int bumpOn = 1, shallowOn = 1, deepOn = 1, backOn = 1;
  int algorithm = fsssFast;
  float backscatterDepth = 0;
};

class FastSSSBSDF;
struct FastSSSMaterial;

// The evaluation flag of a light's diffuse part (BRDFSampler::eval's bit 0).
constexpr int kEvalDiffuse = 1;

class FastSSSBSDF : public TUtils::BRDFSampler, public TUtils::BSDFSampler {
public:
  // BRDFSampler.
  Color getDiffuseColor(Color& lightMult) override;
  Color getLightMult(Color& lightMult) override { return getDiffuseColor(lightMult); }
  TUtils::Vector getDiffuseNormal(const TUtils::TeskContext& rc) override;
  Color eval(const TUtils::TeskContext& rc, const TUtils::Vector& direction, Color& lightColor, Color& origLightColor,
             float probLight, int flags) override;
  int useIrradianceMap() override { return 1; }
  void traceForward(TUtils::TeskContext& rc, int doDiffuse) override;
  Color getTransparency(const TUtils::TeskContext&) override { return Color(0.0f); }
  // BSDFSampler: this BRDF on every side but the back.
  TUtils::BRDFSampler* getBRDF(TUtils::BSDFSide side) override;

  // The estimators (FastSSSEstimators.cpp).
  Color naiveEstimate(TUtils::TeskContext& rc);
  Color fastEstimate(TUtils::TeskContext& rc, int doDiffuse);

  Color colour;             // shallow + deep: the diffuse colour of secondary shading
  int weighLights = 0;      // the light manager weighs light samples at the context
  float roughness = 0;
  int two_sided = 0;
  const FastSSSMaterial* material = nullptr;
  FastSSSLayers layers;     // composited shallow, deep, back
  int secondary = 0;        // 1: a rough diffuse BSDF for direct light
  TUtils::Vector normal;    // the shading normal at the point
};

// Whether a context is shaded as secondary: any of the ray flags 0x41030
// (GI, pass-through, glossy, off the camera path), a diffuse bounce before
// it, no all-channels flag, or the frame's secondary shading switched on.
// A pre-pass camera ray (kind rayKindGlossyMap at depth 0, which the
// core's pre-pass marks as a GI ray) counts as a camera ray here.
bool secondaryShading(const TUtils::TeskContext& rc, bool frameSecondary);
// The ray flags of a context as the material reads them (the pre-pass mark
// above taken off).
unsigned materialRayFlags(const TUtils::TeskContext& rc);

struct FastSSSMaterial {
  FastSSSMaterial() : lightMaps{SSSLightMap(this), SSSLightMap(this)} {}
  ~FastSSSMaterial() { end(nullptr); }
  FastSSSMaterial(const FastSSSMaterial&) = delete;
  FastSSSMaterial& operator=(const FastSSSMaterial&) = delete;

  // Render begin: pools for the renderer's threads; Fast registers both map
  // owners with the renderer (the registration is this core's pre-pass
  // switch), Naive none. The pre-pass settings are the block's at time 0.
  void begin(TUtils::TeskRenderer* renderer, int prepassRate, int interpolationSamples);
  // Render end: the pools and the channel list freed, the owners out of the renderer.
  void end(TUtils::TeskRenderer* renderer);
  // A BSDF for the point (null without pools): the layer colours from the
  // maps at `sc` (the host shade context of the point; null: no maps).
  TUtils::BSDFSampler* lend(TUtils::TeskContext& rc, ShadeContext* sc);
  void giveBack(TUtils::TeskContext& rc, TUtils::BSDFSampler* bsdf) { pools.giveBack(rc, bsdf); }

  // The layer colours at the point before compositing.
  Color layerColor(ShadeContext* sc, Texmap* map, const Color& K, float amount) const;

  FastSSSValues v;
  SSSLightMap lightMaps[2];  // shallow and deep; back
  TUtils::PerThreadPools<FastSSSBSDF> pools;
  TUtils::Table<int> renderChannels{100};
  int frameSecondary = 0;  // this core's frames have no secondary-shading switch: off
};

}  // namespace fastsss
