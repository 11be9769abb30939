/*
 * Composites a list of colour textures into one running RGBA value, from the bottom layer up.
 * frameBegin reads the two lists into layers and modes, which share an index until frameEnd
 * empties them. The colour, its bounds and the bump each walk these arrays and advance the running
 * colour through the one template blendColor. The bump has a second switch of its own over the
 * same modes, so a change to a blend formula has to be made in both.
 */
#include "textures/standalone/layered/TexLayered.h"

#include "framework/PluginDescList.h"
#include "platform/core/ShaderSource.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskRenderer.h"
#include "textures/framework/ListElements.h"
#include "textures/framework/RTDescription.h"
#include "textures/framework/ValueInterval.h"

namespace TUtils {

namespace {

const char* const blendModesText =
    "0:None, 1:Over, 2:In, 3:Out, 4:Add, 5:Subtract, 6:Multiply, 7:Difference, 8:Lighten, 9:Darken, 10:Saturate, "
    "11:Desaturate, 12:Illuminate";

// The running colour R after a layer of colour c in `mode`; T is float for
// the colour and ValueInterval for the bounds. False for a mode outside the
// table (R unchanged).
template <class T>
bool blendColor(int mode, Channels4<T>& R, const Channels4<T>& c) {
  const T a = c[3];
  const T keep = T(1) - a;
  // None replaces the running value outright, alpha included, so nothing beneath this layer shows.
  if (mode == TexLayered::blendNone) {
    R = c;
    return true;
  }
  if (mode < 0 || mode >= TexLayered::blendModeCount) return false;
  for (int k = 0; k < 3; k++) {
    const T C = R[k], x = c[k];
    switch (mode) {
      case TexLayered::blendOver: R[k] = C * keep + x * a; break;
      case TexLayered::blendIn: R[k] = C * a; break;
      case TexLayered::blendOut: R[k] = C * keep; break;
      case TexLayered::blendAdd: R[k] = C + x * a; break;
      case TexLayered::blendSubtract: R[k] = C - x * a; break;
      case TexLayered::blendMultiply: R[k] = C * keep + x * C * a; break;
      case TexLayered::blendDifference: R[k] = C * keep + absOf(x - C) * a; break;
      case TexLayered::blendLighten: R[k] = C * keep + maxOf(x, C) * a; break;
      case TexLayered::blendDarken: R[k] = C * keep + minOf(x, C) * a; break;
      case TexLayered::blendSaturate: R[k] = C + x * C * a; break;
      case TexLayered::blendDesaturate: R[k] = C - x * C * a; break;
      case TexLayered::blendIlluminate: R[k] = C * keep + T(2) * x * C * a; break;
    }
  }
  // Besides None, only Over, In and Out change the running alpha; the other modes leave it as it
  // was. Two Over layers of alpha 0.5 on the empty start give 0.5, then 1 - 0.5 * 0.5 = 0.75.
  if (mode == TexLayered::blendOver) R[3] = T(1) - (T(1) - R[3]) * keep;
  if (mode == TexLayered::blendIn) R[3] = R[3] * a;
  if (mode == TexLayered::blendOut) R[3] = R[3] * keep;
  return true;
}

float mean3(const Channels4<float>& c) { return (c[0] + c[1] + c[2]) / 3; }

}  // namespace

void TexLayered::declareParams(ParamBlock<TexLayered> p) {
  CommonTexture::addCommonTextureParams(p);
  // Neither list is bound to a member: frameBegin fetches both by these names, so a rename has to
  // be made there too.
  p.Plugin("textures", EXT_TEXTURE).list();
  p.Int("blend_modes", blendOver, blendModesText).list();
  p.TextureFloat("alpha").bind(&TexLayered::alpha);
}

PluginInterface* TexLayered::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
  return CommonTexture::getInterface(id);
}

void TexLayered::frameBegin(TeskRenderer* renderer) {
  CommonTexture::frameBegin(renderer);
  const double t = renderer ? renderer->getFrameData().t : 0.0;
  TeskPluginParameter* list = paramList ? paramList->getParam("textures") : nullptr;
  const int n = listCount(list, t);
  layers.assign(size_t(n), nullptr);
  // An entry that is no colour texture keeps its place as null, so the layers after it still meet
  // their own modes.
  for (int i = 0; i < n; i++) layers[size_t(i)] = static_cast<TextureInterface*>(listElementPart(list, i, t, this, EXT_TEXTURE));
  TeskPluginParameter* given = paramList ? paramList->getParam("blend_modes") : nullptr;
  const int m = listCount(given, t);
  // Sized to the longer list, so modes[i] exists for every layer and every given mode has room.
  // Three textures with one mode get that mode, then Over and Over.
  modes.assign(size_t(std::max(n, m)), blendOver);
  for (int i = 0; i < m; i++) modes[size_t(i)] = given->getInt(i, t);
}

void TexLayered::frameEnd(TeskRenderer* renderer) {
  CommonTexture::frameEnd(renderer);
  layers = {};
  modes = {};
}

