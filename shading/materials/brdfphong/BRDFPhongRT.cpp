// BRDFPhong for the core's real-time renderer: the "MaterialDescriptor"
// text. The Phong surface has no OpenCL form; other modes write nothing and
// answer 0, so that no caller takes them for written.
#include "shading/materials/brdfphong/BRDFPhong.h"

#include "platform/core/ShaderSource.h"
#include "shading/materials/framework/RTMaterialLines.h"
#include "textures/framework/RTDescription.h"

#include <cstring>

namespace TUtils {

namespace {

// The bitmap slot of the back-side sub-texture block.
constexpr int backSideSubtexSlot = -976;
constexpr const char* rtOutputFloat = "float";

// `label` and the texture's "float" description; nothing for a texture
// without a real-time part; `label` and the constant without a texture.
void describedGlossiness(ShaderSource& src, OCLData* extra, const char* label, TextureFloatInterface* t, float g) {
  if (!t) {
    rtLine(src, label);
    rtLinef(src, "float %f", g);
  } else if (RTTexInterface* rt = rtPartOf(t)) {
    rtLine(src, label);
    rt->getRTTexInterfaceSource(t, rtOutputFloat, "", rtTargetMaterialDescriptor, src, extra);
  }
}

}  // namespace

int BRDFPhong::writeRTSource(const char*, const char*, const char* mode, ShaderSource& src, OCLData* extra) {
  if (!mode || std::strcmp(mode, rtMtlModeMaterialDescriptor)) return 0;
  rtLine(src, "reflection");
  rtLinef(src, "color %f %f %f", color.r, color.g, color.b);
  rtLine(src, "transparency");
  rtDescribedColor(src, extra, transparency_tex, transparency_tex_mult, transparency);
  if (!back_side) {
    rtLine(src, "subtex");
    rtLinef(src, "bitmap %i", backSideSubtexSlot);
    rtLine(src, "compatibility_with 1");
  }
  describedGlossiness(src, extra, "reflection_glossiness", reflectionGlossiness_tex, reflectionGlossiness);
  rtLine(src, "reflection_glossiness");
  src.printReference("reference", static_cast<RTMtlInterface*>(this),
                     reflectionGlossiness_tex ? "reflectionGlossiness_tex" : "reflectionGlossiness");
  describedGlossiness(src, extra, "hilight_glossiness", hilightGlossiness_tex, hilightGlossiness);
  rtLinef(src, "lock_glossiness %i", 0);
  rtLinef(src, "affect_shadows %i", 0);
  rtLinef(src, "double_sided %i", 0);
  rtLinef(src, "reflect_on_backside %i", 0);
  rtLinef(src, "clamp_colors %i", 1);
  rtLinef(src, "brdf_type %i", 0);
  return 1;
}

}  // namespace TUtils
