// Lambert reflection with optional Oren-Nayar roughness and transparency,
// with cosine-weighted sampling of its diffuse child rays. Used through
// PoolElement; the creator fills every field (elements are reused as they
// are):
//   diffuseColor      reflectance that reaches the viewer
//   transparency      what passes to the layers below (light and alpha)
//   powerHeuristic    non-zero: eval weights light samples against the BSDF's own sampling
//   sideSelect        see bsdfAnswersSide
//   uAxis,vAxis,wAxis sampling frame, built by getNewContext
//   backSide          the context's back-face flag at creation
//   orenNayarA/B, roughness  Oren-Nayar coefficients and switch (setRoughness)
//   useIrradianceMapSwitch   what useIrradianceMap answers (1 from creators)
//   evaluationNormal  the normal eval uses, chosen by getBRDF
//   storedNormal      the shading normal, reversed for flipped normals (initHit)
#pragma once
#include "platform/core/TeskShading.h"

namespace TUtils {

class MyDiffuseBRDF : public BRDFSampler, public BSDFSampler {
public:
  // Sets the Oren-Nayar coefficients from the roughness sigma; sigma <= 0
  // gives plain Lambert.
  void setRoughness(float sigma);
  // Sets the back-side marker and the stored normal from the context's hit.
  void initHit(const TeskContext& rc);

  Color getDiffuseColor(Color& lightMult) override;
  Color getLightMult(Color& lightMult) override { return getDiffuseColor(lightMult); }
  Color eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor, float probLight,
             int flags) override;
  int useIrradianceMap() override { return useIrradianceMapSwitch ? 1 : 0; }
  void traceForward(TeskContext& rc, int doDiffuse) override;
  Color getTransparency(const TeskContext&) override { return transparency; }
  TeskContext* getNewContext(TeskContext& rc, int& streamId, int pass) override;
  float setupContext(const TeskContext& parent, TeskContext& child, float u, int pass) override;

  BRDFSampler* getBRDF(BSDFSide side) override;

  Color diffuseColor;
  Color transparency;
  int powerHeuristic = 0;
  int sideSelect = 0;
  Vector uAxis, vAxis, wAxis;
  int backSide = 0;
  float orenNayarA = 1, orenNayarB = 0;
  int roughness = 0;
  int useIrradianceMapSwitch = 1;
  Vector evaluationNormal;
  Vector storedNormal;

protected:
  // A diffuse child ray about the normal n (the sampling frame's w axis).
  TeskContext* spawnAbout(TeskContext& rc, const Vector& n, int& streamId);
  // A cosine-weighted direction about the frame; weight 0 below gnormal.
  float sampleAbove(const Vector& gnormal, TeskContext& child, float u);
};

// The diffuse BSDF for materials that shade the side the ray arrives from
// (the renderer's default material, the test material): side selection on,
// and on a back-face hit the diffuse child rays leave about the reversed
// normal, so the far side of a wall gets its bounce light as well.
class TwoSidedDiffuseBRDF : public MyDiffuseBRDF {
public:
  TwoSidedDiffuseBRDF();
  TeskContext* getNewContext(TeskContext& rc, int& streamId, int pass) override;
  float setupContext(const TeskContext& parent, TeskContext& child, float u, int pass) override;
};

}  // namespace TUtils
