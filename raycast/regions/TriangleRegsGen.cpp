#include "raycast/regions/TriangleRegsGen.h"

#include <utility>

namespace TUtils {

namespace {

struct Point {
  float x, y;
};

// Whether the region's corner (x0, y0) lies in the triangle (apex m; p; r),
// edges included. The products and differences are rounded to single
// precision one at a time, so that points on an edge fall the same way on
// every machine.
bool inside(const ImageRegion& g, Point m, Point p, Point r) {
  const float px = p.x - m.x, py = p.y - m.y;
  const float rx = r.x - m.x, ry = r.y - m.y;
  const float dx = float(g.x0) - m.x, dy = float(g.y0) - m.y;
  const float d1 = px * ry, d2 = py * rx;
  float D = d1 - d2;
  const float u1 = ry * dx, u2 = rx * dy;
  float u = u1 - u2;
  const float v1 = dy * px, v2 = dx * py;
  float v = v1 - v2;
  if (D < 0) {
    u = -u;
    v = -v;
    D = -D;
  }
  return u >= 0 && u <= D && v >= 0 && double(u) + double(v) <= double(D);
}

// Moves the regions of [first, last] inside the triangle to the front and
// answers the index of the last inside one (first - 1 when none is).
int partition(ImageRegion* regions, int first, int last, Point m, Point p, Point r) {
  int k = first;
  while (k <= last) {
    if (inside(regions[k], m, p, r)) {
      k++;
    } else {
      std::swap(regions[k], regions[last]);
      last--;
    }
  }
  return last;
}

Point mid(Point a, Point b) { return {(b.x + a.x) * 0.5f, (b.y + a.y) * 0.5f}; }

// Orders [first, last] inside the right triangle with hypotenuse p-q and
// right-angle corner r by halving it again and again.
void subdivide(ImageRegion* regions, int first, int last, Point p, Point q, Point r) {
  while (last - first + 1 >= 2) {
    const Point m = mid(p, q);
    const int split = partition(regions, first, last, m, p, r);
    if (split == last || split < first) return;
    subdivide(regions, first, split, p, r, m);
    first = split + 1;
    const Point oldR = r;
    p = oldR;
    r = m;
  }
}

}  // namespace

int TriangleRegsGen::generate() {
  if (!regions || count <= 0) return 0;
  for (int i = 0; i < count; i++) regions[i] = cell(i % cols, i / cols);
  const float X0 = float(originX), Y0 = float(originY);
  const float X1 = float(originX + imageWidth), Y1 = float(originY + imageHeight);
  const Point c{(X0 + X1) * 0.5f, (Y0 + Y1) * 0.5f};
  const Point p00{X0, Y0}, p01{X0, Y1}, p11{X1, Y1}, p10{X1, Y0};

  // The half on the side of the left and bottom edges (A), then the rest (B).
  const int lastA = partition(regions, 0, count - 1, p11, p00, p01);
  if (lastA + 1 >= 2) {
    const int s = partition(regions, 0, lastA, c, p00, p01);
    if (s >= 0 && s < lastA) {
      subdivide(regions, 0, s, p00, p01, c);
      subdivide(regions, s + 1, lastA, p01, p11, c);
    }
  }
  if (count - 1 - lastA >= 2) {
    const int s = partition(regions, lastA + 1, count - 1, c, p11, p10);
    if (s > lastA && s < count - 1) {
      subdivide(regions, lastA + 1, s, p11, p10, c);
      subdivide(regions, s + 1, count - 1, p10, p00, c);
    }
  }
  return 0;
}

}  // namespace TUtils
