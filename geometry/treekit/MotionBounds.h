// Bounds of moving geometry, as the motion-blur trees keep them for faces,
// parts of faces and nodes: every point p(t) of what a record bounds
// satisfies p(t) - velocity * t inside box for every t in [t0, t1]. Plain
// values, no threads.
//
// The helpers: mergeBounds grows a record by another of the same velocity;
// rebaseMovingBox expresses a record relative to another velocity (growing
// it to stay conservative over its times); addMovingPoint grows a record by
// a point known at a time; intersectBounds and partKept shrink a cut part to
// its record and tell whether anything is left; clipFaceBounds cuts one segment of a straddling
// face at a split plane and grows the records of both sides.
#pragma once
#include "framework/base/Box.h"

#include <algorithm>

namespace TUtils {

struct MotionBounds {
  Vector velocity{0, 0, 0};
  StaticBox box;              // relative to velocity
  float t0 = 1e20f, t1 = -1e20f;  // the times covered; empty while t0 > t1

  // Empties box and times; the velocity stays.
  void makeEmpty() {
    box.init();
    t0 = 1e20f;
    t1 = -1e20f;
  }
  // Dimension 0-2 the box's extent on that axis, 3 the times.
  float lower(int dim) const { return dim < 3 ? box.pmin[dim] : t0; }
  float upper(int dim) const { return dim < 3 ? box.pmax[dim] : t1; }
  void setLower(int dim, float v) { (dim < 3 ? box.pmin[dim] : t0) = v; }
  void setUpper(int dim, float v) { (dim < 3 ? box.pmax[dim] : t1) = v; }
};

// Grows into by b (same velocity): smaller minima, larger maxima, the union
// of the times; the velocity is not touched.
inline void mergeBounds(MotionBounds& into, const MotionBounds& b) {
  into.box.addBox(b.box);
  into.t0 = std::min(into.t0, b.t0);
  into.t1 = std::max(into.t1, b.t1);
}

// Shrinks part to the box and times of with (same velocity): the part of a
// cut record that the record itself can hold.
inline void intersectBounds(MotionBounds& part, const MotionBounds& with) {
  for (int a = 0; a < 3; a++) {
    part.box.pmin[a] = std::max(part.box.pmin[a], with.box.pmin[a]);
    part.box.pmax[a] = std::min(part.box.pmax[a], with.box.pmax[a]);
  }
  part.t0 = std::max(part.t0, with.t0);
  part.t1 = std::min(part.t1, with.t1);
}

// Whether a cut part still spans something on dimension dim (0-2 an axis, 3
// the times); a part empty there is dropped.
inline bool partKept(const MotionBounds& part, int dim) { return part.lower(dim) <= part.upper(dim); }

// The same record relative to velocity w: same times, and per axis with
// d = velocity - w the box grown by min(t0 d, t1 d) below and max(t0 d, t1 d)
// above.
MotionBounds rebaseMovingBox(const MotionBounds& b, const Vector& w);

// Grows b by the point x at time t: x - velocity * t joins the box, t the
// times. Real is the precision of the point and of the product (float or
// double); the box takes the result rounded to float.
template <class Point, class Real>
inline void addMovingPoint(MotionBounds& b, const Point& x, Real t) {
  for (int a = 0; a < 3; a++) {
    const float c = float(Real(x[a]) - Real(b.velocity[a]) * t);
    b.box.pmin[a] = b.box.pmin[a] < c ? b.box.pmin[a] : c;
    b.box.pmax[a] = b.box.pmax[a] > c ? b.box.pmax[a] : c;
  }
  b.t0 = std::min(b.t0, float(t));
  b.t1 = std::max(b.t1, float(t));
}

// Where the crossing point of a segment with a time plane lies in time: at
// the plane's time exactly, or interpolated along the segment like its
// position.
enum class CrossingTime { atPlane, interpolated };
// Where the crossing point lies on a spatial plane's own axis: where the
// interpolation puts it (within rounding of the plane), or exactly on it.
enum class CrossingCoordinate { interpolated, onPlane };

// One segment of a straddling face, from p at time tp to q at time tq (in
// absolute space), against the plane `position` of dimension dim (0-2 an
// axis, compared in the frame that moves with frameVelocity; 3 the time). An
// end at or below the plane grows lower, one at or above it upper; when the
// segment strictly crosses the plane, the crossing point (parameter clamped
// to [0, 1]) grows both; with CrossingCoordinate::onPlane its coordinate on
// a spatial plane's axis is the plane's own. Real is the precision the
// segment is cut in.
template <class Real, class Point>
void clipFaceBounds(const Point& p, Real tp, const Point& q, Real tq, int dim, float position,
                    const Vector& frameVelocity, MotionBounds& lower, MotionBounds& upper,
                    CrossingTime crossingTime,
                    CrossingCoordinate crossingCoordinate = CrossingCoordinate::interpolated) {
  const Real split = Real(position);
  Real cp, cq;
  if (dim < 3) {
    cp = Real(p[dim]) - Real(frameVelocity[dim]) * tp;
    cq = Real(q[dim]) - Real(frameVelocity[dim]) * tq;
  } else {
    cp = tp;
    cq = tq;
  }
  if (cp <= split) addMovingPoint(lower, p, tp);
  if (cp >= split) addMovingPoint(upper, p, tp);
  if (cq <= split) addMovingPoint(lower, q, tq);
  if (cq >= split) addMovingPoint(upper, q, tq);
  if ((cp < split && cq > split) || (cp > split && cq < split)) {
    const Real s = std::clamp((split - cp) / (cq - cp), Real(0), Real(1));
    Real x[3];
    for (int a = 0; a < 3; a++) x[a] = Real(p[a]) + (Real(q[a]) - Real(p[a])) * s;
    const Real t = dim < 3 || crossingTime == CrossingTime::interpolated ? tp + s * (tq - tp) : split;
    if (dim < 3 && crossingCoordinate == CrossingCoordinate::onPlane)
      x[dim] = split + Real(frameVelocity[dim]) * t;
    addMovingPoint(lower, x, t);
    addMovingPoint(upper, x, t);
  }
}

}  // namespace TUtils
