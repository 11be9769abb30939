// The four parameters every displacing mesh plug-in opens its displacement
// with (the textures, amount and shift), declared once into the plug-in's
// `DisplacementParams` record; each plug-in declares its own others around
// them in its own order.
#pragma once
#include "framework/ParamBlock.h"
#include "geometry/meshbase/BaseDisplacedMeshInstance.h"

namespace TUtils {

inline void declareDisplacementSource(ParamBlock<DisplacementParams> d) {
  using D = DisplacementParams;
  d.Texture("displacement_tex_color", "The displacement texture").bind(&D::colorTexture);
  d.TextureFloat("displacement_tex_float", "The displacement texture").bind(&D::floatTexture);
  d.Float("displacement_amount", 1.0f,
          "Determines the displacement amount for white areas in the displacement map; if use_globals is true this "
          "is multiplied by the global displacement amount option.")
      .bind(&D::amount);
  d.Float("displacement_shift", 0.0f, "This constant value is added to the displacement map").bind(&D::shift);
}

}  // namespace TUtils
