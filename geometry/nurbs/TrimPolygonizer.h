// Trim boundaries (chains of rational B-spline curves in the parameter
// domain) into closed polygons for the partition. Curved pieces are sampled
// adaptively until both third-points of every interval lie within the
// tolerance of its chord in screen pixels (measured by the trims evaluator
// on the surface); straight pieces along the domain border become a detour
// one unit outside the domain, so that the clip to the domain cuts the loop
// exactly on the border. A single closed outer curve is cut at its knots of
// multiplicity equal to its degree, where it passes through a control point.
//
// Sampling always ends: no interval is split below TRIM_MIN_STEP of the
// curve's domain and a curve yields at most TRIM_MAX_SAMPLES points, so a
// tolerance that is not positive (or NaN) still finishes.
//
// Pure functions of their arguments and the evaluator; the evaluator's
// thread (frame set-up).
#pragma once
#include "geometry/nurbs/DomainPartition.h"
#include "geometry/nurbs/TessellationEvaluators.h"
#include "geometry/nurbs/TrimCurve.h"

#include <span>

namespace TUtils {

inline constexpr int TRIM_INITIAL_SAMPLES = 11;
inline constexpr double TRIM_MIN_STEP = 1e-9;  // relative to the curve's domain
inline constexpr size_t TRIM_MAX_SAMPLES = size_t(1) << 14;

// Why a curve cannot be polygonised (knot count not point count + degree +
// 1, negative degree, too few points, points or knots not finite, or, when
// `closedAlone` (a single-curve outer boundary), a knot decomposition whose
// pieces fall outside its lists), or null when it can.
const char* trimCurveDefect(const TrimCurve& curve, bool closedAlone);

bool nearlyEqual(double a, double b);

// The domain box is (xMin, yMin, xMax, yMax) = (vMin, uMin, vMax, uMax).
void polygonizeOuterBoundary(const TrimRegion& region, const CellRect& domain, TrimsFlatnessEvaluatorInterface& trims,
                             double tolerance, Polyline& out);
void polygonizeHole(const TrimRegion& region, size_t hole, TrimsFlatnessEvaluatorInterface& trims, double tolerance,
                    Polyline& out);
// Four points when the curve is a straight segment on the domain border,
// else empty.
void borderLineDetour(const TrimCurve& curve, const CellRect& domain, Polyline& out);
void polygonizeClosedCurve(const TrimCurve& curve, const CellRect& domain, TrimsFlatnessEvaluatorInterface& trims,
                           double tolerance, Polyline& out);
// The sampled curve of these points and knots, from its start to its end
// point; at least the TRIM_INITIAL_SAMPLES samples. Empty when the lists do
// not make a curve of that degree.
void polygonizeCurveAdaptive(int degree, std::span<const TrimVertex> points, std::span<const double> knots,
                             TrimsFlatnessEvaluatorInterface& trims, double tolerance, Polyline& out);

}  // namespace TUtils
