/*
 * Places a fluid in the scene by carrying the shading point into fluid space and asking the fluid
 * for its density or colour there. At frameBegin the fluid input is resolved and the placement
 * matrix inverted, so later lookups need no inversion. A density lookup scales the fluid's value
 * and may then blend in a noise texture, for which the shading point is moved for a moment. A
 * colour lookup uses the same fluid-space point but takes neither the scale nor the noise.
 */
#include "textures/mayastyle/TexMayaFluidTransformed.h"

#include "framework/ObjectShadeInstance.h"
#include "framework/ScopedShadingPoint.h"
#include "framework/TeskShadeInstance.h"
#include "platform/core/TeskContext.h"
#include "framework/base/LayerNesting.h"

#include <cmath>

namespace TUtils {

namespace {

// Densities and gains this close to 0 leave the noise out.
constexpr float noiseNegligible = 1e-6f;

}  // namespace

TraceTransform fluidWorldToObject(const TraceTransform& t) {
  const Matrix& m = t.m;
  // Rows of M: a = (m00 m01 m02), ...; the columns are stored.
  const float a = m[0].x, b = m[1].x, c = m[2].x;
  const float d = m[0].y, e = m[1].y, f = m[2].y;
  const float g = m[0].z, h = m[1].z, i = m[2].z;
  // These are the cofactors of M's first row. They give the determinant here and, divided by it,
  // the first column of the inverse.
  const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
  const float det = a * A + b * B + c * C;
  const float s = 1 / det;
  Matrix inv;
  inv.setRow(0, Vector(A * s, -(b * i - c * h) * s, (b * f - c * e) * s));
  inv.setRow(1, Vector(B * s, (a * i - c * g) * s, -(a * f - c * d) * s));
  inv.setRow(2, Vector(C * s, -(a * h - b * g) * s, (a * e - b * d) * s));
  const TracePoint& o = t.offs;
  TracePoint offs;
  // Undoing p -> M p + o gives M^-1 w - M^-1 o, hence the minus sign. With a scale of 2 and an
  // offset of 6 in x, the inverse has scale 0.5 and offset -3, so world x = 8 goes back to 0.5 * 8
  // - 3 = 1.
  offs.x = -(double(inv[0].x) * o.x + double(inv[1].x) * o.y + double(inv[2].x) * o.z);
  offs.y = -(double(inv[0].y) * o.x + double(inv[1].y) * o.y + double(inv[2].y) * o.z);
  offs.z = -(double(inv[0].z) * o.x + double(inv[1].z) * o.y + double(inv[2].z) * o.z);
  return TraceTransform(inv, offs);
}

void TexMayaFluidTransformed::declareParams(ParamBlock<TexMayaFluidTransformed> p) {
  using T = TexMayaFluidTransformed;
  p.Transform("object_to_world", Transform::identity(), "The transformation from object(texture) space to world space.")
      .flag(1)
      .bind(&T::objectToWorld);
  p.Plugin("fluid_tex", EXT_MAYA_FLUID_TEXTURE, "The base texture. Should support the EXT_MAYA_FLUID_TEXTURE interface.")
      .bind(&T::fluidTex);
  p.Float("fluid_value_scale", 1.0f, "Multiplier for the value taken from fluid_tex.").bind(&T::fluidValueScale);
  p.Bool("noise_tex_on", false, "Is the built-in noise enabled ?").bind(&T::noiseTexOn);
  p.Texture("noise_tex", "The fluid's built-in noise.").bind(&T::noiseTex);
  p.TextureFloat("noise_gain", 0.0f, "Tells how much of the noise should be blended with the grid/gradient values.")
      .bind(&T::noiseGain);
  p.Float("noise_size_x", 1.0f, "The X size of the fluid container.").bind(&T::noiseSizeX);
  p.Float("noise_size_y", 1.0f, "The Y size of the fluid container.").bind(&T::noiseSizeY);
  p.Float("noise_size_z", 1.0f, "The Z size of the fluid container.").bind(&T::noiseSizeZ);
}

PluginInterface* TexMayaFluidTransformed::getInterface(PluginInterfaceId id) {
  // Only the colour interface is added here; other requests, the float texture included, go to the
  // base class.
  if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
  return TeskTextureFloat::getInterface(id);
}

void TexMayaFluidTransformed::frameBegin(TeskRenderer* renderer) {
  TeskTextureFloat::frameBegin(renderer);
  // Until this has run, fluid is null and the lookups give density 0 and black.
  fluid = fluidPartOf(fluidTex);
  worldToObject = fluidWorldToObject(objectToWorld);
}

TracePoint TexMayaFluidTransformed::fluidPoint(TeskContext& rc) const {
  const TracePoint& w = rc.rayresult.hitPoint;
  TeskShadeInstance* si = rc.rayresult.shadeInstance;
  // The hit object's own transform takes precedence; object_to_world counts only when there is no
  // shade instance or it does not answer this interface.
  if (auto* osi = si ? static_cast<ObjectShadeInstance*>(si->getInterface(EXT_OBJECT_SHADE_INSTANCE)) : nullptr)
    return TracePoint(osi->worldToObjectPoint(rc, w.toVector()));
  const Matrix& m = worldToObject.m;
  const TracePoint& o = worldToObject.offs;
  // m[0], m[1] and m[2] are columns, so each coordinate gathers one component from all three. The
  // sums are formed in double, like the offset.
  return TracePoint(double(m[0].x) * w.x + double(m[1].x) * w.y + double(m[2].x) * w.z + o.x,
                    double(m[0].y) * w.x + double(m[1].y) * w.y + double(m[2].y) * w.z + o.y,
                    double(m[0].z) * w.x + double(m[1].z) * w.y + double(m[2].z) * w.z + o.z);
}

float TexMayaFluidTransformed::getTexFloat(TeskContext& rc) {
  if (!fluid) return 0;
  // The point is taken before the context is moved below, as fluidPoint reads the hit point from
  // rc.
  const TracePoint p = fluidPoint(rc);
  float v = fluid->getFluidValue(p) * fluidValueScale;
  // Writing the test as !(x > limit) also sends a NaN density out here, before the noise textures
  // are evaluated.
  if (!noiseTexOn || !noiseTex || !noiseGain || !(std::fabs(v) > noiseNegligible)) return v;
  // A gain or noise that leads back here, directly or through others, ends.
  const LayerNesting nesting;
  if (nesting.tooDeep()) return v;
  // The gain is evaluated at the original shading point; only the noise sees the moved one.
  const float gain = noiseGain->getTexFloat(rc);
  if (!(std::fabs(gain) > noiseNegligible)) return v;
  AColor noise;
  {
    // The noise sees the scaled fluid-space point as its world and object
    // position, on no object.
    ScopedShadingPoint moved(rc);
    moved.setShadeInstance(nullptr);
    moved.setPoint(TracePoint(noiseSizeX * p.x, noiseSizeY * p.y, noiseSizeZ * p.z));
    noise = noiseTex->getTexColor(rc);
  }
  // The density is multiplied by a mix of 1 and the noise's mean channel. With v = 0.8, gain 0.5
  // and noise (0.2, 0.4, 0.6), the mean is 0.4 and the result 0.8 * (0.5 + 0.2) = 0.56.
  return v * (1 - gain + gain * (noise.color.r + noise.color.g + noise.color.b) / 3);
}

void TexMayaFluidTransformed::getTexFloatBounds(float& lo, float& hi) {
  lo = hi = 0;
  if (fluid) fluid->getFluidValueBounds(lo, hi);
}

AColor TexMayaFluidTransformed::getTexColor(TeskContext& rc) {
  return AColor(fluid ? fluid->getFluidColor(fluidPoint(rc)) : Color(0, 0, 0), 1);
}

void TexMayaFluidTransformed::getTexColorBounds(AColor& lo, AColor& hi) {
  lo = hi = AColor(0, 0, 0, 1);
  // Only the colour parts are handed over, so the alpha of 1 set above stays in both bounds.
  if (fluid) fluid->getFluidColorBounds(lo.color, hi.color);
}

}  // namespace TUtils
