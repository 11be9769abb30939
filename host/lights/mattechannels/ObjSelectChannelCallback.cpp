/*
 * Does the arithmetic and pixel reads of three float channels that together form a selection
 * matte: a colour, its coverage as a colour, and its coverage as one float. Samples enter through
 * the add and scale operations, and readPixel then turns the stored value into the output pixel.
 * When alphaChannel holds an index, the colour is weighted by the same scalar as the coverage
 * float, so readPixel can divide one by the other and the weights cancel. With a negative
 * alphaChannel the colour uses the base's per-component weighting and is read undivided.
 */
#include "host/lights/mattechannels/ObjSelectChannelCallback.h"

#include <cstring>

namespace TUtils {

namespace {

// Collapses a colour weight to one factor: (1, 0.5, 0) becomes 0.5, and a grey weight keeps its
// value up to rounding.
float mean(const Color& w) { return (w.r + w.g + w.b) * (1.0f / 3.0f); }
float* floats(void* p) { return static_cast<float*>(p); }
const float* floats(const void* p) { return static_cast<const float*>(p); }

// A pixel's own value in a source (the renderer hands one value a pixel).
const float* valueAt(const ChannelBuffer* source, int pixel, int width) {
  // width is the number of floats a pixel takes, so pixel 5 of a three-float channel starts at
  // float 15. A null source, or one without values, gives null, which the callers treat as nothing
  // to read.
  return source && source->values ? floats(source->values) + size_t(width) * size_t(pixel) : nullptr;
}

void zero4(void* out) { std::memset(out, 0, 4 * sizeof(float)); }

}  // namespace

ColorElementChannelCallback::ColorElementChannelCallback() { name = "Color element"; }

void ColorElementChannelCallback::clear(void* buffer, int n) {
  if (buffer && n > 0) std::memset(buffer, 0, size_t(n) * 3 * sizeof(float));
}

int ColorElementChannelCallback::getZero(void* out) {
  float* o = floats(out);
  o[0] = o[1] = o[2] = 0;
  return 0;
}

void ColorElementChannelCallback::addScaled(void* acc, const void* value) {
  float* a = floats(acc);
  const float* v = floats(value);
  a[0] += v[0], a[1] += v[1], a[2] += v[2];
}

void ColorElementChannelCallback::addWeighted(void* acc, const void* value, float weight) {
  addWeightedColor(acc, value, Color(weight), channelAccumulateSample);
}

void ColorElementChannelCallback::multiply(void* acc, float factor) {
  scaleWeighted(acc, Color(factor), channelAccumulateSample);
}

// Each component has its own weight, so a tinted weight tints the sum. The mode plays no part
// here.
void ColorElementChannelCallback::addWeightedColor(void* acc, const void* value, const Color& w, int) {
  float* a = floats(acc);
  const float* v = floats(value);
  a[0] += v[0] * w.r, a[1] += v[1] * w.g, a[2] += v[2] * w.b;
}

void ColorElementChannelCallback::scaleWeighted(void* acc, const Color& w, int) {
  float* a = floats(acc);
  a[0] *= w.r, a[1] *= w.g, a[2] *= w.b;
}

void ColorElementChannelCallback::mapColor(void* colour, int, ColorMapper* mapper, int x, void* data) {
  if (!colorMapping || !mapper || !colour) return;
  float* c = floats(colour);
  Color mapped;
  mapper->map(mapped, Color(c[0], c[1], c[2]), x, data);
  c[0] = mapped.r, c[1] = mapped.g, c[2] = mapped.b;
}

void ColorElementChannelCallback::readPixel(int, int, void* out, const ChannelBuffer* raw,
                                            const ChannelBuffer* filtered, int, int pixel) {
  if (!out) return;
  float* o = floats(out);
  // The filtered value is copied as it stands; only the raw sum further down still has its weight
  // to take out.
  if (filteredRead) {
    if (const float* v = valueAt(filtered, pixel, 3)) std::memcpy(o, v, 3 * sizeof(float));
    return;
  }
  const float* v = valueAt(raw, pixel, 3);
  if (!v) return;
  // A raw sum of 6 with weight 4 reads as 1.5. A weight of 0 gives a factor of 0, so the pixel
  // reads black and nothing is divided by zero.
  const float k = raw->weight != 0 ? 1.0f / raw->weight : 0.0f;
  o[0] = v[0] * k, o[1] = v[1] * k, o[2] = v[2] * k;
}

void ColorElementChannelCallback::getZero4(void* out) { zero4(out); }

// Overwrites where the base adds, so after several calls only the last value remains.
void ObjSelectChannelCallback::addScaled(void* acc, const void* value) {
  std::memcpy(acc, value, 3 * sizeof(float));
}

void ObjSelectChannelCallback::addWeightedColor(void* acc, const void* value, const Color& w, int mode) {
  if (alphaChannel < 0) return ColorElementChannelCallback::addWeightedColor(acc, value, w, mode);
  float* a = floats(acc);
  const float* v = floats(value);
  // A whole-sample add replaces the stored value and ignores the weight. scaleWeighted leaves the
  // value alone in the same mode, so the pair keeps it unweighted.
  if (mode == channelAccumulateWhole) {
    std::memcpy(a, v, 3 * sizeof(float));
    return;
  }
  // One scalar for all components, the same one channel C uses. A weight of (1, 0.5, 0) scales
  // both channels by 0.5, which the division in readPixel cancels; per-component weights would
  // leave a tint.
  const float m = mean(w);
  a[0] += v[0] * m, a[1] += v[1] * m, a[2] += v[2] * m;
}

void ObjSelectChannelCallback::scaleWeighted(void* acc, const Color& w, int mode) {
  if (alphaChannel < 0) return ColorElementChannelCallback::scaleWeighted(acc, w, mode);
  if (mode == channelAccumulateWhole) return;
  float* a = floats(acc);
  const float m = mean(w);
  a[0] *= m, a[1] *= m, a[2] *= m;
}

void ObjSelectChannelCallback::addWeighted(void* acc, const void* value, float weight) {
  addWeightedColor(acc, value, Color(weight), channelAccumulateSample);
}

void ObjSelectChannelCallback::multiply(void* acc, float factor) {
  scaleWeighted(acc, Color(factor), channelAccumulateSample);
}

void ObjSelectChannelCallback::readPixel(int, int, void* out, const ChannelBuffer*, const ChannelBuffer* filtered,
                                         int, int pixel) {
  if (!out) return;
  float* o = floats(out);
  const float* v = valueAt(filtered, pixel, 3);
  if (!v) return;
  std::memcpy(o, v, 3 * sizeof(float));
  if (alphaChannel < 0) return;
  // Channel C stores one float a pixel, hence the width of 1. Without its value the colour already
  // copied to the output stays undivided.
  const float* alpha = valueAt(filtered ? filtered->ofChannel(alphaChannel) : nullptr, pixel, 1);
  if (!alpha) return;
  // A pixel half covered by a pure red surface holds (0.5, 0, 0) with coverage 0.5 and reads as
  // (1, 0, 0). Coverage 0 skips the division, which would give NaN or infinity.
  const float a = alpha[0];
  if (a != 0 || a != a) o[0] /= a, o[1] /= a, o[2] /= a;  // a NaN coverage counts as not 0
}

// All four floats are zeroed first, so the fourth stays 0 for a colour, and the whole result is 0
// when antialias is off or there is no value.
void ObjSelectChannelCallback::antialiasValue(void* out, const void* value) {
  zero4(out);
  if (antialias && value) std::memcpy(out, value, 3 * sizeof(float));
}

void ObjSelectFilterChannelCallback::addScaled(void* acc, const void* value) {
  std::memcpy(acc, value, 3 * sizeof(float));
}

void ObjSelectFilterChannelCallback::readPixel(int, int, void* out, const ChannelBuffer*,
                                               const ChannelBuffer* filtered, int, int pixel) {
  if (!out) return;
  if (const float* v = valueAt(filtered, pixel, 3)) std::memcpy(out, v, 3 * sizeof(float));
}

ObjSelectAlphaChannelCallback::ObjSelectAlphaChannelCallback() { name = "Alpha element"; }

void ObjSelectAlphaChannelCallback::clear(void* buffer, int n) {
  if (buffer && n > 0) std::memset(buffer, 0, size_t(n) * sizeof(float));
}

int ObjSelectAlphaChannelCallback::getZero(void* out) {
  floats(out)[0] = 0;
  return 0;
}

void ObjSelectAlphaChannelCallback::addScaled(void* acc, const void* value) { floats(acc)[0] = floats(value)[0]; }

void ObjSelectAlphaChannelCallback::addWeighted(void* acc, const void* value, float weight) {
  addWeightedColor(acc, value, Color(weight), channelAccumulateSample);
}

void ObjSelectAlphaChannelCallback::multiply(void* acc, float factor) {
  scaleWeighted(acc, Color(factor), channelAccumulateSample);
}

// Has to weight exactly as ObjSelectChannelCallback does in Raw mode, since that colour is divided
// by this value.
void ObjSelectAlphaChannelCallback::addWeightedColor(void* acc, const void* value, const Color& w, int mode) {
  if (mode == channelAccumulateWhole) floats(acc)[0] = floats(value)[0];
  else floats(acc)[0] += floats(value)[0] * mean(w);
}

void ObjSelectAlphaChannelCallback::scaleWeighted(void* acc, const Color& w, int mode) {
  if (mode != channelAccumulateWhole) floats(acc)[0] *= mean(w);
}

void ObjSelectAlphaChannelCallback::readPixel(int, int, void* out, const ChannelBuffer*,
                                              const ChannelBuffer* filtered, int, int pixel) {
  if (!out) return;
  if (const float* v = valueAt(filtered, pixel, 1)) floats(out)[0] = v[0];
}

void ObjSelectAlphaChannelCallback::getZero4(void* out) { zero4(out); }

void ObjSelectAlphaChannelCallback::antialiasValue(void* out, const void* value) {
  zero4(out);
  // The coverage goes into the fourth float, the one the colour channel's version leaves at 0.
  if (antialias && value) floats(out)[3] = floats(value)[0];
}

}  // namespace TUtils
