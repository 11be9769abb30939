// What the texture framework writes for the core's real-time renderer: the
// two targets, the fixed bitmap slots that bind a preceding description to
// a texture's modifier or output, the framework's lines, and the packing of
// baked pixels. Plain functions; no state.
#pragma once
#include "framework/base/PluginBase.h"
#include "framework/base/Vector.h"

#include <cstdint>

namespace TUtils {

class ShaderSource;
class OCLData;
class RTTexInterface;
class TeskPluginParameter;

// Targets of RTTexInterface::writeRTSource (compared exactly).
inline constexpr const char* rtTargetMaterialDescriptor = "MaterialDescriptor";
inline constexpr const char* rtTargetOCL = "OCL";
// The target that asks only for the names of a texture's inputs, one a line.
inline constexpr const char* rtTargetParamList = "ParamList";
// The output every colour texture describes.
inline constexpr const char* rtOutputColor = "color";
// The output a texture's OpenCL bump code is written for.
inline constexpr const char* rtOutputBump = "bumpVector";

// Fixed negative bitmap slots ("bitmap %i" after a description).
enum RTBitmapSlot : int {
  rtSlotIntensityOutput = -973,  // out_intensity of the preceding texture
  rtSlotAlphaOutput = -974,      // out_alpha of the preceding texture
  rtSlotColorOffset = -979,
  rtSlotColorMult = -980,
  rtSlotAlphaOffset = -981,
  rtSlotAlphaMult = -982,
};

// Side of a baked bitmap, in pixels.
inline constexpr int rtBakeSize = 512;

// Exact, case-sensitive; false for a null target.
bool isRTTarget(const char* target, const char* name);

// "subtex\n": opens and, written again, closes a sub-texture's description.
void writeRTSubtex(ShaderSource& source);
// "bitmap %i\n".
void writeRTBitmap(ShaderSource& source, int index);
// A UVW generator's placement lines: "wrap u,v,w", "crop u,v,w" (each a
// flag per axis) and "map_channel n".
void writeRTPlacementLines(ShaderSource& source, const int wrap[3], const int crop[3], int mapChannel);
// A sub-texture block: "subtex\n", the "color" description that `texture`
// writes for `target`, "subtex\n", "bitmap %i\n" with `slot`.
void writeRTSubtexBlock(RTTexInterface& texture, int slot, const char* target, ShaderSource& source, OCLData* data);

// The OpenCL of a blend's colour input: `input`'s code for the output
// "color" into `var` under the target "OCL", written through the core's
// dispatch of `writer` into a fresh sub-source wrapped in braces, appended
// to `source` when it holds any; the sub-source's functions that `source`
// lacks join it. Nothing for no input.
void writeRTColorInputCode(RTTexInterface& writer, PluginInterface* input, const char* var, ShaderSource& source,
                           OCLData* data);

// The real-time part behind a texture parameter's value: that of the output
// the value names (a reference "t::out_alpha"), else that of the referenced
// plug-in; null for a constant, an unset value or a plug-in without one.
RTTexInterface* rtPartOfParameter(const TeskPluginParameter* param);
// The real-time part of the plug-in that owns `texture` (a texture, float
// texture or output part); null for none, or for no texture.
RTTexInterface* rtPartOf(PluginInterface* texture);

// A baked pixel 0xAARRGGBB, each channel floor(min(255, max(0, 256 v)))
// (a NaN channel gives 0).
uint32_t packRTPixel(const AColor& c);

}  // namespace TUtils
