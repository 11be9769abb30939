// One time sample of a NURBS surface: the control vertex rows, weight rows
// and knot vectors read at that time (row i holds the control points of u
// index i, position j in a row the v index), and the per-frame table of
// these records that GeomStaticNURBS keeps.
//
// After read: either `weights` has as many rows as `cvs` and every row of
// both is as long as row 0 of `cvs`, or both are empty. Frame set-up thread only.
#pragma once
#include "framework/base/Vector.h"

#include <memory>
#include <vector>

namespace TUtils {

class TeskPluginParameter;

// The surface's list parameters as the scene gave them (null: not given).
struct NurbsSurfaceParams {
  TeskPluginParameter* cvs = nullptr;
  TeskPluginParameter* weights = nullptr;
  TeskPluginParameter* uKnots = nullptr;
  TeskPluginParameter* vKnots = nullptr;
};

struct NurbsSurfaceKey {
  double time = 0;
  std::vector<std::vector<Vector>> cvs;
  std::vector<std::vector<double>> weights;
  std::vector<double> uKnots;
  std::vector<double> vKnots;

  // Fills the record at `time`; rows whose shapes disagree print
  // "Mistake in NURBS.\n" on standard output and leave no rows (false).
  bool read(const NurbsSurfaceParams& params, double time);
};

// The records of one frame. Its count is the number of records read this
// frame; clear() sets it to 0 and keeps every record for reuse. Growing
// rounds the capacity up to the next multiple of 128 and moves the records,
// so a reference taken earlier may not survive a later append.
class NurbsKeyframeTable {
public:
  static constexpr int growStep = 128;

  int count() const { return numRecords; }
  int getCapacity() const { return capacity; }
  NurbsSurfaceKey& operator[](int i) { return records[size_t(i)]; }
  // The record after the last one in use (an earlier frame's, or empty).
  NurbsSurfaceKey& append();
  void clear() { numRecords = 0; }

private:
  std::unique_ptr<NurbsSurfaceKey[]> records;
  int numRecords = 0;
  int capacity = 0;
};

}  // namespace TUtils
