/*
 * Turns a list of gizmos into sorted stretches of a ray segment. collectIntervals appends each
 * gizmo's records to the caller's buffer, and mergeIntervals then compacts that buffer in place,
 * starting from the count the first step answered. While merging, j marks the last kept record and
 * k the next candidate; records between them are free. lightAlike decides whether an overlap is
 * joined or cut.
 */
#include "volumes/envfog/FogIntervals.h"

#include "platform/core/TeskPluginParameter.h"
#include "volumes/envfog/FogShadeData.h"

#include <algorithm>

namespace TeskEnvFog {

namespace {

// Stretches shorter than this are dropped.
constexpr double shortestInterval = 1e-6;
// The gap a split leaves on either side of the inner stretch.
constexpr double splitGap = 1e-8;

bool byStartThenEnd(const GizmoInterval& a, const GizmoInterval& b) {
  return a.start < b.start || (a.start == b.start && a.end < b.end);
}

bool lightAlike(const GizmoInterval& a, const GizmoInterval& b, int lightMode) {
  if (a.gizmo == b.gizmo || lightMode == fogLightsNone || lightMode == fogLightsOwn) return true;
  return sameLights(a.gizmo ? a.gizmo->getLights() : nullptr, b.gizmo ? b.gizmo->getLights() : nullptr);
}

}  // namespace

// Equal counts make searching b for a's lights enough, provided neither table lists a light twice.
bool sameLights(const Table<LightInterface*>* a, const Table<LightInterface*>* b) {
  if (!a || !b) return !a && !b;
  if (a->count() != b->count()) return false;
  for (int i = 0; i < a->count(); i++) {
    bool found = false;
    for (int k = 0; k < b->count() && !found; k++) found = (*b)[k] == (*a)[i];
    if (!found) return false;
  }
  return true;
}

EnvFogGizmoInterface* gizmoAt(const TeskPluginParameter& gizmos, int i) {
  PluginBase* plugin = gizmos.getPlugin(i, 0);
  return plugin ? static_cast<EnvFogGizmoInterface*>(plugin->getInterface(EXT_ENVFOG_GIZMO)) : nullptr;
}

int collectIntervals(const TeskContext& context, const TeskPluginParameter& gizmos, const Vector& s, const Vector& e,
                     GizmoInterval* out) {
  int n = 0;
  const int count = gizmos.getCount(0);
  for (int i = 0; i < count && n < maxFogIntervals; i++) {
    EnvFogGizmoInterface* gizmo = gizmoAt(gizmos, i);
    if (!gizmo) continue;
    for (int k = n; k < maxFogIntervals; k++) out[k].order = 0;
    // The gizmo's room is counted in end points, two a record.
    const int r = gizmo->getIntervals(context, s, e, out + n, 2 * (maxFogIntervals - n));
    // Five end points make two whole records; the clamp keeps n inside the buffer whatever a gizmo
    // answers.
    if (r > 0) n += std::min(r / 2, maxFogIntervals - n);
  }
  return n;
}

int mergeIntervals(GizmoInterval* rec, int n, int lightMode) {
  if (n <= 0) return 0;
  if (n == 1) return rec[0].end - rec[0].start < shortestInterval ? 0 : 1;
  std::sort(rec, rec + n, byStartThenEnd);
  int j = 0;
  // The first record itself may be too short: it is replaced by the next.
  while (j < n - 1 && rec[j].end - rec[j].start < shortestInterval) j++;
  if (j > 0) {
    std::copy(rec + j, rec + n, rec);
    n -= j;
    j = 0;
  }
  int k = 1;
  while (k < n) {
    GizmoInterval& cur = rec[j];
    GizmoInterval& cand = rec[k];
    if (cand.end - cand.start < shortestInterval) {
      k++;
    } else if (cur.end <= cand.start) {
      j++;
      if (j != k) rec[j] = rec[k];
      k++;
    } else if (lightAlike(cur, cand, lightMode)) {
      cur.end = std::max(cur.end, cand.end);
      k++;
    } else if (cand.end >= cur.end) {
      // cur [1, 4] and cand [3, 6] leave cand [4, 6]. k stays, so the next pass drops the trimmed
      // record if it is too short or keeps it as disjoint.
      cand.start = cur.end;
    } else {
      // A split needs a free record right after the current one.
      int freeAt = j + 1;
      if (freeAt == k) {
        if (n >= maxFogIntervals) {
          // With no room for another record the outer stretch ends where the inner begins, and its
          // part behind the inner is given up.
          cur.end = cand.start;
          continue;
        }
        std::copy_backward(rec + k, rec + n, rec + n + 1);
        n++;
        k++;
      } else if (freeAt + 1 < k) {
        std::copy(rec + k, rec + n, rec + freeAt + 1);
        n -= k - (freeAt + 1);
        k = freeAt + 1;
      }
      GizmoInterval& c = rec[j];
      GizmoInterval& inner = rec[freeAt];
      GizmoInterval& rest = rec[k];
      const double e = c.end;
      EnvFogGizmoInterface* outer = c.gizmo;
      // [0, 10] around [3, 5] becomes [0, 3], [3 + 1e-8, 5] and [5 + 1e-8, 10]. inner must be
      // copied before rest is overwritten.
      c.end = rest.start;
      inner = rest;
      inner.start = rest.start + splitGap;
      rest.start = inner.end + splitGap;
      rest.end = e;
      rest.gizmo = outer;
      j = freeAt;
      // rest may now start behind later records, so everything after the closed front part is
      // sorted again.
      std::sort(rec + j, rec + n, byStartThenEnd);
      k = j + 1;
    }
  }
  return j + 1;
}

}  // namespace TeskEnvFog
