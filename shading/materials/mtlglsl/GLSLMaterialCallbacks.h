// The GLSL material's own host callback slots, laid over the GLSL engine's
// table: the uvw generator built-ins (matrices 26-29, coordinates 45, the
// surface directions 65 and 66, the per-generator differentials 73 and 74)
// read the material's `uvw_generators`; the texture lookups (50, 51, 53)
// evaluate the sampler's renderer texture at (u, v) through a
// TextureSampler; slot 52 answers zero; the hit position and normals (63,
// 64, 72) come from the shading context; slot 31 is the material's light
// record. Every other slot stays the engine's.
//
// MaterialEngine is the engine of one material: the slots find the
// material's uvw generator table through it. The table is filled at
// frameBegin and only read while shading; the slots run on the thread of
// the run and keep no state.
#pragma once
#include "glsl/host/engine/MtlGLSL.h"

#include <vector>

namespace TUtils {

class UVWGenInterface;

namespace mtlglsl {

class MaterialEngine : public TUtils::MtlGLSL {
public:
  MaterialEngine();
  std::vector<UVWGenInterface*> uvwTable;  // per entry of uvw_generators; null where none
};

void fillMaterialCallbacks(shadervm::CallbackTable& table);

}  // namespace mtlglsl

}  // namespace TUtils
