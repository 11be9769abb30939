/*
 * Turns the direction of the shading normal into a shaped grey value. frameBegin does the work
 * that is the same for a whole frame: it normalises the custom vector, picks the measuring method
 * as a member pointer and limits bias and gain. getTexFloat then calls through that pointer,
 * brings the cosine or component into [0, 1], passes it to shape and inverts last. The frame's
 * results are shared by the render threads, so frameBegin has to finish before look-ups start.
 */
#include "textures/xsistyle/TexSurfIncidence.h"

#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"

#include <cmath>

namespace TUtils {

namespace {

double dot(const Vector& a, const Vector& b) {
  return double(a.x) * double(b.x) + double(a.y) * double(b.y) + double(a.z) * double(b.z);
}

// Into [lo, hi]; a NaN takes lo.
float clampShape(float v) {
  if (!(v >= TexSurfIncidence::minShape)) return TexSurfIncidence::minShape;
  return v > TexSurfIncidence::maxShape ? TexSurfIncidence::maxShape : v;
}

}  // namespace

void TexSurfIncidence::declareParams(ParamBlock<TexSurfIncidence> p) {
  using T = TexSurfIncidence;
  p.Int("inc_mode", 0, "Incidence mode").bind(&T::incMode);
  p.Float("bias", 100.0f, "Controls the contrast between dark and light areas of shading").bind(&T::bias);
  p.Float("gain", 100.0f, "Controls the brightness of the effect").bind(&T::gain);
  p.Vector("custom_vector", Vector(0, 0, 0), "custom vector").bind(&T::customVector);
  p.Int("invert", 0, "Invert if enabled").bind(&T::invert);
  p.Int("range", 0, "Range (0 - 0 to 90 degrees, 1 - 0 to 180 degrees)").bind(&T::range);
}

double TexSurfIncidence::normalX(const TeskContext& rc) const { return rc.rayresult.normal.x; }
double TexSurfIncidence::negNormalX(const TeskContext& rc) const { return -double(rc.rayresult.normal.x); }
double TexSurfIncidence::normalY(const TeskContext& rc) const { return rc.rayresult.normal.y; }
double TexSurfIncidence::negNormalY(const TeskContext& rc) const { return -double(rc.rayresult.normal.y); }
double TexSurfIncidence::normalZ(const TeskContext& rc) const { return rc.rayresult.normal.z; }
double TexSurfIncidence::negNormalZ(const TeskContext& rc) const { return -double(rc.rayresult.normal.z); }
// The minus makes a normal pointing straight back along the ray give 1, one at right angles to it
// 0, and one pointing along the ray -1.
double TexSurfIncidence::facing(const TeskContext& rc) const { return -dot(rc.rayresult.normal, rc.rayDir); }
double TexSurfIncidence::normalDotVector(const TeskContext& rc) const { return dot(rc.rayresult.normal, customVector); }
double TexSurfIncidence::negVectorDotNormal(const TeskContext& rc) const {
  return -dot(customVector, rc.rayresult.normal);
}
double TexSurfIncidence::vectorDotRay(const TeskContext& rc) const { return dot(customVector, rc.rayDir); }

void TexSurfIncidence::frameBegin(TeskRenderer* renderer) {
  TeskTextureFloat::frameBegin(renderer);
  // A zero vector becomes NaN components: its modes then give 0.
  const float len = std::sqrt(float(dot(customVector, customVector)));
  // Overwrites the bound member itself, so the dot products need no division of their own; the
  // vector as it was entered is no longer held here.
  customVector = Vector(customVector.x / len, customVector.y / len, customVector.z / len);
  // A mode's number is its position in this table, so entries must keep their order, and the
  // repeated ones must stay to hold modes 9 and 11 in place.
  static const Incidence byMode[] = {
      &TexSurfIncidence::normalX,         &TexSurfIncidence::negNormalX,         &TexSurfIncidence::normalY,
      &TexSurfIncidence::negNormalY,      &TexSurfIncidence::normalZ,            &TexSurfIncidence::negNormalZ,
      &TexSurfIncidence::facing,          &TexSurfIncidence::normalDotVector,    &TexSurfIncidence::negVectorDotNormal,
      &TexSurfIncidence::negVectorDotNormal, &TexSurfIncidence::vectorDotRay,    &TexSurfIncidence::vectorDotRay,
  };
  incidence = incMode >= 0 && incMode < int(std::size(byMode)) ? byMode[incMode] : &TexSurfIncidence::negNormalX;
  // The limits are kept apart from the parameters so that the test below can tell whether anything
  // was changed: a bias of 100 is used as 0.999 and reported.
  frameBias = clampShape(bias);
  frameGain = clampShape(gain);
  ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr;
  if (log && (frameBias != bias || frameGain != gain))
    log->warning("TexSurfIncidence \"%s\": bias %g and gain %g are taken as %g and %g (each within [%g, %g])\n",
                 getPluginName() ? getPluginName() : "", double(bias), double(gain), double(frameBias),
                 double(frameGain), double(minShape), double(maxShape));
}

// Bias bends f into h, then gain bends h about 0.5 in two mirrored halves. With b = g = 0.25, f =
// 0.5 gives h = 0.5 / 2 = 0.25, then l = 1 and the result 0.25 / 2 = 0.125; an h of 0.75 gives l =
// -1 and -1.75 / -2 = 0.875. Both halves give 0.5 at h = 0.5, so the curve has no step there.
float TexSurfIncidence::shape(float f, float b, float g) {
  const float h = f / ((1 / b - 2) * (1 - f) + 1);
  const float l = (1 / g - 2) * (1 - 2 * h);
  return h < 0.5f ? h / (l + 1) : (l - h) / (l - 1);
}

float TexSurfIncidence::getTexFloat(TeskContext& rc) {
  // The pointer is null until the first frameBegin.
  if (!incidence) return 0;
  float f = float((this->*incidence)(rc));
  // Without this step directions with a negative cosine all clamp to 0; with it -1, 0 and 1 become
  // 0, 0.5 and 1.
  if (range) f = 0.5f * f + 0.5f;
  // Has to come before shape, whose denominators stay above zero for f in [0, 1].
  f = f > 1 ? 1 : (f > 0 ? f : 0);  // a NaN gives 0
  const float m = shape(f, frameBias, frameGain);
  if (invert) return 1 - m;
  return m > 1 ? 1 : (m > 0 ? m : 0);
}

}  // namespace TUtils
