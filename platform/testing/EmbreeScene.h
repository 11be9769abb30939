// The reference scene of the ray tests and the benchmarks' yardstick: one
// triangle mesh in Intel Embree 3 (linked only into tests and benchmarks),
// built from the same vertices and faces the code under test reads. The
// caller owns the device; the scene is released with the object. Any
// number of threads may call nearest() and nearestPoint() once the scene is committed.
#pragma once
#include "framework/base/Vector.h"
#include "platform/testing/PointTriangle.h"

#include <embree3/rtcore.h>

#include <cmath>
#include <cstddef>
#include <limits>
#include <vector>

namespace TUtils {

class EmbreeScene {
public:
  // vertices and faces (three vertex indices each); with moved (as many
  // vertices) a second time step, the mesh moving linearly over time 0 to 1.
  // Committed at once unless commitNow is false (a benchmark times commit()).
  EmbreeScene(RTCDevice device, const std::vector<Vector>& vertices, const std::vector<int>& faces,
              RTCBuildQuality quality = RTC_BUILD_QUALITY_MEDIUM, const std::vector<Vector>* moved = nullptr,
              bool commitNow = true)
      : positions(vertices), indices(faces), scene(rtcNewScene(device)) {
    rtcSetSceneBuildQuality(scene, quality);
    RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    rtcSetGeometryBuildQuality(g, quality);
    if (moved) rtcSetGeometryTimeStepCount(g, 2);
    for (unsigned slot = 0; slot < (moved ? 2u : 1u); slot++) {
      const std::vector<Vector>& from = slot ? *moved : vertices;
      auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, slot, RTC_FORMAT_FLOAT3,
                                                            3 * sizeof(float), from.size()));
      for (size_t i = 0; i < from.size(); i++)
        for (int a = 0; a < 3; a++) v[3 * i + size_t(a)] = from[i][a];
    }
    auto* f = static_cast<unsigned*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                             3 * sizeof(unsigned), faces.size() / 3));
    for (size_t i = 0; i < faces.size(); i++) f[i] = unsigned(faces[i]);
    rtcCommitGeometry(g);
    rtcAttachGeometry(scene, g);
    rtcReleaseGeometry(g);
    if (commitNow) commit();
  }
  ~EmbreeScene() { rtcReleaseScene(scene); }
  EmbreeScene(const EmbreeScene&) = delete;
  EmbreeScene& operator=(const EmbreeScene&) = delete;

  void commit() { rtcCommitScene(scene); }
  RTCScene get() const { return scene; }

  struct Hit {
    bool hit = false;
    float distance = 0;  // along the direction as given
    unsigned face = 0;
    float u = 0, v = 0;  // weights of the face's corners 1 and 2
  };
  // The nearest hit in [tnear, tfar] at the time.
  Hit nearest(const Vector& origin, const Vector& dir, float tnear = 0,
              float tfar = std::numeric_limits<float>::infinity(), float time = 0) const {
    return nearestIn(scene, origin, dir, tnear, tfar, time);
  }
  // The same in any committed scene (face: the primitive's index in its geometry).
  static Hit nearestIn(RTCScene scene, const Vector& origin, const Vector& dir, float tnear, float tfar, float time) {
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit rh{};
    rh.ray.org_x = origin.x;
    rh.ray.org_y = origin.y;
    rh.ray.org_z = origin.z;
    rh.ray.dir_x = dir.x;
    rh.ray.dir_y = dir.y;
    rh.ray.dir_z = dir.z;
    rh.ray.tnear = tnear;
    rh.ray.tfar = tfar;
    rh.ray.time = time;
    rh.ray.mask = 0xFFFFFFFF;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rh.hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene, &context, &rh);
    Hit h;
    if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID) return h;
    h.hit = true;
    h.distance = rh.ray.tfar;
    h.face = rh.hit.primID;
    h.u = rh.hit.u;
    h.v = rh.hit.v;
    return h;
  }

  struct NearestPoint {
    bool found = false;
    unsigned face = 0;
    double distanceSqr = 0;
  };
  // The face nearest to p within radius (rtcPointQuery, each candidate face
  // measured with the double-precision closestPointOnTriangle); a scene of
  // one geometry, made from this object's vertices and faces.
  NearestPoint nearestPoint(const Vector& p, float radius) const {
    RTCPointQuery q;
    q.x = p.x;
    q.y = p.y;
    q.z = p.z;
    q.radius = radius;
    q.time = 0;
    PointSearch s{this, {p.x, p.y, p.z}, double(radius) * radius, {}};
    RTCPointQueryContext context;
    rtcInitPointQueryContext(&context);
    rtcPointQuery(scene, &q, &context, &EmbreeScene::pointQueryFace, &s);
    return s.best;
  }

private:
  struct PointSearch {
    const EmbreeScene* owner;
    Testing::Point3 p;
    double radiusSqr;
    NearestPoint best;
  };
  static bool pointQueryFace(RTCPointQueryFunctionArguments* args) {
    auto* s = static_cast<PointSearch*>(args->userPtr);
    const EmbreeScene& e = *s->owner;
    Testing::Point3 v[3];
    for (int k = 0; k < 3; k++) {
      const Vector& x = e.positions[size_t(e.indices[3 * size_t(args->primID) + size_t(k)])];
      v[k] = {x.x, x.y, x.z};
    }
    const double d = Testing::distanceSqr(s->p, Testing::closestPointOnTriangle(s->p, v[0], v[1], v[2]));
    if (d > s->radiusSqr || (s->best.found && d >= s->best.distanceSqr)) return false;
    s->best = NearestPoint{true, args->primID, d};
    args->query->radius = float(std::sqrt(d));
    return true;
  }

  std::vector<Vector> positions;
  std::vector<int> indices;
  RTCScene scene;
};

}  // namespace TUtils
