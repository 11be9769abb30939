/*
 * Looks up a bitmap and grades the colour it returns. frameBegin fetches the buffer interface and
 * turns the percentages and the exposure into plain factors, which the look-ups then share. The
 * plain and the filtered look-up differ in the buffer call alone: both flip the coordinates first
 * and send the result through applyEffects. Hue, the effects switch and the flips are read
 * straight from the parameters, not from the frame's factors.
 */
#include "textures/xsistyle/TexXSIBitmap.h"

#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

constexpr float fullTurn = 360.0f;
constexpr float sectorDegrees = 60.0f;
constexpr float percent = 0.01f;
const AColor noBitmap(0, 0, 0, 0);

}  // namespace

void TexXSIBitmap::declareParams(ParamBlock<TexXSIBitmap> p) {
  using T = TexXSIBitmap;
  MappedTexture::addMappedTextureParams(p, hasTile);
  p.Plugin("bitmap", EXT_BITMAP_BUFFER).bind(&T::bitmap);
  p.Float("hue", 0.0f,
          "Controls a 360 degrees hue shift through HLS color space spectrum without modifying the intensity or "
          "saturation of the color.")
      .bind(&T::hue);
  // The curly quotes are Windows-1252 bytes, as the description has always had them.
  p.Float("saturation", 100.0f, "Adjusts the saturation or amount of \x93pigment\x94 in a color.").bind(&T::saturation);
  p.Float("gain", 100.0f,
          "Increases and decreases the contrast levels between light and dark colors. 0.5 = no change in contrast.")
      .bind(&T::gain);
  p.Float("brightness", 0.0f,
          "Controls the brightness of the image clip. A negative value darkens the image and a positive value "
          "brightens it.")
      .bind(&T::brightness);
  p.Bool("rgba_to_grayscl", false, "If true, converts the image to a gray scale (black and white) image.")
      .bind(&T::greyConversion);
  p.Bool("flip_u", false, "Flip horizontal").bind(&T::flipU);
  p.Bool("flip_v", false, "Flip vertical").bind(&T::flipV);
  p.Bool("enable_effects", false, "Enable effects").bind(&T::effectsOn);
  p.Float("exposure", 0.0f, "HDR exposure").bind(&T::exposure);
}

void TexXSIBitmap::frameBegin(TeskRenderer* renderer) {
  MappedTexture::frameBegin(renderer);
  bitmapBuffer = bitmap ? static_cast<BitmapBufferInterface*>(bitmap->getInterface(EXT_BITMAP_BUFFER)) : nullptr;
  ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr;
  if (!bitmapBuffer && log) log->warning("[TexXSIBitmap] No bitmap buffer specified.\n");
  // Clamping at 1 means that saturation and gain can reduce but not boost: 150 acts like 100.
  // Brightness becomes an offset from -1 to 1.
  satFactor = std::clamp(saturation * percent, 0.0f, 1.0f);
  gainFactor = std::clamp(gain * percent, 0.0f, 1.0f);
  brightFactor = std::clamp(brightness * percent, -1.0f, 1.0f);
  // Each unit of exposure doubles the result or halves it: 1 gives 2, 0 gives 1, -1 gives 0.5.
  exposureScale = std::exp2(exposure);
}

AColor TexXSIBitmap::applyEffects(const AColor& c) const {
  float r = c.color.r, g = c.color.g, b = c.color.b;
  if (effectsOn) {
    const float v = std::max({r, g, b}), m = std::min({r, g, b}), delta = v - m;
    float s = 0, h = 0;
    if (delta > 0) {
      s = delta / v;
      // The largest channel picks the base of the hue (0, 2 or 4 sectors) and the other two the
      // offset from it. For (0.2, 0.8, 0.4) delta is 0.6, s is 0.75 and h is 0.2 / 0.6 + 2 = 2.33
      // sectors, or 140 degrees.
      if (r == v) h = (g - b) / delta;
      else if (g == v) h = (b - r) / delta + 2;
      else h = (r - g) / delta + 4;
      h *= sectorDegrees;
      if (h < 0) h += fullTurn;
    }
    float H = h + hue;
    // Whole turns shift nothing: the sector is chosen in [0, 360).
    if (std::isfinite(H)) {
      H = std::fmod(H, fullTurn);
      if (H < 0) H += fullTurn;
      // Adding a full turn to a tiny negative remainder can round to exactly 360, which must
      // become 0 to stay in the first sector.
      if (H >= fullTurn) H -= fullTurn;
    } else {
      H = h;
    }
    float R = v, G = v, B = v;
    // A grey has no hue to shift, so its three channels stay at v.
    if (s != 0) {
      const float x = H / sectorDegrees, fl = std::floor(x), f = x - fl;
      // The range is tested before the cast because converting a NaN or an out-of-range float to
      // int is undefined. Continuing the example with a shift of 100, H = 240 gives sector 4 with
      // f = 0, so t = p = 0.2 and the colour becomes (0.2, 0.2, 0.8).
      const int i = fl >= 0 && fl < 6 ? int(fl) : 5;
      const float p = (1 - s) * v, q = (1 - s * f) * v, t = (1 - s * (1 - f)) * v;
      switch (i) {
        case 0: R = v, G = t, B = p; break;
        case 1: R = q, G = v, B = p; break;
        case 2: R = p, G = v, B = t; break;
        case 3: R = p, G = q, B = v; break;
        case 4: R = t, G = p, B = v; break;
        default: R = v, G = p, B = q; break;
      }
    }
    // Saturation moves a channel towards the luminance, then gain scales it and brightness is
    // added, so brightness is not scaled by gain. In the example l is 0.266; factors of 0.5, 0.5
    // and 0.1 take R from 0.2 to 0.233, 0.1165 and 0.2165. Nothing is clamped, so channels may
    // leave [0, 1].
    const float l = 0.3f * R + 0.59f * G + 0.11f * B;
    r = ((R - l) * satFactor + l) * gainFactor + brightFactor;
    g = ((G - l) * satFactor + l) * gainFactor + brightFactor;
    b = ((B - l) * satFactor + l) * gainFactor + brightFactor;
  }
  // Stands outside the effects switch, so exposure applies even with effects off.
  const float e = exposureScale;
  return AColor(r * e, g * e, b * e, c.alpha * e);
}

AColor TexXSIBitmap::colorAt(TeskContext&, const Vector& uvw) {
  if (!bitmapBuffer) return noBitmap;
  // The flip comes before tiling, so a u of 1.3 reaches the buffer as -0.3 and is resolved there
  // under tile.
  const float u = flipU ? 1 - uvw.x : uvw.x, v = flipV ? 1 - uvw.y : uvw.y;
  return applyEffects(bitmapBuffer->getColor(u, v, tile));
}

AColor TexXSIBitmap::colorAtFiltered(TeskContext&, const Vector& uvw, const Vector& fp) {
  if (!bitmapBuffer) return noBitmap;
  const float u = flipU ? 1 - uvw.x : uvw.x, v = flipV ? 1 - uvw.y : uvw.y;
  return applyEffects(bitmapBuffer->getFilteredColor(u, v, fp.x, fp.y, tile));
}

void TexXSIBitmap::colorBoundsAt(AColor& lo, AColor& hi) {
  if (bitmapBuffer) {
    bitmapBuffer->getColorBounds(lo, hi);
    return;
  }
  lo = hi = noBitmap;
}

}  // namespace TUtils
