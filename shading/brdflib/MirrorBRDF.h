// Perfect specular reflection traced by the core, with a depth limit (an
// exit colour past it) and a fade to the environment near a maximum
// distance. Used through PoolElement; the creator fills every field:
//   filterColor    the reflection colour
//   exitColor      returned at or past the maximum depth
//   transparency   what passes to the layers below
//   disabled       non-zero: no reflection child is made
//   backSide       the context's back-face flag at creation
//   sideSelect     see bsdfAnswersSide
//   trace          non-zero: the reflection is traced (and the depth limit applies)
//   alphaMode      0: alpha follows the transparency; 2: the child inherits bit 0 of the ray flags
//   distanceLimit  non-zero: reflection rays end at maxDistance, fading over the last falloff fraction
//   maxDepth, maxDistance, falloff
//   lastChild      the last child context made (null from the creator)
#pragma once
#include "platform/core/TeskShading.h"

namespace TUtils {

class MirrorBRDF : public BRDFSampler, public BSDFSampler {
public:
  Color getDiffuseColor(Color& lightMult) override;
  Color getLightMult(Color& lightMult) override { return getDiffuseColor(lightMult); }
  Color eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor, float probLight,
             int flags) override;
  void traceForward(TeskContext& rc, int doDiffuse) override;
  Color getTransparency(const TeskContext&) override { return transparency; }
  Color filterTracedColor(const TeskContext& rc, const Color& traced) override;
  Color getAlphaContribution(const TeskContext& rc, const Color& c) override;
  TeskContext* getNewContext(TeskContext& rc, int& streamId, int pass) override;
  float setupContext(const TeskContext& parent, TeskContext& child, float u, int pass) override;
  RenderChannelsInfo* getRenderChannels() override;

  BRDFSampler* getBRDF(BSDFSide side) override;

  Color filterColor;
  Color exitColor;
  Color transparency;
  int disabled = 0;
  int backSide = 0;
  int sideSelect = 0;
  int trace = 0;
  int alphaMode = 0;
  int distanceLimit = 0;
  int maxDepth = 0;
  float maxDistance = 0;
  float falloff = 0;
  TeskContext* lastChild = nullptr;
};

}  // namespace TUtils
