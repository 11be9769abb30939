/*
 * Reaches the strand record through the hit's shade data and reads texture colours; when either
 * link to the record is absent, it returns false before data is written.
 */
#include "shading/materials/brdfhair/HairHitData.h"

#include "framework/TeskShadeData.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskTexture.h"

namespace TUtils {

bool readHairHit(const TeskContext& rc, HairHitData& data) {
  TeskShadeData* shade = rc.rayresult.shadeData;
  if (!shade) return false;
  auto* hair = static_cast<TeskMayaHairDataInterface*>(shade->getInterface(EXT_MAYA_HAIR_DATA));
  if (!hair) return false;
  hair->getHairData(rc, data);
  return true;
}

Color textureRGB(TextureInterface* tex, TeskContext& rc) { return tex->getTexColor(rc).color; }

}  // namespace TUtils
