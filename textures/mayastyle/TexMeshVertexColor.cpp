/*
 * Turns per-corner vertex colours into a texture value at a hit, and lets a second texture cover
 * the places that have none. Lists read at the start of a frame map face corners to colours and
 * alphas; shading blends three corners by the barycentric weights and separately reports how much
 * weight fell on corners without a colour. The default-colour texture scales its default by that
 * share and adds it, which works because such corners contribute black. A third texture does the
 * same sum with values that a mapped surface supplies at the hit, so it needs no lists.
 */
#include "textures/mayastyle/TexMeshVertexColor.h"

#include "framework/MappedSurface.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskRenderer.h"
#include "framework/TeskShadeData.h"
#include "textures/framework/ColorBounds.h"

#include <algorithm>

namespace TUtils {

namespace {

constexpr float big = 1e18f;  // the start of the bounds folds
const AColor noColor(0, 0, 0, 1);

// A list parameter at `time`: its shared list when it offers one, else
// element by element (SharedArray::readParam); empty when not found.
template <class T>
void readList(TeskParameterList* list, const char* name, double time, SharedArray<T>& out) {
  // Released first, so a parameter that is absent this frame leaves an empty list instead of an
  // earlier frame's values.
  out.release();
  if (TeskPluginParameter* param = list ? list->getParam(name) : nullptr) SharedArray<T>::readParam(out, param, time);
}

void foldMin(AColor& m, const AColor& c) {
  m = AColor(std::min(m.color.r, c.color.r), std::min(m.color.g, c.color.g), std::min(m.color.b, c.color.b),
             std::min(m.alpha, c.alpha));
}
void foldMax(AColor& m, const AColor& c) {
  m = AColor(std::max(m.color.r, c.color.r), std::max(m.color.g, c.color.g), std::max(m.color.b, c.color.b),
             std::max(m.alpha, c.alpha));
}

}  // namespace

// TexMeshVertexColor.

void TexMeshVertexColor::declareParams(ParamBlock<TexMeshVertexColor> p) {
  // None of the three is bound to a member: frameBegin fetches them through readList, so these
  // names must match the ones spelled there.
  p.Color("colors", Color(0, 0, 0)).list();
  p.Float("alphas", 1.0f).list();
  p.Int("faces", 0).list();
}

PluginInterface* TexMeshVertexColor::getInterface(PluginInterfaceId id) {
  // The cast selects the float base of the two; TexMeshVertexColorWithDefault::frameBegin casts
  // the result back to this same type.
  if (id == EXT_TEXTURE_FLOAT) return static_cast<TextureFloatInterface*>(this);
  return TeskTexture::getInterface(id);
}

void TexMeshVertexColor::frameBegin(TeskRenderer* renderer) {
  TeskTexture::frameBegin(renderer);
  const double time = renderer ? renderer->getFrameData().t : 0;
  readList(paramList, "colors", time, colors);
  readList(paramList, "alphas", time, alphas);
  readList(paramList, "faces", time, faces);
}

void TexMeshVertexColor::frameEnd(TeskRenderer* renderer) {
  colors.release();
  alphas.release();
  faces.release();
  TeskTexture::frameEnd(renderer);
}

// A face of -1 gives corners -3 to -1 and so -1, and a negative entry is folded to -1 too. The
// upper end is left to the callers, as the colour and alpha lists may differ in length.
int TexMeshVertexColor::cornerIndex(int face, int k) const {
  // In 64 bits: 3 f + k of a large face index does not wrap.
  const long long corner = 3LL * face + k;
  if (corner < 0 || corner >= faces.size()) return -1;
  return std::max(faces[int(corner)], -1);
}

AColor TexMeshVertexColor::getTexColor(TeskContext& rc) {
  const int f = rc.rayresult.faceIndex;
  const float w[3] = {rc.rayresult.bary.x, rc.rayresult.bary.y, rc.rayresult.bary.z};
  AColor sum(0, 0, 0, 0);
  for (int k = 0; k < 3; k++) {
    Color c(0, 0, 0);
    float a = 1;
    const int i = cornerIndex(f, k);
    // Colour and alpha are checked separately: with 4 colours and 2 alphas, index 3 gives its own
    // colour and alpha 1.
    if (i >= 0) {
      if (i < colors.size()) c = colors[i];
      if (i < alphas.size()) a = alphas[i];
    }
    sum.color += c * w[k];
    sum.alpha += a * w[k];
  }
  return sum;
}

float TexMeshVertexColor::getTexFloat(TeskContext& rc) {
  const int f = rc.rayresult.faceIndex;
  const float w[3] = {rc.rayresult.bary.x, rc.rayresult.bary.y, rc.rayresult.bary.z};
  // Weights 0.5, 0.3 and 0.2 with no colour for the last corner give 0.2. A missing alpha does not
  // count.
  float missing = 0;
  for (int k = 0; k < 3; k++) {
    const int i = cornerIndex(f, k);
    if (i < 0 || i >= colors.size()) missing += w[k];
  }
  return missing;
}

void TexMeshVertexColor::getTexColorBounds(AColor& lo, AColor& hi) {
  if (faces.empty()) {
    lo = hi = noColor;
    return;
  }
  // Weights between 0 and 1 that sum to 1 keep a blend between the extremes of its corners, so
  // folding the listed corners is enough. The reversed start values let the first corner replace
  // both ends.
  lo = AColor(big, big, big, big);
  hi = AColor(-big, -big, -big, -big);
  for (int j = 0; j < faces.size(); j++) {
    const int i = faces[j];
    const AColor c(i >= 0 && i < colors.size() ? colors[i] : Color(0, 0, 0), i >= 0 && i < alphas.size() ? alphas[i] : 1);
    foldMin(lo, c);
    foldMax(hi, c);
  }
}

void TexMeshVertexColor::getTexFloatBounds(float& lo, float& hi) {
  lo = hi = 0;
  for (int j = 0; j < faces.size(); j++)
    if (faces[j] < 0 || faces[j] >= colors.size()) hi = 1;
}

// TexMeshVertexColorWithDefault.

void TexMeshVertexColorWithDefault::declareParams(ParamBlock<TexMeshVertexColorWithDefault> p) {
  p.Texture("vertex_color").bind(&TexMeshVertexColorWithDefault::vertexColor);
  p.Texture("default_color").bind(&TexMeshVertexColorWithDefault::defaultColor);
}

void TexMeshVertexColorWithDefault::frameBegin(TeskRenderer* renderer) {
  TeskTexture::frameBegin(renderer);
  // Looked up every frame: the mask of an earlier frame may be gone.
  PluginBase* owner = vertexColor ? vertexColor->getPlugin() : nullptr;
  // While this is null, getTexColor takes the mask as 0 and does not evaluate default_color.
  mask = owner ? static_cast<TextureFloatInterface*>(owner->getInterface(EXT_TEXTURE_FLOAT)) : nullptr;
}

AColor TexMeshVertexColorWithDefault::getTexColor(TeskContext& rc) {
  AColor c = vertexColor ? vertexColor->getTexColor(rc) : noColor;
  const float m = mask ? mask->getTexFloat(rc) : 0.0f;
  // The colour from vertex_color is already reduced by the missing weight, so the default is
  // added, not blended: red 0.5, a mask of 0.2 and a default red of 1 give 0.7.
  if (m > 0 && defaultColor) {
    const AColor d = defaultColor->getTexColor(rc);
    c.color += d.color * m;
    c.alpha += d.alpha * m;
  }
  return c;
}

void TexMeshVertexColorWithDefault::getTexColorBounds(AColor& lo, AColor& hi) {
  // The start values are those getTexColor uses for unconnected inputs, so each query below can
  // simply be skipped.
  AColor cLo = noColor, cHi = noColor, dLo(0, 0, 0, 0), dHi(0, 0, 0, 0);
  float mLo = 0, mHi = 0;
  if (vertexColor) vertexColor->getTexColorBounds(cLo, cHi);
  if (mask) mask->getTexFloatBounds(mLo, mHi);
  if (defaultColor) defaultColor->getTexColorBounds(dLo, dHi);
  lo = cLo;
  hi = cHi;
  foldMin(lo, AColor(cLo.color + dLo.color * mLo, cLo.alpha + dLo.alpha * mLo));
  foldMax(hi, AColor(cHi.color + dHi.color * mHi, cHi.alpha + dHi.alpha * mHi));
}

// TexMeshVertexColorChannel.

void TexMeshVertexColorChannel::declareParams(ParamBlock<TexMeshVertexColorChannel> p) {
  p.Int("channelIndex", 0).bind(&TexMeshVertexColorChannel::channelIndex);
  p.Texture("default_color").bind(&TexMeshVertexColorChannel::defaultColor);
}

AColor TexMeshVertexColorChannel::getTexColor(TeskContext& rc) {
  AColor result = noColor;
  TeskShadeData* data = rc.rayresult.shadeData;
  auto* surface = data ? static_cast<MappedSurface*>(data->getInterface(EXT_MAPPED_SURFACE)) : nullptr;
  // A hit without shade data or without a mapped surface stays black with alpha 1; the default
  // colour is not applied to it.
  if (!surface) return result;
  const Vector uvw = surface->getUVWcoords(rc, channelIndex);
  result.color = Color(uvw.x, uvw.y, uvw.z);
  const float w = surface->getChannelScalar(rc, channelIndex);
  // The channel's scalar plays the part of the mask: uvw (0.2, 0.1, 0) with w = 0.5 and a white
  // default gives (0.7, 0.6, 0.5).
  if (w > 0 && defaultColor) {
    const AColor d = defaultColor->getTexColor(rc);
    result.color += d.color * w;
    result.alpha += d.alpha * w;
  }
  return result;
}

// The channel's values are known only at a hit, so no narrower range can be given here.
void TexMeshVertexColorChannel::getTexColorBounds(AColor& lo, AColor& hi) { setUnboundedColorBounds(lo, hi); }

}  // namespace TUtils
