// UVWGenPlanarWorld: uvw from the world position of the shading point. Its
// raw transform is the identity with the position as offset; UVWGenBase
// then applies `uvw_transform` (which picks the plane and scale), wrap,
// mirror, crop, coverage, `tex_transform` and `duvw_scale`. A hit on a node
// with a reference mesh takes the reference position, and one whose shade
// instance answers the default interface takes the point carried by the
// node's first motion sample, so the texture stays fixed to deforming and
// moving objects. Always valid (only the base's crop clears that).
// Threads: computeUVWTransform runs on every render thread at once and
// reads only the context and the frame record.
#pragma once
#include "textures/framework/UVWGenBase.h"

namespace TUtils {

class UVWGenPlanarWorld : public UVWGenBase {
public:
  explicit UVWGenPlanarWorld(TeskPluginDesc* desc) : UVWGenBase(desc) {}
  Transform computeUVWTransform(TeskContext& rc, bool* valid) override;
};

}  // namespace TUtils
