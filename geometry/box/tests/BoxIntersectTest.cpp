// BoxPrimitive against a slab test of its own in double precision: 10^5
// random rays on a rotated, scaled box and on a mirrored one (negative
// determinant: normals still outward), rays parallel to a face, the
// hit kinds of rays starting inside (volumetric camera rays, their
// continuation under the same trace serial, secondary and non-volumetric
// rays) and the edge rule of the face choice.
#include "geometry/box/BoxPrimitive.h"

#include "platform/core/TeskContext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using namespace TUtils;

struct BoxCase {
  const char* name;
  Matrix m;
  Vector offset;
  Vector size;
};

// The box's transform in double, its inverse by Cramer's rule.
struct DoubleBox {
  double m[3][3], inv[3][3], o[3], half[3];
  explicit DoubleBox(const BoxCase& c) {
    for (int i = 0; i < 3; i++) {
      for (int j = 0; j < 3; j++) m[i][j] = c.m[j][i];  // row i, column j
      o[i] = c.offset[i];
      half[i] = 0.5 * c.size[i];
    }
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    for (int i = 0; i < 3; i++)
      for (int j = 0; j < 3; j++) {
        const int a = (j + 1) % 3, b = (j + 2) % 3, c2 = (i + 1) % 3, d = (i + 2) % 3;
        inv[i][j] = (m[a][c2] * m[b][d] - m[a][d] * m[b][c2]) / det;
      }
  }
  void toBox(const double p[3], double out[3], bool point) const {
    for (int i = 0; i < 3; i++) {
      out[i] = 0;
      for (int j = 0; j < 3; j++) out[i] += inv[i][j] * (p[j] - (point ? o[j] : 0));
    }
  }
  // The entry and exit distances, false on a miss.
  bool slabs(const double org[3], const double dir[3], double& t0, double& t1) const {
    double o2[3], d2[3];
    toBox(org, o2, true);
    toBox(dir, d2, false);
    t0 = -1e30;
    t1 = 1e30;
    for (int a = 0; a < 3; a++) {
      if (d2[a] == 0) {
        if (std::fabs(o2[a]) > half[a]) return false;
        continue;
      }
      double n = (-half[a] - o2[a]) / d2[a], f = (half[a] - o2[a]) / d2[a];
      if (n > f) std::swap(n, f);
      t0 = std::max(t0, n);
      t1 = std::min(t1, f);
    }
    return t0 <= t1;
  }
  // The outward unit normal of the face the world point lies nearest to.
  void outwardNormal(const double p[3], double n[3]) const {
    double q[3];
    toBox(p, q, true);
    int face = 0;
    double best = -1;
    for (int a = 0; a < 3; a++)
      if (std::fabs(q[a]) / half[a] > best) best = std::fabs(q[a]) / half[a], face = a;
    // The face normal is row `face` of the inverse (the normal transform).
    double len = 0;
    for (int j = 0; j < 3; j++) len += inv[face][j] * inv[face][j];
    len = std::sqrt(len);
    for (int j = 0; j < 3; j++) n[j] = (q[face] < 0 ? -1 : 1) * inv[face][j] / len;
  }
};

void makeBox(BoxPrimitive& box, const BoxCase& c, int volumetric = 0) {
  const StaticBox local(c.size * -0.5f, c.size * 0.5f);
  box.setup(Transform(c.m, c.offset), local, StaticBox(Vector(-1e9f), Vector(1e9f)), 2, volumetric);
  box.id = 7;
}

RayRecord makeRay(const double o[3], const Vector& d) {
  RayRecord r;
  r.setRay(o, d, 0.0, 1e18);
  r.hit.distance = 1e18;
  return r;
}

const BoxCase boxCases[] = {
    {"rotated and scaled", Matrix(Vector(0.8f, 0.6f, 0), Vector(-0.6f, 0.8f, 0) * 2.0f, Vector(0, 0, 1.5f)),
     Vector(0.3f, -0.2f, 1), Vector(1, 2, 3)},
    {"mirrored (negative determinant)", Matrix(Vector(-1, 0, 0), Vector(0, 0.5f, 0.5f), Vector(0, -2, 2)),
     Vector(1, 2, -1), Vector(2, 4, 8)},
};

