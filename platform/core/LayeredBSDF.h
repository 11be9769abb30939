// The core's layered BSDF: a stack of other plug-ins' BSDFs shaded as one,
// which layering plug-ins (the layered BRDF, the two-sided material) fill per
// shading point: setRenderChannels, setNumBSDFs, setTransparency, then one
// setBSDF per layer, layer 0 the outermost.
//
// The combination rule. Layer i has a colour c_i (what the layer lets
// through: white passes everything, black gives the layer its full weight),
// clamped into [0, 1], and its BSDF's own transparency t_i (white without a
// BSDF); its weight is w_i = 1 - c_i. Stacked (the default), light reaches
// layer i through the layers above it:
//   W_i = w_i * P_i,  P_0 = 1,  P_(i+1) = P_i * (c_i + w_i * t_i),
// and what passes the whole stack is P_n. Additive, every layer takes its
// own weight, W_i = w_i, scaled down per component by S = sum w_i (1 - t_i)
// where S exceeds 1, and what passes is 1 - sum W_i (1 - t_i). The overall
// transparency T (clamped into [0, 1]) passes first: every weight is
// multiplied by 1 - T and the BSDF lets through T + (1 - T) * (what passes the
// layers). So the weights and the light let through add up to at most 1:
// a stack of BSDFs that reflect at most what they do not let through never
// reflects more than the light it receives. Zero layers let everything
// through.
//
// A layer's flag marks a BSDF that was made for the hit seen from the other
// side (its normals reversed): the layer is shaded, and its light samples
// evaluated, with the context's normals reversed and its back-side flag
// inverted, and asked for the BRDF of the side that view faces.
//
// The layers shade in this BSDF's own traceForward (each layer's own
// forward shading behind its weight, the ray weight scaled by it); light
// samples through eval are the weighted sum of the layers' evals. It offers
// no sub-BSDFs to the core's sub-BSDF road (their weights are not the chain
// of light multipliers that road assumes). The result goes to the render
// channels of the table setRenderChannels gave, when the context collects
// channels.
//
// Ownership: the layers' BSDFs belong to their plug-ins, which the filler
// gives them back to (getNumBSDFs, getBSDF); the channel table to the
// filler. An element lives in a pool of the filler's and is reused: every
// set-up starts with setNumBSDFs. Threads: one element is used by the
// thread that filled it, with that thread's context.
#pragma once
#include "framework/base/Table.h"
#include "framework/base/TeskCoreApi.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskShading.h"

#include <vector>

namespace TUtils {

// Reverses the context's shading normals (the smooth, geometric and diffuse
// normal) and leaves its normal-flip flag alone: a material that shows the
// surface's other side to a sub-material builds it so.
inline void reverseNormals(TeskContext& rc) {
  rc.rayresult.normal = -rc.rayresult.normal;
  rc.rayresult.gnormal = -rc.rayresult.gnormal;
  rc.rayresult.diffuseNormal = -rc.rayresult.diffuseNormal;
}

// The context's hit seen from the surface's other side for the life of the
// object (when `on`): the shading normals reversed (reverseNormals) and the
// back-side flag inverted, put back exactly after. How a layer made for that
// side is made and shaded.
class HitFromOtherSide {
public:
  HitFromOtherSide(TeskContext& rc, bool on);
  ~HitFromOtherSide();
  HitFromOtherSide(const HitFromOtherSide&) = delete;
  HitFromOtherSide& operator=(const HitFromOtherSide&) = delete;

private:
  TeskContext* rc;
  Vector normal, gnormal, diffuseNormal;
  int backFace;
};

class TESK_CORE_API LayeredBSDF : public BRDFSampler, public BSDFSampler {
public:
  LayeredBSDF() = default;
  virtual ~LayeredBSDF();
  LayeredBSDF(const LayeredBSDF&) = delete;
  LayeredBSDF& operator=(const LayeredBSDF&) = delete;

  // The ids of the render channels the result goes to (null: none); kept.
  void setRenderChannels(Table<int>* channelIds) { channels = channelIds; }
  // n empty layers (no BSDF, colour white, flag 0) for the context's hit;
  // `additive` non-zero selects the additive combination.
  void setNumBSDFs(TeskContext& rc, int n, int additive);
  void setTransparency(const Color& t);
  // Layer i's BSDF (may be null), colour and flag; an index outside the
  // layers is ignored.
  void setBSDF(int i, BSDFSampler* bsdf, const Color& color, int flag);
  int getNumBSDFs() const { return int(layers.size()); }
  // Null for an index outside the layers.
  BSDFSampler* getBSDF(int i) const;

  // Layer i's colour and flag as set (white and 0 outside the layers).
  Color getLayerColor(int i) const { return i >= 0 && i < getNumBSDFs() ? layers[size_t(i)].color : Color(1.0f); }
  int getLayerFlag(int i) const { return i >= 0 && i < getNumBSDFs() ? layers[size_t(i)].flag : 0; }
  // Layer i's weight by the rule above (black outside the layers).
  Color getLayerWeight(int i);
  // The layered BSDF's transparency by the rule above.
  Color getTransparency(const TeskContext& rc) override;

  // BRDFSampler: the layers' answers, weighted.
  Color getDiffuseColor(Color& lightMult) override;
  Vector getDiffuseNormal(const TeskContext& rc) override;
  Color getLightMult(Color& lightMult) override;
  Color eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor,
             float probLight, int flags) override;
  void multiplyLight(float k) override;
  void lightFinished(int x) override;
  int useIrradianceMap() override;
  void traceForward(TeskContext& rc, int doDiffuse) override;
  int getSubdivs(const TeskContext& rc) override;
  Color getSelfIllumination(const TeskContext& rc) override;

  // BSDFSampler: the layered BSDF answers for every hit through its front.
  BRDFSampler* getBRDF(BSDFSide side) override { return side == bsdfSideFront ? this : nullptr; }

private:
  struct Layer {
    BSDFSampler* bsdf = nullptr;
    Color color{1, 1, 1};
    int flag = 0;
    // Filled by prepare: the BRDF of the side the layer is seen from, its
    // weight and its BSDF's own transparency.
    BRDFSampler* brdf = nullptr;
    Color weight, transparency{1, 1, 1};
  };
  // The layers' BRDFs and weights for the hit, once per set-up.
  void prepare(const TeskContext& rc);

  std::vector<Layer> layers;
  Table<int>* channels = nullptr;
  TeskContext* owner = nullptr;  // the context of setNumBSDFs
  Color overall;                 // T
  Color passed{1, 1, 1};         // what passes the whole BSDF
  int additive = 0;
  bool prepared = false;
};

}  // namespace TUtils

namespace TUtils {

inline HitFromOtherSide::HitFromOtherSide(TeskContext& c, bool on)
    : rc(on ? &c : nullptr), normal(c.rayresult.normal), gnormal(c.rayresult.gnormal),
      diffuseNormal(c.rayresult.diffuseNormal), backFace(c.rayresult.backFace) {
  if (!rc) return;
  reverseNormals(c);
  c.rayresult.backFace = backFace ? 0 : 1;
}

inline HitFromOtherSide::~HitFromOtherSide() {
  if (!rc) return;
  rc->rayresult.normal = normal;
  rc->rayresult.gnormal = gnormal;
  rc->rayresult.diffuseNormal = diffuseNormal;
  rc->rayresult.backFace = backFace;
}

}  // namespace TUtils
