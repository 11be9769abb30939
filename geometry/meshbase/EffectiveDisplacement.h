// The displacement and tessellation settings a displaced or smoothed mesh
// uses for one frame, derived from its plug-in's own record: the global
// quality settings when asked for, the lowest edge length, the bounded
// subdivision count, and the displacement range (texture range mapped by the
// vector mode, swapped for a negative amount, scaled and shifted).
//
// Bad values get one warning each through the renderer's progress object,
// naming the plug-in, and a safe fallback. Runs on the frame set-up thread;
// the textures' range queries are the only calls out.
#pragma once
#include "geometry/meshbase/BaseDisplacedMeshInstance.h"

namespace TUtils {

class TeskPlugin;
class TeskRenderer;

// Above this a face's grid would overflow 32-bit point, triangle and byte counts.
constexpr int maxSubdivsLimit = 2048;
// Shorter wanted edge lengths are raised to this.
constexpr float minEdgeLength = 0.001f;

// `own` as the frame uses it: with useGlobals the view dependence, edge length,
// subdivision limit and amount scale of the renderer's default displacement
// settings. `pluginName` names the plug-in in warnings; renderer may be null
// (no globals, no warnings).
DisplacementParams effectiveDisplacementParams(const DisplacementParams& own, int useGlobals, TeskRenderer* renderer,
                                               const char* pluginName);

// The settings of the renderer's frame for a displaced or smoothed mesh
// plug-in: its parameters evaluated at the frame time (into the members they
// are bound to, `own` and `useGlobals` among them), then the derivation
// above, warnings naming the plug-in.
DisplacementParams getDisplacementParams(TeskPlugin& plugin, const DisplacementParams& own, const int& useGlobals,
                                         TeskRenderer* renderer);

}  // namespace TUtils
