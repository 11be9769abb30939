// The BSDF of BRDFHair3 at one shading point: a strand shaded with four
// lobes (HairLobeTable.h): diffuse, a primary and a secondary specular
// highlight (one lobe function, two widths and colours) and transmission,
// each normalised through the plug-in's tables, evaluated for light
// samples (weighed against its own sampling when the core asks for that),
// sampled for continuation rays (one lobe chosen by its share of the
// colour, its direction drawn from the tables), with the strand's
// transparency split between the two sides of the strand (HairBSDFBase)
// and its share of the render channels. Used through PoolElement;
// MaxHairBSDF::init fills every field but `pass` (getBRDF) and rayStart
// (getNewContext). The tables are the plug-in's, shared by every thread.
//
// Threads: an element belongs to one shading point of one thread.
#pragma once
#include "shading/materials/brdfhair/HairBSDFBase.h"
#include "shading/materials/brdfhair/HairHitData.h"

namespace TUtils {

class HairLobeTable;

// The plug-in's values for one shading point (BRDFHair3::initBSDF).
struct MaxHairInputs {
  Color overall;
  Color primary;
  Color secondary;
  Color transmission;
  float primaryGlossiness = 0, secondaryGlossiness = 0;
  float transmissionGlossinessLength = 0, transmissionGlossinessWidth = 0;
  int simplifyForGI = 0, useCachedGI = 1, secondaryLockToTransmission = 1;
  HairLobeTable* specularTable = nullptr;
  HairLobeTable* transmissionTable = nullptr;
  HairLobeTable* diffuseTable = nullptr;
};

class MaxHairBSDF : public HairBSDFBase {
public:
  // The render channels the BSDF writes (the core's identifiers).
  enum Channel : int {
    channelLighting = 101,
    channelSpecularShaded = 102,
    channelTransmissionShaded = 103,
    channelRawShadow = 105,
    channelRawSpecular = 106,
    channelLightingRaw = 107,
    channelGIShaded = 108,
    channelGIRaw = 110,
    channelRawLight = 111,
    channelRawTotalShadow = 112,
    channelSpecularFilter = 118,
    channelTransmissionRaw = 119,
    channelTransmissionFilter = 120,
    channelTransmissionTotal = 121,
    channelShadowRatio = 128,
    channelDiffuseTotal = 129,
    channelRawTotal = 130,
  };

  void init(const TeskContext& rc, const HairHitData& hit, const MaxHairInputs& in);

  Color getDiffuseColor(Color& lightMult) override { return getLightMult(lightMult); }
  Color getLightMult(Color& lightMult) override;
  Color eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor, float probLight,
             int flags) override;
  void multiplyLight(float m) override;
  void lightFinished(int) override;
  int useIrradianceMap() override { return 2 + (useCachedGI ? 1 : 0); }
  void traceForward(TeskContext& rc, int doDiffuse) override;
  TeskContext* getNewContext(TeskContext& rc, int& streamId, int mode) override;
  float setupContext(const TeskContext& parent, TeskContext& child, float u, int flags) override;

  // The lobes' probability values (2 pi times the density per solid angle)
  // of the world direction L.
  float primaryPdf(const Vector& L) const;
  float secondaryPdf(const Vector& L) const;
  float transmissionPdf(const Vector& L) const;
  float diffusePdf(const Vector& L) const;
  // The four lobes' values for light from L before their colours and any
  // weighting (eval's a, p, s, e).
  struct Lobes {
    float diffuse = 0, primary = 0, secondary = 0, transmission = 0;
  };
  Lobes lobes(const Vector& L, const Vector& D) const;
  Vector toLocalFrame(const Vector& w) const;

  // diffuse, transparency and strandDir (strandIn) are HairBSDFBase's.
  Color primary, secondary, transmission, total;
  float primaryWidth = 1, secondaryWidth = 1, transLengthWidth = 1, transWidthWidth = 1;
  int simplifyForGI = 0, useCachedGI = 1;
  float probDiffuse = 0, probPrimary = 0, probSecondary = 0, probTransmission = 0;
  Vector frameX, frameY, frameZ;
  float toLocal[3][3] = {};
  Vector rayLocal;
  Vector rayDirection;  // D, the incoming ray
  HairLobeTable* specularTable = nullptr;
  HairLobeTable* transmissionTable = nullptr;
  HairLobeTable* diffuseTable = nullptr;
  int weightLights = 0;
  float rayStart = 0;
  int channelsOn = 0;
  Color lightDiffuse, lightShadow, lightSpecular, lightTrans;
  Color totalDiffuse, totalShadow, totalSpecular, totalTrans;

private:
  float specularPdf(const Vector& L, float width) const;
};

}  // namespace TUtils
