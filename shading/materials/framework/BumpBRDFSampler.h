// Bump and normal mapping by wrapping: a plug-in that owns a base BSDF (a
// BRDF plug-in or a material) computes a perturbation of the shading normal
// from a texture (computeBump), applies it to the context while the base
// builds its BSDF (applyBump), and lends the core a BumpBRDFSampler that
// forwards every BRDF operation to the base and applies the perturbation
// again where the core calls after the context was restored: the diffuse
// normal and traceForward (which also writes the bumped normal in the
// screen's frame to channelScreenNormal). BumpParams is the record of bump
// settings the bump plug-ins embed; BumpProvider runs their newBSDF and
// deleteBSDF over it and their per-thread wrapper pools.
//
// Ownership: a wrapper owns neither base; it lives from the newBSDF that
// fills it to the deleteBSDF that gives it back. The pools exist from the
// owner's frameBegin to its frameEnd.
// Threads: newBSDF, deleteBSDF and the wrapper's operations run on every
// render thread at once and touch only the calling thread's pool and
// context; BumpParams changes only at frame start.
#pragma once
#include "framework/base/PluginBase.h"
#include "framework/base/Vector.h"
#include "shading/brdflib/BRDFPool.h"

namespace TUtils {

class BSDFInterface;
class TextureInterface;
class TextureFloatInterface;

// The values of `map_type`, plus bumpModeNone.
enum BumpMode : int {
  bumpModeTextureDifferences = 0,  // bump by differences of the texture's output
  bumpModeTangentNormal = 1,       // normal map in tangent space
  bumpModeObjectNormal = 2,
  bumpModeCameraNormal = 3,
  bumpModeWorldNormal = 4,
  bumpModeTextureBump = 5,  // the texture's own bump output
  bumpModeExplicitNormal = 6,
  bumpModeNone = 7,  // no perturbation: the wrapper only forwards
};

struct BumpParams {
  float amount = 0;        // bump_tex_mult
  int offsetPoint = 0;     // bump_shadows: the shading point moves too (mode 0)
  int mapType = 0;         // map_type
  BSDFInterface* base = nullptr;  // the base plug-in's EXT_BSDF, looked up at frame start
  TextureInterface* colorTex = nullptr;
  TextureFloatInterface* floatTex = nullptr;
  TextureFloatInterface* amountTex = nullptr;
  PluginBase* normalUVWGen = nullptr;
  int mayaCompatible = 0;
  int bumpForShadows = 1;  // compute_bump_for_shadows
  float deltaScale = 1;    // bump_delta_scale

  // Whether newBSDF wraps (and so deleteBSDF unwraps) the base's BSDFs.
  bool wraps() const;
};

class BumpBRDFSampler : public BRDFSampler, public BSDFSampler {
public:
  void init(BSDFSampler* baseBSDF, const Vector& bumpVector, const Vector& pointOffset, int backSide, int mode);

  Color getDiffuseColor(Color& lightMult) override { return baseBRDF->getDiffuseColor(lightMult); }
  Vector getDiffuseNormal(const TeskContext& rc) override;
  Color getLightMult(Color& lightMult) override { return baseBRDF->getLightMult(lightMult); }
  Color eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor,
             float probLight, int flags) override {
    return baseBRDF->eval(rc, direction, lightColor, origLightColor, probLight, flags);
  }
  void multiplyLight(float x) override { baseBRDF->multiplyLight(x); }
  void lightFinished(int i) override { baseBRDF->lightFinished(i); }
  int useIrradianceMap() override { return baseBRDF->useIrradianceMap(); }
  void traceForward(TeskContext& rc, int doDiffuse) override;
  int getSubdivs(const TeskContext& rc) override { return baseBRDF->getSubdivs(rc); }
  Color getTransparency(const TeskContext& rc) override { return baseBRDF->getTransparency(rc); }
  Color filterTracedColor(const TeskContext& rc, const Color& c) override {
    return baseBRDF->filterTracedColor(rc, c);
  }
  Color getAlphaContribution(const TeskContext& rc, const Color& c) override {
    return baseBRDF->getAlphaContribution(rc, c);
  }
  TeskContext* getNewContext(TeskContext& rc, int& streamId, int pass) override {
    return baseBRDF->getNewContext(rc, streamId, pass);
  }
  float setupContext(const TeskContext& parent, TeskContext& child, float u, int pass) override {
    return baseBRDF->setupContext(parent, child, u, pass);
  }
  RenderChannelsInfo* getRenderChannels() override { return baseBRDF->getRenderChannels(); }
  int getNumSubBRDFs() override { return baseBRDF ? baseBRDF->getNumSubBRDFs() : 0; }
  BRDFSampler* getSubBRDF(int i, Color& weight) override { return baseBRDF ? baseBRDF->getSubBRDF(i, weight) : nullptr; }
  Color getSelfIllumination(const TeskContext& rc) override {
    return baseBRDF ? baseBRDF->getSelfIllumination(rc) : Color(0.0f);
  }

  BRDFSampler* getBRDF(BSDFSide side) override;
  TeskVolume* getVolume(const TeskContext& rc) override { return baseBSDF->getVolume(rc); }

  Vector bumpVector;
  Vector pointOffset;
  int backSide = 0;  // the context's back-side flag when the wrapper was filled
  int mode = bumpModeNone;
  BRDFSampler* baseBRDF = nullptr;
  BSDFSampler* baseBSDF = nullptr;
};

// The perturbation rule: the normal `n` by the mode's rule (w = v, or -v on
// a context whose normals are flipped).
Vector bumpedNormal(int mode, const Vector& v, const Vector& n, bool flipped);
// The rule on the context's shading normal; in mode 0 the hit point moves by
// the offset too (added when `backSide` is the context's back-side flag,
// subtracted otherwise).
void applyBump(int mode, const Vector& v, const Vector& offset, int backSide, TeskContext& rc);
// The perturbation at the context into v and offset (zero on entry): 1, or
// 0 when the bump is skipped (a shadow ray without bump for shadows).
int computeBump(const BumpParams& params, TeskContext& rc, Vector& v, Vector& offset);
// The bumped normal n in the screen frame of the context's ray (channel 131):
// (0, 0, 1) for a degenerate frame.
Vector screenFrameNormal(const TeskContext& rc, const Vector& n);

// newBSDF and deleteBSDF of a bump plug-in over its settings and pools.
class BumpProvider {
public:
  explicit BumpProvider(const BumpParams& params) : params(params) {}
  void beginFrame(int threadCount) { pools.init(threadCount); }
  void endFrame() { pools.freeMem(); }
  BSDFSampler* newBSDF(TeskContext& rc, int flags);
  void deleteBSDF(TeskContext& rc, BSDFSampler* bsdf);

  const BumpParams& params;
  PerThreadPools<BumpBRDFSampler> pools;
};

}  // namespace TUtils
