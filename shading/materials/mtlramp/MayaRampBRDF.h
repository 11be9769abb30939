// The per-shading-point BSDF of the Maya ramp material: ramp-coloured
// diffuse light and a ramp-coloured highlight per light sample (eval), and
// in traceForward the traced reflection and refraction, the environment,
// ambient and incandescence colours. It points at the material's ramps,
// which stay unchanged while anything shades. Used through PoolElement;
// init fills every field (elements are reused as they are).
//
// Threads: one element per shading point on one render thread; init, eval
// and traceForward write only the element, the context's result and the
// light colours they are given.
#pragma once
#include "framework/base/Matrix.h"
#include "platform/core/TeskShading.h"
#include "shading/materials/mtlramp/Ramp.h"

namespace TUtils {

class VolumetricInterface;

// What the material hands to MayaRampBRDF::init for one shading point.
struct MayaRampInputs {
  const ColorRamp* colorRamp = nullptr;
  float diffuseAmount = 1;
  AColor ambient{0, 0, 0, 1};
  const ColorRamp* specularRamp = nullptr;
  const FloatRamp* rollOffRamp = nullptr;
  float eccentricity = 0.5f;
  float specularity = 1;
  int refractions = 0;
  int refractionLimit = -1;
  float ior = 1.55f;
  VolumetricInterface* volumeInterface = nullptr;
  const ColorRamp* incandescenceRamp = nullptr;
  const ColorRamp* transparencyRamp = nullptr;
  const ColorRamp* environmentRamp = nullptr;
  const FloatRamp* reflectivityRamp = nullptr;
  int reflectionLimit = 0;
};

// The highlight exponent of a glossiness: 1/(1 - g)^3.5 - 1, or -1 (no
// highlight) above 0.9999.
float glossinessToExponent(float g);

class MayaRampBRDF : public BRDFSampler, public BSDFSampler {
public:
  void init(TeskContext& rc, const MayaRampInputs& in);

  Color getDiffuseColor(Color& lightMult) override;
  Color getLightMult(Color& lightMult) override;
  Color eval(const TeskContext& rc, const Vector& L, Color& lightColor, Color& origLightColor, float probLight,
             int flags) override;
  int useIrradianceMap() override { return 1; }
  void traceForward(TeskContext& rc, int) override;
  Color getTransparency(const TeskContext&) override { return transparency; }
  TeskContext* getNewContext(TeskContext&, int&, int) override { return nullptr; }
  float setupContext(const TeskContext&, TeskContext&, float, int) override { return 0; }

  BRDFSampler* getBRDF(BSDFSide side) override;
  TeskVolume* getVolume(const TeskContext& rc) override;

  const ColorRamp* colorRamp = nullptr;
  float diffuseAmount = 1;
  const ColorRamp* specularRamp = nullptr;
  const FloatRamp* rollOffRamp = nullptr;
  float exponent = 0;
  float specularity = 1;
  const ColorRamp* incandescenceRamp = nullptr;
  const ColorRamp* environmentRamp = nullptr;
  const FloatRamp* reflectivityRamp = nullptr;
  int refractions = 0;
  int refractionLimit = -1;
  float ior = 1.55f;
  VolumetricInterface* volumeInterface = nullptr;
  Matrix toLocal;
  int backSide = 0;
  int reflectionLimit = 0;
  bool notFullyTransparent = true;
  Color transparency;
  AColor ambient;
  bool brightnessMode = false;
  float brightnessSum = 0;
  Vector normal;  // the context's shading normal at init (reversed for flipped normals)

private:
  float facingAngle(const TeskContext& rc) const;
  Color traced(TeskContext& rc, const Vector& dir, unsigned flags, float q) const;
};

}  // namespace TUtils
