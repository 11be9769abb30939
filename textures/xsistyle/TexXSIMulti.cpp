/*
 * Resolves the connected list at frame start into an array of float interfaces and an ID table,
 * then picks one slot per hit from its material ID. Value and gradient go through the same choice,
 * so they come from the same texture. The arrays serve from frameBegin until frameEnd clears them.
 */
#include "textures/xsistyle/TexXSIMulti.h"

#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskRenderer.h"
#include "textures/framework/ListElements.h"

#include <algorithm>

namespace TUtils {

void TexXSIMulti::declareParams(ParamBlock<TexXSIMulti> p) {
  p.Plugin("textures", EXT_TEXTURE_FLOAT, "A list of float textures").list().bind(&TexXSIMulti::textures);
  p.Int("ids_list", 1, "A list of material IDs").list();
}

void TexXSIMulti::frameBegin(TeskRenderer* renderer) {
  TeskTextureFloat::frameBegin(renderer);
  const double t = renderer ? renderer->getFrameData().t : 0.0;
  const int n = textures.count();
  // Slots start null, so an entry that yields no float texture keeps its place and the IDs stay
  // aligned with the indices.
  table.assign(size_t(n), nullptr);
  TeskPluginParameter* given = paramList ? paramList->getParam("textures") : nullptr;
  for (int i = 0; i < n; i++)
    if (PluginBase* entry = textures[i])
      table[size_t(i)] =
          static_cast<TextureFloatInterface*>(guardedElement(this, given, i, entry->getInterface(EXT_TEXTURE_FLOAT)));
  idTable.read(paramList ? paramList->getParam("ids_list") : nullptr, n, t);
}

void TexXSIMulti::frameEnd(TeskRenderer* renderer) {
  table.clear();
  table.shrink_to_fit();
  idTable.clear();
  TeskTextureFloat::frameEnd(renderer);
}

TextureFloatInterface* TexXSIMulti::chosen(const TeskContext& rc) const {
  if (idTable.unassigned) return nullptr;
  const int i = idTable.find(hitMaterialId(rc));
  return i < 0 ? nullptr : table[size_t(i)];
}

float TexXSIMulti::getTexFloat(TeskContext& rc) {
  TextureFloatInterface* t = chosen(rc);
  return t ? t->getTexFloat(rc) : 0.0f;
}

Vector TexXSIMulti::getTexBump(TeskContext& rc) {
  TextureFloatInterface* t = chosen(rc);
  return t ? t->getTexBump(rc) : Vector(0, 0, 0);
}

void TexXSIMulti::getTexFloatBounds(float& lo, float& hi) {
  lo = hi = 0;
  // The first non-null entry replaces the starting zeros instead of widening them: ranges 0.4 to
  // 0.6 and 0.5 to 0.9 give 0.4 to 0.9, not 0 to 0.9.
  bool first = true;
  for (TextureFloatInterface* t : table) {
    if (!t) continue;
    float l = 0, h = 0;
    t->getTexFloatBounds(l, h);
    lo = first ? l : std::min(lo, l);
    hi = first ? h : std::max(hi, h);
    first = false;
  }
}

}  // namespace TUtils
