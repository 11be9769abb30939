/*
 * Reads values stored as mapping coordinates on the surface hit and returns them as a scalar, a
 * grey or a colour. frameBegin must run first, since it splits the channel number into the map
 * channel and coordinate that the look-ups use. channelUVW is the shared fetch, and its callers
 * turn a false result into 0 or black.
 */
#include "textures/xsistyle/TexXSIWeightmapLookup.h"

#include "framework/MappedSurface.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskContext.h"

namespace TUtils {

namespace {
constexpr int coordinatesPerChannel = 3;
const AColor opaqueBlack(0, 0, 0, 1);
}  // namespace

void TexXSIWeightmapLookup::frameBegin(TeskRenderer* renderer) {
  TeskTextureFloat::frameBegin(renderer);
  // Channel 7 gives map channel 2 and coordinate 1, so getTexFloat reads y of map channel 2.
  mapChannel = channel / coordinatesPerChannel;  // truncating toward zero
  coordinate = channel - coordinatesPerChannel * mapChannel;
}

bool TexXSIWeightmapLookup::channelUVW(TeskContext& rc, Vector& uvw) const {
  // This also keeps the array index in getTexFloat valid: channel -1 would leave coordinate at -1.
  if (channel < 0) return false;  // no coordinate of any channel
  TeskShadeData* sd = rc.rayresult.shadeData;
  auto* surface = sd ? static_cast<MappedSurface*>(sd->getInterface(EXT_MAPPED_SURFACE)) : nullptr;
  if (!surface) return false;
  uvw = surface->getLocalUVWTransform(rc, mapChannel).offs;
  return true;
}

float TexXSIWeightmapLookup::getTexFloat(TeskContext& rc) {
  Vector uvw;
  if (!channelUVW(rc, uvw)) return 0;
  const float c[3] = {uvw.x, uvw.y, uvw.z};
  return factor * c[coordinate];
}

void TexXSIWeightmapLookup::getTexFloatBounds(float& lo, float& hi) {
  lo = weightMin * factor;
  hi = weightMax * factor;
}

PluginInterface* TexXSIWeightmapColorLookup::getInterface(PluginInterfaceId id) {
  if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
  // The inherited float interface is hidden here, so a query for it gets null instead of reaching
  // the base class.
  if (id == EXT_TEXTURE_FLOAT) return nullptr;
  return TexXSIWeightmapLookup::getInterface(id);
}

AColor TexXSIWeightmapColorLookup::getTexColor(TeskContext& rc) {
  const float x = getTexFloat(rc);
  return AColor(x, x, x, 1);
}

void TexXSIWeightmapColorLookup::getTexColorBounds(AColor& lo, AColor& hi) {
  float l, h;
  getTexFloatBounds(l, h);
  lo = AColor(l, l, l, 1);
  hi = AColor(h, h, h, 1);
}

PluginInterface* TexXSIVertexColorLookup::getInterface(PluginInterfaceId id) {
  if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
  if (id == EXT_TEXTURE_FLOAT) return nullptr;
  return TexXSIWeightmapLookup::getInterface(id);
}

AColor TexXSIVertexColorLookup::getTexColor(TeskContext& rc) {
  Vector uvw;
  if (!channelUVW(rc, uvw)) return opaqueBlack;
  // The three coordinates are taken together, so channels 6, 7 and 8 give the same colour, and
  // factor is not applied.
  return AColor(uvw.x, uvw.y, uvw.z, 1);
}

void TexXSIVertexColorLookup::getTexColorBounds(AColor& lo, AColor& hi) {
  lo = AColor(0, 0, 0, 1);
  hi = AColor(1, 1, 1, 1);
}

}  // namespace TUtils
