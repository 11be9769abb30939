// EXT_VERTEX_COLOR_SET (nameless): the named vertex-colour sets of a hit,
// as Maya's colour sets. Answered by shade data that carry named sets; asked
// from all render threads at once (implementations only read).
//
// The mesh shade data's rule: a colour set is a named map channel of the
// mesh; its colour at the hit is the channel's interpolated uvw read as
// (r, g, b) with alpha 1, and its weight is 0. A name the mesh does not
// carry (or a null name) answers (0, 0, 0, 1) with weight 1: no part of the
// hit has a colour of that set.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/Vector.h"

namespace TUtils {

class TeskContext;

class VertexColorSetInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_VERTEX_COLOR_SET; }
  // The colour of set `setName` at the hit; `weight` (preset 0 by the
  // caller) becomes the share of the hit without a colour of that set.
  virtual AColor getVertexColor(const TeskContext& context, const char* setName, float& weight) = 0;
};

}  // namespace TUtils