AColor TexLayered::evalColor(TeskContext& rc, bool* valid) {
  *valid = true;
  Channels4<float> R{{0, 0, 0, 0}};
  for (size_t i = 0; i < layers.size(); i++)
    if (layers[i]) blendColor(modes[i], R, channelsOf(layers[i]->getTexColor(rc)));
  // Clamped only after the last layer, because a negative running value still counts for the
  // layers above. With opaque layers, 0.5 less 0.8 plus 0.5 ends at 0.2; a clamp after each layer
  // would give 0.5.
  for (int k = 0; k < 3; k++) R[k] = std::max(R[k], 0.0f);
  if (alpha) {
    const float f = alpha->getTexFloat(rc);
    for (int k = 0; k < 3; k++) R[k] *= f;
    R[3] = f - (1 - R[3]) * f;
  }
  return colorOf(R);
}

void TexLayered::evalColorBounds(AColor& lo, AColor& hi) {
  // The layers' bounds go through the same formulas as intervals. An alpha and its 1 - a are then
  // combined as if independent, so the result may be wider than the colours reached, but it still
  // encloses them.
  Channels4<ValueInterval> R;
  for (size_t i = 0; i < layers.size(); i++) {
    if (!layers[i]) continue;
    AColor l, h;
    layers[i]->getTexColorBounds(l, h);
    blendColor(modes[i], R, channelsOf(l, h));
  }
  for (int k = 0; k < 3; k++) R[k] = maxOf(R[k], ValueInterval(0));
  if (alpha) {
    float fl, fh;
    alpha->getTexFloatBounds(fl, fh);
    const ValueInterval f(fl, fh);
    for (int k = 0; k < 3; k++) R[k] = R[k] * f;
    R[3] = f - (ValueInterval(1) - R[3]) * f;
  }
  boundsOf(R, lo, hi);
}

Vector TexLayered::evalBump(TeskContext& rc, bool* valid) {
  *valid = true;
  Vector V(0, 0, 0);
  Channels4<float> R{{0, 0, 0, 0}};
  for (size_t i = 0; i < layers.size(); i++) {
    if (!layers[i]) continue;
    const Channels4<float> c = channelsOf(layers[i]->getTexColor(rc));
    const Vector v = layers[i]->getTexBump(rc);
    // l is the mean of the running colour before this layer is blended in, so blendColor has to
    // stay at the end of the loop body. The means stand for the three channels, as the bump is a
    // single vector.
    const float a = c[3], l = mean3(R), t = mean3(c);
    switch (modes[i]) {
      case blendNone: V = v; break;
      case blendOver: V = v * a + V * (1 - a); break;
      case blendIn: V = V * a; break;
      case blendOut: V = V * (1 - a); break;
      case blendAdd: V = V + v * a; break;
      case blendSubtract: V = V - v * a; break;
      // The product rule: the slope of x * C is the layer's slope times C plus the running slope
      // times x, with l for C and t for x.
      case blendMultiply: V = V * (1 - a) + (v * l + V * t) * a; break;
      // The slope of |x - C| is that of x - C, with its sign turned where the layer is not the
      // brighter one.
      case blendDifference: V = V * (1 - a) + (v - V) * ((t > l ? 1.0f : -1.0f) * a); break;
      case blendLighten: V = V * (1 - a) + (t > l ? v : V) * a; break;
      case blendDarken: V = V * (1 - a) + (l > t ? v : V) * a; break;
      case blendSaturate: V = V + (v * l + V * t) * a; break;
      case blendDesaturate: V = V - (v * l + V * t) * a; break;
      case blendIlluminate: V = (v * l + V * t) * (2 * a) + V * (1 - a); break;
      default: break;
    }
    // The running colour as the colour walk forms it (alpha aside).
    blendColor(modes[i], R, c);
  }
  // R is not clamped in this walk; with evalColor's clamp at 0 the mean could never be negative
  // here.
  if (mean3(R) < 0) return Vector(0, 0, 0);
  return alpha ? V * alpha->getTexFloat(rc) : V;
}

int TexLayered::writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                              OCLData* data) {
  if (!isRTTarget(target, rtTargetMaterialDescriptor)) return 0;
  source.append("color 0.0 0.0 0.0 0.0\n");
  for (size_t i = 0; i < layers.size(); i++) {
    if (!layers[i]) continue;
    // The same marker goes before and after the layer's own source, setting it apart from its
    // neighbours; the slot and mode lines that follow belong to that layer.
    writeRTSubtex(source);
    getRTTexInterfaceSource(layers[i], output, varName, target, source, data);
    writeRTSubtex(source);
    writeRTBitmap(source, rtSlotLayer);
    source.printf("layer_mode %i\n", modes[i]);
  }
  return 1;
}

namespace {
PluginClassDesc<TexLayered> layeredDesc(2006080801, "TexLayered", {EXT_TEXTURE, EXT_TESK_PLUGIN});
SingleLibDesc libDesc("TexLayered", "Layered texture plugin for Tesk", &layeredDesc);
}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
