/*
 * Reads a surface at one time from its parameters into plain arrays, and keeps such records in a
 * growing table. `read` fills the control vertices and weights row by row and empties both when
 * their shapes differ; the knots are read either way. `append` returns a record that may still
 * hold old data, so `read` must follow before it is used.
 */
#include "geometry/nurbs/NurbsSurfaceKey.h"

#include "framework/base/Table.h"
#include "platform/core/TeskPluginParameter.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace TUtils {

namespace {

int elementCount(TeskPluginParameter& p, double time) { return std::max(0, p.getCount(time)); }

// The rows of a list of lists; an element that is no list is an empty row.
template <class T, class Get>
void readRows(TeskPluginParameter* p, double time, std::vector<std::vector<T>>& rows, Get get) {
  const int n = p ? elementCount(*p, time) : 0;
  // Resizing keeps the storage of surviving rows from an earlier read; each row is overwritten or
  // cleared below.
  rows.resize(size_t(n));
  for (int i = 0; i < n; i++) {
    std::vector<T>& row = rows[size_t(i)];
    if (!p->openList(i, time)) {
      row.clear();
      continue;
    }
    const int m = elementCount(*p, time);
    row.resize(size_t(m));
    for (int j = 0; j < m; j++) row[size_t(j)] = get(*p, j, time);
    p->closeList();
  }
}

void readKnots(TeskPluginParameter* p, double time, std::vector<double>& knots) {
  knots.clear();
  const int n = p ? elementCount(*p, time) : 0;
  for (int i = 0; i < n; i++) knots.push_back(double(p->getFloat(i, time)));
}

bool shapesAgree(const NurbsSurfaceKey& k) {
  if (k.weights.size() != k.cvs.size()) return false;
  // Each row must be as long as row 0 in both grids, so rows of 4 and 3 disagree. Two empty grids
  // agree.
  for (size_t i = 0; i < k.cvs.size(); i++)
    if (k.cvs[i].size() != k.cvs[0].size() || k.weights[i].size() != k.cvs[0].size()) return false;
  return true;
}

}  // namespace

bool NurbsSurfaceKey::read(const NurbsSurfaceParams& params, double t) {
  time = t;
  readRows(params.cvs, t, cvs, [](TeskPluginParameter& p, int j, double at) { return p.getVector(j, at); });
  readRows(params.weights, t, weights,
           [](TeskPluginParameter& p, int j, double at) { return double(p.getFloat(j, at)); });
  const bool agree = shapesAgree(*this);
  if (!agree) {
    std::fputs("Mistake in NURBS.\n", stdout);
    std::fflush(stdout);
    cvs.clear();
    weights.clear();
  }
  readKnots(params.uKnots, t, uKnots);
  readKnots(params.vKnots, t, vKnots);
  return agree;
}

NurbsSurfaceKey& NurbsKeyframeTable::append() {
  const int n = numRecords + 1;
  if (n > capacity) {
    const int grown = tableGrownCapacity(capacity, n, growStep, false);
    auto fresh = std::make_unique<NurbsSurfaceKey[]>(size_t(grown));
    // Moving the records into a new array invalidates references handed out by earlier calls.
    for (int i = 0; i < numRecords; i++) fresh[size_t(i)] = std::move(records[size_t(i)]);
    records = std::move(fresh);
    capacity = grown;
  }
  numRecords = n;
  return records[size_t(n - 1)];
}

}  // namespace TUtils
