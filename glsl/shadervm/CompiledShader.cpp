/*
 * Reads compiled-shader records for their callers: the size of a basic type, whether a header
 * passes the basic checks, and which global carries a given name. The C entry points at the end
 * serve callers outside the namespace.
 */
#include "glsl/shadervm/CompiledShader.h"

#include "glsl/shadervm/ErrorCodes.h"
#include "glsl/shadervm/ShaderVM.h"

#include <cstring>

namespace shadervm {

const int kBindingBuiltinIds[kBindingCount] = {397, 399, 401, 402, 405, 407, 408, 411, 436, 437, 438,
                                               439, 432, 433, 434, 435, 440, 441, 442, 443, 444, 445,
                                               446, 447, 448, 450, 0,   0,   306, 309, 310};

uint32_t basicTypeSize(int16_t type) {
  switch (type) {
    case kTypeBool:
    case kTypeInt:
    case kTypeFloat: return 4;
    case kTypeVec2:
    case kTypeIVec2:
    case kTypeBVec2: return 8;
    case kTypeVec3:
    case kTypeIVec3:
    case kTypeBVec3: return 12;
    case kTypeVec4:
    case kTypeIVec4:
    case kTypeBVec4:
    case kTypeMat2: return 16;
    case kTypeMat3: return 36;
    case kTypeMat4: return 64;
    default: return type >= kTypeFirstHandle && type <= kTypeLastHandle ? 8 : 0;
  }
}

bool isFloatFamilyType(int16_t type) {
  // Two ranges are needed because the int and bool vector codes lie between kTypeVec4 and
  // kTypeMat2.
  return (type >= kTypeFloat && type <= kTypeVec4) || (type >= kTypeMat2 && type <= kTypeMat4);
}

int32_t verifyShaderHeader(const CompiledShader* shader) {
  if (!shader || !shader->functions) return kVmInvalidShader;
  if (shader->version != kShaderFormatVersion) return kVmNewerCompiler;
  // An entry equal to functionCount fails, so a shader with no functions has no valid entry.
  if (shader->entry < 0 || shader->entry >= shader->functionCount) return kVmInvalidEntryPoint;
  return kVmOk;
}

}  // namespace shadervm

using namespace shadervm;

extern "C" {

int32_t vmCompiledShaderVerify(const CompiledShader* shader) { return verifyShaderHeader(shader); }

int32_t vmCompiledShaderGetVarId(const CompiledShader* shader, const char* name, int32_t mask) {
  if (!shader || !name || !shader->globals) return -1;
  for (int i = 0; i < shader->globalCount; ++i) {
    const ShaderVariable& g = shader->globals[i];
    // One shared flag bit is enough, so a mask of 0 finds nothing; among equal names the lowest
    // index wins.
    if ((g.flags & static_cast<uint32_t>(mask)) && g.name && std::strcmp(g.name, name) == 0) return i;
  }
  return -1;
}

}  // extern "C"
