/*
 * Builds the sphere light's triangles for the ray server and, when a ray hits one, works the
 * triangle out again from its identifier. addGeometry and setupHit share sphereCellTriangle and
 * one numbering, with a block of 2 n^2 identifiers per motion segment, so a change to the order of
 * faces must reach both. Corners are made on the unit sphere and then placed on the sphere of the
 * wanted time, which is why setupHit needs no stored vertices.
 */
#include "lights/sphere/SphereLightGeomGen.h"

#include "framework/MeshHitRecord.h"
#include "lights/sphere/SphereLight.h"
#include "lights/sphere/SphereLightMesh.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskRenderer.h"

#include <cmath>
#include <numbers>

namespace TUtils {

namespace {

Vector placed(const Vector& unit, const MotionSphere& s) { return s.centre + unit * s.radius; }

void toFloats(const Vector c[3], float out[9]) {
  for (int k = 0; k < 3; k++) {
    out[3 * k] = c[k].x;
    out[3 * k + 1] = c[k].y;
    out[3 * k + 2] = c[k].z;
  }
}

}  // namespace

// Rows run from the south pole (i = 0) to the north pole (i = n), and column n meets column 0
// again. With n = 4, the point (2, 1) is (0, 1, 0), up to rounding.
Vector sphereGridPoint(int i, int j, int n) {
  constexpr double pi = std::numbers::pi;
  const double lat = double(i) / n * pi - pi / 2, lon = double(j) / n * 2 * pi;
  return Vector(float(std::cos(lat) * std::cos(lon)), float(std::cos(lat) * std::sin(lon)), float(std::sin(lat)));
}

// Both triangles keep the same winding. In the rows at the poles two of the four corners coincide,
// so one triangle of each such cell has no area.
void sphereCellTriangle(int i, int j, int k, int n, Vector out[3]) {
  const Vector A = sphereGridPoint(i, j, n), B = sphereGridPoint(i + 1, j, n), C = sphereGridPoint(i + 1, j + 1, n),
               D = sphereGridPoint(i, j + 1, n);
  out[0] = A;
  out[1] = k == 0 ? B : C;
  out[2] = k == 0 ? C : D;
}

void SphereLight::addGeometry(TeskRenderer* r) {
  if (!enabled || !r) return;
  RayServerInterface* server = r->getSequenceData().rayServer;
  if (!server) return;
  const int n = sphereSegments;
  if (n < 1) {
    if (ProgressCallback* log = r->getSequenceData().progress)
      log->warning("Sphere light \"%s\": sphere_segments %d gives no visible sphere\n", lightName(), n);
    return;
  }
  const bool moving = motionSpheres.count() > 1 && r->getSequenceData().motionBlur.on;
  const int m = moving ? motionSpheres.count() : 1;
  const int perSegment = 2 * n * n;
  // Triangles start at first + 1, hence the one extra identifier. With n = 20 a segment has 800
  // triangles.
  const int first = server->reserveIds(perSegment * m + 1);
  // Must be paired with geometryUpdate(0) at the end, so no return may be added between the two.
  server->geometryUpdate(1);
  visibleSphere.firstId = first;
  visibleSphere.segments = n;
  delete rtMesh;
  // Each triangle takes three records, hence 6 n^2 for 2 n^2 triangles.
  rtMesh = new SphereLightMesh(n, 6 * n * n, perSegment, perSegment);
  Vector unit[3], c0[3], c1[3];
  float v0[9], v1[9];
  if (!moving) {
    const MotionSphere s = sphereAt(0);
    server->registerRTMesh(rtMesh, first + 1);
    for (int f = 0; f < perSegment; f++) {
      // Undoes face = 2 (i n + j) + k: with n = 20, face 47 is cell 23, so i = 1, j = 3 and k = 1.
      sphereCellTriangle(f / 2 / n, f / 2 % n, f % 2, n, unit);
      for (int k = 0; k < 3; k++) c0[k] = placed(unit[k], s);
      toFloats(c0, v0);
      server->addStaticTriangle(&visibleSphere, first + 1 + f, v0);
      rtMesh->appendTriangle(c0);
    }
    server->registerGenerator(&visibleSphere, renderId, 0);
  } else {
    for (int seg = 0; seg + 1 < m; seg++) {
      const int base = first + perSegment * seg + 1;
      // Segment times split [0, 1] evenly: three samples give 0 to 0.5 and 0.5 to 1.
      const float t0 = float(seg) / float(m - 1), t1 = float(seg + 1) / float(m - 1);
      const MotionSphere a = motionSpheres[seg], b = motionSpheres[seg + 1];
      server->registerRTMesh(rtMesh, base);
      for (int f = 0; f < perSegment; f++) {
        sphereCellTriangle(f / 2 / n, f / 2 % n, f % 2, n, unit);
        for (int k = 0; k < 3; k++) {
          c0[k] = placed(unit[k], a);
          c1[k] = placed(unit[k], b);
        }
        toFloats(c0, v0);
        toFloats(c1, v1);
        const int added = server->addMovingTriangle(&visibleSphere, base + f, v0, v1, t0, t1);
        // Only the first segment fills the mesh, since the others repeat the same faces; each
        // refused triangle lowers firstCount, so it still matches what was appended.
        if (seg == 0) {
          if (added) rtMesh->appendTriangle(c0);
          else rtMesh->firstCount--;
        }
      }
      server->registerGenerator(&visibleSphere, renderId, 1);
    }
  }
  server->geometryUpdate(0);
}

// Clearing the pointer keeps the destructor or the next addGeometry from deleting the mesh twice.
void SphereLight::removeGeometry(TeskRenderer*) {
  delete rtMesh;
  rtMesh = nullptr;
}

// SphereLightGeomGen ----------------------------------------------------------

int SphereLightGeomGen::setupHit(const RayRecord& hit, IntersectionData& info) {
  GenericPrimitive* primitive = hit.hit.primitive;
  const int n = segments;
  const int perSegment = 2 * n * n;
  if (!primitive || n < 1) return 0;
  const int local = primitive->id - firstId - 1;
  if (local < 0) return 0;
  // Drops the motion segment, as a face has the same corners on the unit sphere in each: with n =
  // 20, local 847 is face 47.
  const int face = local % perSegment;
  fillMeshHitBase(hit, info, this, nullptr, this, nullptr);
  info.faceIndex = face;
  // The triangle as it stands at the ray's time (moving triangles follow
  // the sphere between the motion samples).
  const MotionSphere s = light.sphereAt(hit.time);
  Vector unit[3];
  sphereCellTriangle(face / 2 / n, face / 2 % n, face % 2, n, unit);
  const Vector q0 = placed(unit[0], s), q1 = placed(unit[1], s), q2 = placed(unit[2], s);
  info.p0 = q0;
  info.e1 = q1 - q0;
  info.e2 = q2 - q0;
  info.gnormal = normalize(crossf(info.e1, info.e2));
  const Vector radial = info.hitPoint.toVector() - s.centre;
  // The shading normal follows the true sphere, so the facets don't show in it; at the very centre
  // the flat normal replaces it.
  info.normal = radial.length() > 0 ? normalize(radial) : info.gnormal;
  return 1;
}

int SphereLightGeomGen::setupHits(IntersectionData* values, const RayRecord* rays, const int* indices, int count) {
  int filled = 0;
  for (int i = 0; i < count; i++) filled += setupHit(rays[indices[i]], values[indices[i]]);
  return filled;
}

// The cast picks the right base part of this object, which has several bases.
PluginInterface* SphereLightGeomGen::getInterface(PluginInterfaceId id) {
  if (id == EXT_DEFAULT_SHADE_DATA) return static_cast<DefaultTeskShadeData*>(this);
  return TeskShadeData::getInterface(id);
}

int SphereLightGeomGen::getInstanceID() { return light.renderId; }
int SphereLightGeomGen::getPrimaryVisibility() { return light.invisible ? 0 : 1; }
int SphereLightGeomGen::getObjectID() { return light.objectID; }

void SphereLightGeomGen::Shader::shade(TeskContext& rc) { light.shadeSurface(rc); }

}  // namespace TUtils
