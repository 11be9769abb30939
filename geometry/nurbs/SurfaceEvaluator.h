// The working form of a NURBS patch for evaluation: its rows laid out as
// curves along v, the derivative curves of every column (along u) and row
// (along v), and three axes holding copies of the knot vectors, so that a
// point costs one curve evaluation per contributing row plus one de Boor
// pass in u, and the exact first partial derivatives and the unit normal
// cost that three times over.
//
// An evaluator owns its curves and knots. It is not safe for concurrent use:
// every evaluation writes an axis's otherParameter. Each render thread keeps
// its own per time sample. The axes point at their evaluator, so an
// evaluator stays where it was constructed (no copy, no move).
#pragma once
#include "framework/base/Vector.h"
#include "geometry/nurbs/SurfacePatch.h"

#include <vector>

namespace TUtils {

struct SurfaceEvaluator;

// One direction of the evaluation: de Boor runs along these knots over
// control points obtained by evaluating curves of the owner at otherParameter.
struct EvaluatorAxis {
  SurfaceEvaluator* owner = nullptr;
  double otherParameter = 0;  // scratch of the evaluation under way
  int lastPoint = -1;
  int lastKnot = -1;
  int degree = 0;
  std::vector<double> knots;
};

struct SurfaceEvaluator {
  SurfaceEvaluator();
  SurfaceEvaluator(const SurfaceEvaluator&) = delete;
  SurfaceEvaluator& operator=(const SurfaceEvaluator&) = delete;

  std::vector<RationalCurve> rowCurves;  // row i along v
  EvaluatorAxis uAxis;                   // u knots: points
  std::vector<RationalCurve> dvRows;     // the derivative of each row (along v)
  std::vector<RationalCurve> duColumns;  // the derivative of each column (along u)
  EvaluatorAxis vAxis;                   // v knots: the u derivative
  EvaluatorAxis uAxisForDv;              // u knots: the v derivative

  // Back to the empty state it was constructed in.
  void clear();
};

// The axis's knots: `degree`, `count` points, generated knots (uniform or
// clamped uniform). False (axis untouched) for a shape no patch may have.
bool allocateAxis(EvaluatorAxis& axis, int degree, int count, bool uniform);

// Fills the evaluator from the patch. Refuses a patch patchIsWellFormed
// rejects: false, nothing allocated, the evaluator untouched.
bool buildSurfaceEvaluator(const SurfacePatch& patch, SurfaceEvaluator& evaluator);

// The homogeneous surface point at (u, v).
HomogeneousPoint evaluateSurfacePoint(SurfaceEvaluator& evaluator, double u, double v);

// De Boor along `axis` at t, over the points of the owner's `curves` (the
// rows, or a family of derivative curves) evaluated at the axis's
// otherParameter. The three uses: (vAxis, duColumns) gives the weighted
// surface's u derivative, (uAxis, rowCurves) its point, (uAxisForDv, dvRows)
// its v derivative. The caller handles t at the ends of the knots.
HomogeneousPoint deBoorAcrossCurves(const EvaluatorAxis& axis, std::vector<RationalCurve> SurfaceEvaluator::*curves,
                                    double t);

// The weighted surface (x·w, y·w, z·w, w) and its partial derivatives at (u, v).
struct WeightedDerivatives {
  HomogeneousPoint point, du, dv;
};
WeightedDerivatives evaluateWeightedDerivatives(SurfaceEvaluator& evaluator, double u, double v);

// The unit normal dSdu × dSdv / |dSdu × dSdv| and the partial derivatives of
// the rational surface at (u, v), in single precision.
void evaluateSurfaceDerivatives(SurfaceEvaluator& evaluator, double u, double v, Vector& normal, Vector& dSdu,
                                Vector& dSdv);

// True when the condition holds; otherwise writes "FAIL: <text>\n" to
// standard output and returns false.
bool checkOrReport(bool condition, const char* text);

}  // namespace TUtils
