// The boxes of the two parts of a triangle cut by an axis plane, shared by
// the triangle primitives and the displaced grid cells. A corner on the plane
// joins both parts; an edge whose ends lie strictly on opposite sides adds
// its crossing point to both; the cut bound is then set to the plane.
#pragma once
#include "framework/base/Box.h"

namespace TUtils {

inline void splitTriangleBox(const Vector v[3], int axis, float position, StaticBox& left, StaticBox& right) {
  left.init();
  right.init();
  if (axis < 0 || axis > 2) return;
  float d[3];
  for (int k = 0; k < 3; k++) {
    d[k] = v[k][axis] - position;
    if (d[k] <= 0) left.addPoint(v[k]);
    if (d[k] >= 0) right.addPoint(v[k]);
  }
  for (int e = 0; e < 3; e++) {
    const int a = e, b = (e + 1) % 3;
    if (d[a] * d[b] < 0) {
      const float s = -d[a] / (d[b] - d[a]);
      const Vector x = v[a] + (v[b] - v[a]) * s;
      left.addPoint(x);
      right.addPoint(x);
    }
  }
  left.pmax[axis] = position;
  right.pmin[axis] = position;
}

// The moving form: codes 0-2 cut along that axis of the time-zero positions,
// 4-6 along axis code - 4 of the velocities; other codes give empty boxes.
inline void splitMovingTriangleBox(const Vector pos[3], const Vector mot[3], float t0, float t1, int code, float x,
                                   MovingBox& left, MovingBox& right) {
  left = MovingBox();
  right = MovingBox();
  const bool onMotion = code >= 4 && code <= 6;
  const int axis = onMotion ? code - 4 : code;
  if (!onMotion && (code < 0 || code > 2)) return;
  auto add = [t0, t1](MovingBox& box, const Vector& p, const Vector& v) {
    box.pbox.addPoint(p);
    box.vbox.addPoint(v);
    if (t0 < box.t0) box.t0 = t0;
    if (t1 > box.t1) box.t1 = t1;
  };
  float d[3];
  for (int k = 0; k < 3; k++) {
    d[k] = (onMotion ? mot[k] : pos[k])[axis] - x;
    if (d[k] <= 0) add(left, pos[k], mot[k]);
    if (d[k] >= 0) add(right, pos[k], mot[k]);
  }
  for (int e = 0; e < 3; e++) {
    const int a = e, b = (e + 1) % 3;
    if (d[a] * d[b] < 0) {
      const float s = -d[a] / (d[b] - d[a]);
      const Vector p = pos[a] + (pos[b] - pos[a]) * s;
      const Vector v = mot[a] + (mot[b] - mot[a]) * s;
      add(left, p, v);
      add(right, p, v);
    }
  }
  StaticBox& leftClip = onMotion ? left.vbox : left.pbox;
  StaticBox& rightClip = onMotion ? right.vbox : right.pbox;
  leftClip.pmax[axis] = x;
  rightClip.pmin[axis] = x;
}

}  // namespace TUtils
