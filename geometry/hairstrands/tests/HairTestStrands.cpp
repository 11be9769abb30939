#include "geometry/hairstrands/tests/HairTestStrands.h"

#include <cmath>

namespace HairTest {

namespace {

Vector unitPerpendicular(const Vector& t) {
  const Vector helper = std::fabs(t.x) < 0.6f ? Vector(1, 0, 0) : Vector(0, 1, 0);
  return normalize(crossf(t, helper));
}

}  // namespace

HairVertex StrandShape::at(int k, float time) const {
  if (!moving()) return {points[k], side1[k], side2[k]};
  return {points[k] + pointVelocities[k] * time, side1[k] + side1Velocities[k] * time,
          side2[k] + side2Velocities[k] * time};
}

StrandShape strandThrough(const std::vector<Vector>& points, const std::vector<float>& radii) {
  StrandShape s;
  s.points = points;
  const int n = int(points.size());
  for (int k = 0; k < n; k++) {
    const Vector t = normalize(points[std::min(k + 1, n - 1)] - points[std::max(k - 1, 0)]);
    const Vector a = unitPerpendicular(t);
    s.side1.push_back(a * radii[size_t(k)]);
    s.side2.push_back(normalize(crossf(t, a)) * radii[size_t(k)]);
  }
  return s;
}

StrandShape straightStrand(const Vector& a, const Vector& b, int n, float r0, float r1) {
  std::vector<Vector> points;
  std::vector<float> radii;
  for (int k = 0; k < n; k++) {
    const float s = float(k) / float(n - 1);
    points.push_back(a + (b - a) * s);
    radii.push_back(r0 + (r1 - r0) * s);
  }
  return strandThrough(points, radii);
}

StrandShape bentStrand(const Vector& start, int n, float length, float degrees, float r) {
  std::vector<Vector> points{start};
  std::vector<float> radii(size_t(n), r);
  float angle = 0;
  for (int k = 1; k < n; k++) {
    points.push_back(points.back() + Vector(std::cos(angle), std::sin(angle), 0.1f * std::sin(3 * angle)) * length);
    angle += degrees * float(M_PI / 180);
  }
  return strandThrough(points, radii);
}

StrandShape moving(StrandShape s, const Vector& velocity, float stretch, float widen, float t0, float t1) {
  const int n = s.count();
  const Vector axis = s.points.back() - s.points.front();
  s.t0 = t0;
  s.t1 = t1;
  for (int k = 0; k < n; k++) {
    s.pointVelocities.push_back(velocity + axis * (stretch * float(k) / float(n - 1)));
    s.side1Velocities.push_back(s.side1[size_t(k)] * widen);
    s.side2Velocities.push_back(s.side2[size_t(k)] * widen);
  }
  return s;
}

int TestHair::getVertexCount(int strandId) {
  const int index = strandId - firstId;
  return index >= 0 && index < int(shapes.size()) ? shapes[size_t(index)].count() : 0;
}

void TestHair::makeStrands(HairStrandList& list, std::vector<GenericPrimitive*>& strands) {
  for (size_t i = 0; i < shapes.size(); i++) {
    const StrandShape& s = shapes[i];
    const int id = firstId + int(i);
    if (s.moving()) {
      MovingHairStrand* strand = list.addMovingHairStrand(this, id);
      strand->init(this, s.t0, s.points.data(), s.side1.data(), s.side2.data(), s.t1, s.pointVelocities.data(),
                   s.side1Velocities.data(), s.side2Velocities.data());
      strands.push_back(strand);
    } else {
      StaticHairStrand* strand = list.addStaticHairStrand(this, id);
      strand->init(this, s.points.data(), s.side1.data(), s.side2.data());
      strands.push_back(strand);
    }
  }
}

HairScene::~HairScene() {
  if (server) {
    server->freeMem();
    server->clear();
  }
  list.freeAll();
}

RayServerInterface& HairScene::build(DynamicMemoryPolicy policy, int threads) {
  manager = std::make_unique<DynamicMemoryManager>(policy);
  server = std::make_unique<TeskRaycast::DefaultRayServer>();
  RayServerInterface& rs = *server;
  hair.firstId = rs.reserveIds(int(hair.shapes.size()));
  hair.makeStrands(list, strands);
  for (size_t i = 0; i < strands.size(); i++) {
    const int id = hair.firstId + int(i);
    if (hair.shapes[i].moving())
      rs.addMovingDynamicPrimitive(strands[i], &hair, id);
    else
      rs.addStaticDynamicPrimitive(strands[i], &hair, id);
  }
  rs.build(threads, manager.get(), nullptr, nullptr);
  return rs;
}

RayHit HairScene::trace(RayRecord ray, int thread) {
  struct Nearest : IntersectCallback {
    RayHit seen{};
    int hit(RayRecord& r, int result, int) override {
      seen = r.hit;
      if (!result) seen.distance = -1;
      return 0;
    }
  } nearest;
  nearest.seen.distance = -1;
  server->intersect(ray, thread, &nearest, 0.0);
  return nearest.seen;
}

RayRecord rayNear(std::mt19937& rng, const StrandShape& shape) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f), sym(-1.0f, 1.0f);
  const float time = shape.moving() ? shape.t0 + (shape.t1 - shape.t0) * unit(rng) : 0.0f;
  const int n = shape.count();
  const float along = unit(rng) * float(n - 1) * 1.1f - 0.05f * float(n - 1);
  const int k = std::clamp(int(along), 0, n - 2);
  const float s = along - float(k);
  const HairVertex v0 = shape.at(k, time), v1 = shape.at(k + 1, time);
  const float r = std::max(v0.a.length(), v1.a.length());
  Vector offset;
  do offset = Vector(sym(rng), sym(rng), sym(rng));
  while (offset.lengthSqr() > 1);
  const Vector target = v0.p + (v1.p - v0.p) * s + offset * (2.5f * r);
  Vector dir;
  do dir = Vector(sym(rng), sym(rng), sym(rng));
  while (dir.lengthSqr() > 1 || dir.lengthSqr() < 1e-4f);
  dir = normalize(dir);
  const Vector from = target - dir * (2.0f + 2.0f * unit(rng));
  const double origin[3] = {from.x, from.y, from.z};
  RayRecord ray;
  ray.setRay(origin, dir, 0.0, 1e18);
  ray.time = time;
  return ray;
}

}  // namespace HairTest
