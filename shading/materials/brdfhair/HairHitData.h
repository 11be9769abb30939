// The record of hair data at a hit that both hair BRDFs read: the hair
// geometry's MayaHairRecord (strand colour, strand transparency, strand
// direction), read through the hit's shade data; and the texture reading
// the plug-ins share.
//
// Threads: the functions read only the context, its shade data and the
// texture.
#pragma once
#include "framework/HairInterfaces.h"

namespace TUtils {

class TeskContext;
class TextureInterface;

using HairHitData = MayaHairRecord;

// A record's colour held as a vector.
inline Color asColor(const Vector& v) { return Color(v.x, v.y, v.z); }

// Fills `data` from the hit's EXT_MAYA_HAIR_DATA; false (data untouched)
// when the hit has no shade data or its shade data no hair data.
bool readHairHit(const TeskContext& rc, HairHitData& data);

// The rgb of a connected texture at the context.
Color textureRGB(TextureInterface* tex, TeskContext& rc);

}  // namespace TUtils
