// The stretches of a ray segment inside the fog's gizmos: collected from
// each gizmo into a caller's fixed buffer, then sorted and merged so that no
// two overlap. Overlaps of gizmos that light the fog alike become their
// union; of gizmos with other lights the earlier start keeps the overlap,
// and a stretch inside another splits it in three.
//
// Threads: pure functions over the caller's buffer; no allocation.
#pragma once
#include "volumes/envfog/EnvFogGizmoInterface.h"

namespace TUtils {
class TeskPluginParameter;
}

namespace TeskEnvFog {

constexpr int maxFogIntervals = 256;

// The gizmo part of the list's entry i, or null when it is none.
EnvFogGizmoInterface* gizmoAt(const TeskPluginParameter& gizmos, int i);
// Fills out (maxFogIntervals records) with the stretches of s-e inside the
// gizmos of the list, in list order; answers the record count.
int collectIntervals(const TeskContext& context, const TeskPluginParameter& gizmos, const Vector& s, const Vector& e,
                     GizmoInterval* out);
// Sorts and merges the n records in place; answers how many remain.
// lightMode 0 and 2 light every gizmo alike.
int mergeIntervals(GizmoInterval* records, int n, int lightMode);
// Both tables none, or the same lights (in any order).
bool sameLights(const Table<LightInterface*>* a, const Table<LightInterface*>* b);

}  // namespace TeskEnvFog
