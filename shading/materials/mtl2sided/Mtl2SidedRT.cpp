// Mtl2Sided for the core's real-time renderer: the material tree
// ("HierarchyDescriptor") over its two sides and the description text
// ("MaterialDescriptor"): a coat layer per described side, the front's
// weighted by the translucency, the back's by white. It has no OpenCL form.
// The plug-in's name stands only in the quoted dbgmtlname (escaped).
#include "shading/materials/mtl2sided/Mtl2Sided.h"

#include "platform/core/ShaderSource.h"
#include "platform/core/TeskTexture.h"
#include "shading/materials/framework/RTMaterialLines.h"
#include "textures/framework/RTDescription.h"

#include <cstring>

namespace TUtils {

int Mtl2Sided::writeRTSource(const char* what, const char* resultName, const char* mode, ShaderSource& source,
                             OCLData* extra) {
  const LayerNesting nesting;
  if (!mode || nesting.tooDeep()) return 0;
  const char* result = resultName ? resultName : "";
  RTMtlInterface* const children[2] = {rtMtlPartOf(front), rtMtlPartOf(back)};
  if (!std::strcmp(mode, "HierarchyDescriptor")) {
    rtWriteHierarchy(children, 2, what, result, mode, source, extra);
    return 1;
  }
  if (std::strcmp(mode, rtMtlModeMaterialDescriptor)) return 0;
  source.printf("dbgmtlname \"%s\"\n", rtQuotedText(getPluginName()).c_str());
  source.append("two_sided\n");
  for (int i = 0; i < 2; i++) {
    if (!children[i]) continue;
    source.append("<coatlayer_begin>\n");
    RTTexInterface* rt = i == 0 ? rtPartOf(translucencyTex) : nullptr;
    if (i == 1) {
      source.append("weight_map\ncolor 1.0 1.0 1.0\n");
    } else if (rt) {
      source.append("weight_map\n");
      rt->getRTTexInterfaceSource(translucencyTex, rtOutputColor, "", mode, source, extra);
      source.append("weight_map\n");
      source.printReference("explicit_reference", translucencyTex, "weight_map");
    } else {
      source.printf("weight_map\ncolor %f %f %f\n", translucency.r, translucency.g, translucency.b);
    }
    children[i]->writeRTSource(what, result, mode, source, extra);
    source.append("<coatlayer_end>\n");
  }
  return 1;
}

}  // namespace TUtils
