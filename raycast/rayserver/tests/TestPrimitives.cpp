/*
 * Supplies spheres that rays can hit, clusters that create and destroy such spheres on request,
 * and a linear scan that gives a reference distance. A cluster fixes its sphere specs and bounds
 * in the constructor; expand turns the specs into heap spheres and registers them, and collapse
 * takes them out again. The scan uses the same intersect as the registered spheres, so both follow
 * one hit rule.
 */
#include "raycast/rayserver/tests/TestPrimitives.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace TeskRaycast {

std::atomic<int> TestCluster::live{0};

void cutBox(const StaticBox& box, int axis, float position, StaticBox& left, StaticBox& right) {
  left = right = box;
  left.pmax[axis] = std::min(box.pmax[axis], position);
  right.pmin[axis] = std::max(box.pmin[axis], position);
}

// Codes 0 to 2 cut positions and 4 to 6 cut velocities; the low two bits are the axis, so 5 cuts
// velocity axis 1. The half that is not cut goes whole to both sides.
void cutMovingBox(const MovingBox& box, int code, float position, MovingBox& left, MovingBox& right) {
  left = right = box;
  if (code < 4)
    cutBox(box.pbox, code & 3, position, left.pbox, right.pbox);
  else
    cutBox(box.vbox, code & 3, position, left.vbox, right.vbox);
}

Vector TestSphere::getGNormal(const RayRecord& ray) const {
  const Vector c = spec.center + spec.velocity * ray.time;
  Vector p;
  for (int a = 0; a < 3; a++) p[a] = float(ray.origin[a] + ray.hit.distance * ray.direction[a]);
  return p - c;
}

int TestSphere::intersect(RayRecord& ray) {
  double oc[3], d[3];
  for (int a = 0; a < 3; a++) {
    oc[a] = ray.origin[a] - (double(spec.center[a]) + double(spec.velocity[a]) * ray.time);
    d[a] = ray.direction[a];
  }
  const double A = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  const double B = oc[0] * d[0] + oc[1] * d[1] + oc[2] * d[2];
  const double C = oc[0] * oc[0] + oc[1] * oc[1] + oc[2] * oc[2] - double(spec.radius) * spec.radius;
  const double disc = B * B - A * C;
  // The negated comparison also rejects a NaN discriminant; A is 0 for a zero direction, which
  // would divide by zero below.
  if (!(disc >= 0) || A == 0) return 0;
  const double root = std::sqrt(disc);
  // A is positive here, so the nearer root comes first. From z = -5 along +z to a unit sphere at
  // the origin, A = 1, B = -5, C = 24 and the roots are 4 and 6; 6 can win only if testStart is at
  // least 4.
  for (double t : {(-B - root) / A, (-B + root) / A}) {
    if (t > ray.testStart && t < ray.testEnd && t < ray.hit.distance) {
      ray.hit.distance = t;
      ray.hit.primitive = this;
      ray.hit.surfaceTag = id;
      return resultCode;
    }
  }
  return 0;
}

void TestSphere::getBBox(StaticBox& box) const {
  box = StaticBox(spec.center - Vector(spec.radius), spec.center + Vector(spec.radius));
}

void TestSphere::getBBox(MovingBox& box) const {
  box.t0 = 0;
  box.t1 = 1;
  box.pbox = StaticBox(spec.center - Vector(spec.radius), spec.center + Vector(spec.radius));
  box.vbox = StaticBox(spec.velocity, spec.velocity);
}

void TestSphere::split(int dim, float position, StaticBox& left, StaticBox& right) {
  StaticBox b;
  getBBox(b);
  cutBox(b, dim, position, left, right);
}

void TestSphere::split(int dim, float position, MovingBox& left, MovingBox& right) {
  MovingBox b;
  getBBox(b);
  cutMovingBox(b, dim, position, left, right);
}

TestCluster::TestCluster(unsigned seed, int count, const Vector& corner, float size, float maxRadius, float speed) {
  expansionLink = static_cast<PrimitiveExpander*>(this);
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  for (int i = 0; i < count; i++) {
    SphereSpec s;
    s.center = corner + Vector(unit(rng), unit(rng), unit(rng)) * size;
    s.radius = maxRadius * (0.2f + 0.8f * unit(rng));
    // Each component lands within -speed..speed: a draw of 0.75 with speed 3 gives 1.5.
    s.velocity = Vector(unit(rng) - 0.5f, unit(rng) - 0.5f, unit(rng) - 0.5f) * (2 * speed);
    childSpecs.push_back(s);
    TestSphere probe(s);
    StaticBox b;
    probe.getBBox(b);
    bounds.addBox(b);
    MovingBox m;
    probe.getBBox(m);
    movingBounds.pbox.addBox(m.pbox);
    movingBounds.vbox.addBox(m.vbox);
  }
  movingBounds.t0 = 0;
  movingBounds.t1 = 1;
}

TestCluster::~TestCluster() {
  for (TestSphere* s : children) delete s;
  // collapse empties the list, so children it already subtracted are not counted twice.
  live -= int(children.size());
}

void TestCluster::split(int dim, float position, StaticBox& left, StaticBox& right) {
  cutBox(bounds, dim, position, left, right);
}

void TestCluster::split(int dim, float position, MovingBox& left, MovingBox& right) {
  cutMovingBox(movingBounds, dim, position, left, right);
}

int64_t TestCluster::expand(int t, DynamicRaycasterBase* raycaster) {
  // The ids form one consecutive block, so child i gets first + i. The list must be empty on
  // entry, as collapse leaves it.
  const int first = raycaster->newIds(int(childSpecs.size()));
  for (size_t i = 0; i < childSpecs.size(); i++) {
    auto* s = new TestSphere(childSpecs[i]);
    children.push_back(s);
    live++;
    raycaster->insertPrimitive(t, s, this, first + int(i));
  }
  return int64_t(children.size() * sizeof(TestSphere));
}

int64_t TestCluster::collapse(int t, DynamicRaycasterBase* raycaster) {
  // The raycaster must let go of the children before they are deleted below.
  raycaster->removeChildren(t, this);
  const int64_t bytes = int64_t(children.size() * sizeof(TestSphere));
  for (TestSphere* s : children) {
    raycaster->forgetPrimitive(t, s);
    delete s;
  }
  live -= int(children.size());
  children.clear();
  return bytes;
}

double SphereBruteForce::nearest(const RayRecord& ray) const {
  RayRecord r = ray;
  r.hit.clear();
  r.testStart = r.minDistance;
  r.testEnd = r.maxDistance;
  bool any = false;
  for (const TestSphere& s : spheres)
    if (const_cast<TestSphere&>(s).intersect(r)) {
      any = true;
      // Shrinking the interval makes a later sphere count only when it is strictly nearer.
      r.testEnd = r.hit.distance;
    }
  return any ? r.hit.distance : -1;
}

}  // namespace TeskRaycast
