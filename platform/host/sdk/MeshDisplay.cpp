// The triangle mesh drawn into a viewport's recording graphics window: kept
// in the host's user-interface library beside the window.
#include "platform/host/sdk/GraphicsWindow.h"
#include "platform/host/sdk/Mesh.h"

#include <algorithm>
#include <set>
#include <utility>

void Mesh::render(GraphicsWindow* gw, Material*, RECT*, int, int) {
  if (!gw) return;
  const DWORD n = DWORD(verts.size());
  auto valid = [&](const Face& f) { return f.v[0] < n && f.v[1] < n && f.v[2] < n; };
  if (!(gw->getRndLimits() & GW_WIREFRAME)) {
    for (const Face& f : faces)
      if (valid(f)) {
        const Point3 tri[3] = {verts[f.v[0]], verts[f.v[1]], verts[f.v[2]]};
        gw->triangle(tri, nullptr);
      }
    return;
  }
  // With the edge list an edge two faces share is one edge, shown when either face shows it.
  std::set<std::pair<DWORD, DWORD>> shown;
  if (edgeList)
    for (const Face& f : faces)
      if (valid(f))
        for (int k = 0; k < 3; k++)
          if (f.getEdgeVis(k)) shown.insert(std::minmax(f.v[k], f.v[(k + 1) % 3]));
  std::set<std::pair<DWORD, DWORD>> drawn;
  for (const Face& f : faces) {
    if (!valid(f)) continue;
    for (int k = 0; k < 3; k++) {
      const DWORD a = f.v[k], b = f.v[(k + 1) % 3];
      if (edgeList ? !shown.count(std::minmax(a, b)) || !drawn.insert(std::minmax(a, b)).second : !f.getEdgeVis(k))
        continue;
      const Point3 seg[2] = {verts[a], verts[b]};
      gw->segment(seg, 1);
    }
  }
}

BOOL Mesh::select(GraphicsWindow* gw, Material* ma, HitRegion* hr, int, int numMat) {
  if (!gw || !hr) return FALSE;
  const DWORD limits = gw->getRndLimits();
  gw->setHitRegion(*hr);
  gw->setRndLimits(limits | GW_PICK);
  gw->clearHitCode();
  render(gw, ma, nullptr, COMP_ALL, numMat);
  const BOOL hit = gw->checkHitCode();
  gw->setRndLimits(limits);
  return hit;
}
