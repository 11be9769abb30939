// The pixel footprint of a point that a displacement or normal evaluation
// shades: the size of one pixel at the context's hit distance (distance x
// field of view / image width, of the renderer's frame), along the camera's
// right and up axes turned by the rotation that takes the viewing axis onto
// `towards`. Written into the context's position differentials (dPdx, dPdy),
// which the textures and the core's auto-bump read as the change of position
// per pixel. A context without a renderer keeps its differentials; an image
// without width gives zero ones. `towards` need not be unit length; along
// the viewing axis, or opposite to it, the axes stay unturned.
#pragma once

namespace TUtils {

class TeskContext;
struct Vector;

void setPixelFootprint(TeskContext& context, const Vector& towards);

}  // namespace TUtils