TEST(BoxIntersect, RandomRaysMatchDoubleSlabs) {
  for (const BoxCase& c : boxCases) {
    SCOPED_TRACE(c.name);
    BoxPrimitive box;
    makeBox(box, c);
    const DoubleBox ref(c);
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1, 1);
    int hits = 0, faults = 0;
    for (int i = 0; i < 100000 && faults < 5; i++) {
      double o[3], target[3], d[3];
      for (int a = 0; a < 3; a++) {
        o[a] = ref.o[a] + 12 * u(rng);
        target[a] = ref.o[a] + 3 * u(rng);
      }
      double len = 0;
      for (int a = 0; a < 3; a++) len += (d[a] = target[a] - o[a]) * d[a];
      len = std::sqrt(len);
      Vector dir(float(d[0] / len), float(d[1] / len), float(d[2] / len));
      // Every tenth ray runs parallel to one of the box's faces.
      if (i % 10 == 0) dir = normalize(c.m * Vector(i % 20 ? 0.0f : 1.0f, 0.7f, i % 20 ? 1.0f : 0.0f));
      const double dd[3] = {dir.x, dir.y, dir.z};
      double t0, t1;
      const bool expect = ref.slabs(o, dd, t0, t1) && t1 > 0;
      RayRecord ray = makeRay(o, dir);
      const bool got = box.intersect(ray) == 1;
      // Grazing rays may go either way.
      if (expect != got && !(expect && t1 - t0 < 1e-4)) {
        ADD_FAILURE() << "ray " << i << ": reference " << expect << ", box " << got;
        faults++;
        continue;
      }
      if (!got || !expect) continue;
      hits++;
      const double want = t0 > 0 ? t0 : t1;
      EXPECT_EQ(int(ray.hit.coords[0]), t0 > 0 ? boxEntry : boxExit);
      if (t1 - t0 < 1e-3) continue;  // on an edge the face is a guess
      const double p[3] = {o[0] + want * dd[0], o[1] + want * dd[1], o[2] + want * dd[2]};
      double n[3];
      ref.outwardNormal(p, n);
      // The box maps rays with its float inverse: 1e-5 relative, more for a
      // ray that grazes the face (the error grows as 1 / cos).
      const double cosine = std::fabs(n[0] * dd[0] + n[1] * dd[1] + n[2] * dd[2]);
      EXPECT_NEAR(ray.hit.distance, want, 1e-5 * std::max(1.0, want) / std::min(1.0, 10 * cosine)) << "ray " << i;
      const Vector got3 = normalize(box.getGNormal(ray));
      for (int a = 0; a < 3; a++) EXPECT_NEAR(got3[a], n[a], 1e-5) << "ray " << i << " axis " << a;
    }
    EXPECT_GT(hits, 10000);
  }
}

// A context for the volumetric test: thread 0, the given ray index and
// trace serial.
struct RayContext : TeskContext {
  RayContext(int depth, unsigned serial) {
    rayDepth = depth;
    traceSerial = serial;
    shadeStamp = 1;
  }
};

TEST(BoxIntersect, RaysStartingInside) {
  const BoxCase c{"unit", Matrix::identity(), Vector(0, 0, 0), Vector(2, 2, 2)};
  const double o[3] = {0, 0, 0};
  const Vector dir(0, 0, 1);
  struct Case {
    const char* name;
    int volumetric, depth;
    int kind;
    double distance;
  };
  const Case cases[] = {
      {"volumetric camera ray", 1, 0, boxInside, 0},
      {"non-volumetric camera ray", 0, 0, boxExit, 1},
      {"volumetric secondary ray", 1, 1, boxExit, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    BoxPrimitive box;
    makeBox(box, c, k.volumetric);
    RayContext rc(k.depth, 5);
    RayRecord ray = makeRay(o, dir);
    ray.context = &rc;
    ASSERT_EQ(box.intersect(ray), 1);
    EXPECT_EQ(int(ray.hit.coords[0]), k.kind);
    EXPECT_DOUBLE_EQ(ray.hit.distance, k.distance);
    Vector n;
    box.getNormal(&n, ray);
    EXPECT_EQ(n, k.kind == boxInside ? -dir : Vector(0, 0, 1));
  }
}

TEST(BoxIntersect, VolumetricHitOnceThenExitUnderTheSameSerial) {
  const BoxCase c{"unit", Matrix::identity(), Vector(0, 0, 0), Vector(2, 2, 2)};
  BoxPrimitive box;
    makeBox(box, c, 1);
  const double o[3] = {0, 0, 0};
  RayContext rc(0, 9);
  RayRecord ray = makeRay(o, Vector(1, 0, 0));
  ray.context = &rc;
  ASSERT_EQ(box.intersect(ray), 1);
  ASSERT_EQ(int(ray.hit.coords[0]), boxInside);
  Vector n;
  box.getNormal(&n, ray);  // the shading of the kind-1 hit stamps the ray
  // The same ray going on (same serial, no skip): the exit face.
  RayRecord again = makeRay(o, Vector(1, 0, 0));
  again.context = &rc;
  ASSERT_EQ(box.intersect(again), 1);
  EXPECT_EQ(int(again.hit.coords[0]), boxExit);
  EXPECT_DOUBLE_EQ(again.hit.distance, 1);
  // A new camera ray (new serial) is given the kind-1 hit again, and so is
  // every ray after the next frame's set-up clears the stamps.
  RayContext next(0, 10);
  RayRecord fresh = makeRay(o, Vector(1, 0, 0));
  fresh.context = &next;
  ASSERT_EQ(box.intersect(fresh), 1);
  EXPECT_EQ(int(fresh.hit.coords[0]), boxInside);
  box.setup(box.toWorld, box.localBox, box.bounds, 2, 1);
  RayRecord cleared = makeRay(o, Vector(1, 0, 0));
  cleared.context = &rc;
  ASSERT_EQ(box.intersect(cleared), 1);
  EXPECT_EQ(int(cleared.hit.coords[0]), boxInside);
}

TEST(BoxIntersect, EqualXAndYGiveTheZFace) {
  const BoxCase c{"unit", Matrix::identity(), Vector(0, 0, 0), Vector(2, 2, 2)};
  BoxPrimitive box;
    makeBox(box, c);
  EXPECT_EQ(box.faceNormal(TracePoint(1, 1, 0.5)), Vector(0, 0, 1));
  EXPECT_EQ(box.faceNormal(TracePoint(-1, 0.5, 0.2)), Vector(-1, 0, 0));
}

}  // namespace
