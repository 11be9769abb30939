// BRDFPhong for the core's real-time renderer: the "MaterialDescriptor"
// text. The Phong surface has no OpenCL form; other modes write nothing and
// answer 0, so that no caller takes them for written.
#include "shading/materials/brdfphong/BRDFPhong.h"

#include "platform/core/ShaderSource.h"
#include "shading/materials/framework/RTMaterialLines.h"

#include <cstring>

namespace TUtils {

int BRDFPhong::writeRTSource(const char*, const char*, const char* mode, ShaderSource& src, OCLData* extra) {
  if (!mode || std::strcmp(mode, rtMtlModeMaterialDescriptor)) return 0;
  rtLine(src, "reflection");
  rtLinef(src, "color %f %f %f", color.r, color.g, color.b);
  rtLine(src, "transparency");
  rtDescribedColor(src, extra, transparency_tex, transparency_tex_mult, transparency);
  if (!back_side) rtOneSidedBlock(src);
  rtDescribedFloat(src, extra, "reflection_glossiness", reflectionGlossiness_tex, reflectionGlossiness);
  rtLine(src, "reflection_glossiness");
  src.printReference("reference", static_cast<RTMtlInterface*>(this),
                     reflectionGlossiness_tex ? "reflectionGlossiness_tex" : "reflectionGlossiness");
  rtDescribedFloat(src, extra, "hilight_glossiness", hilightGlossiness_tex, hilightGlossiness);
  rtLinef(src, "lock_glossiness %i", 0);
  rtLinef(src, "affect_shadows %i", 0);
  rtLinef(src, "double_sided %i", 0);
  rtLinef(src, "reflect_on_backside %i", 0);
  rtLinef(src, "clamp_colors %i", 1);
  rtLinef(src, "brdf_type %i", 0);
  return 1;
}

}  // namespace TUtils
