/*
 * Registers the light's rectangle with the ray server as triangles and turns hits on them back
 * into shading data. addGeometry reserves a run of primitive ids and keeps its start in
 * firstPrimitiveId; setupHit later subtracts that start to learn which triangle was struck, so
 * addGeometry has to run before any hit is resolved. Both sides split the corners through
 * triangleOf and apply the same motion test, which keeps the hit data in step with the registered
 * triangles. Shading itself is handed back to the light.
 */
#include "lights/rectangle/RectangleLightGeomGen.h"

#include "geometry/staticmesh/MapChannel.h"
#include "lights/rectangle/RectangleLight.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"

namespace TUtils {

namespace {

void toFloats(const Vector& a, const Vector& b, const Vector& c, float out[9]) {
  const Vector v[3] = {a, b, c};
  for (int k = 0; k < 3; k++) {
    out[3 * k] = v[k].x;
    out[3 * k + 1] = v[k].y;
    out[3 * k + 2] = v[k].z;
  }
}

// The placement of the unit quad: from the rectangle's centre to c2.
TraceTransform quadTransform(const Vector c[4]) {
  const Vector a = (c[1] - c[0]) * 0.5f, b = (c[3] - c[0]) * 0.5f;
  const Vector mid = (c[0] + c[1] + c[2] + c[3]) * 0.25f;
  return TraceTransform(Matrix(a, b, crossf(a, b)), TracePoint(mid));
}

// Triangle k (0: c0 c1 c2, 1: c0 c2 c3) of the corners.
void triangleOf(const Vector c[4], int k, Vector out[3]) {
  // Both triangles share the diagonal c0 c2 and wind the same way, so a flat quad gets the same
  // normal from either.
  out[0] = c[0];
  out[1] = k == 0 ? c[1] : c[2];
  out[2] = k == 0 ? c[2] : c[3];
}

}  // namespace

// The faces split along the same diagonal as triangleOf; every face corner points at normal 0, the
// only one there is.
RectangleMesh::RectangleMesh()
    : vertices{Vector(0, 0, 0), Vector(1, 0, 0), Vector(1, 1, 0), Vector(0, 1, 0)}, normal(0, 0, 1),
      faces{0, 1, 2, 0, 2, 3}, faceNormals{0, 0, 0, 0, 0, 0} {}

// The channel is built once, on the first call for index 0, and borrows the vertex and face arrays
// of the mesh that made that call, so that mesh must outlive it.
MapChannel* RectangleMesh::getMapChannel(int i) {
  if (i != 0) return nullptr;
  static MapChannel* channel = [this] {
    auto* c = new MapChannel;
    c->channelIndex = 0;
    c->numVertices = 4;
    c->vertices = vertices;
    c->numFaces = 2;
    c->faces = faces;
    return c;
  }();
  return channel;
}

RectangleMesh& RectangleMesh::instance() {
  static RectangleMesh mesh;
  return mesh;
}

void RectangleLight::addGeometry(TeskRenderer* r) {
  if (!enabled || !r) return;
  RayServerInterface* server = r->getSequenceData().rayServer;
  if (!server) return;
  RectangleMesh& mesh = RectangleMesh::instance();
  const int n = motionRecords.count();
  // With at least two samples the divisor n - 1 below cannot be zero.
  const bool moving = n > 1 && motionBlurOn;
  server->geometryUpdate(1);
  float v0[9], v1[9];
  if (moving) {
    // The id at first goes to no triangle; segment i takes first + 2i + 1 and first + 2i + 2.
    const int first = server->reserveIds(2 * n + 1);
    geomGen.firstPrimitiveId = first;
    for (int i = 0; i + 1 < n; i++) {
      const RectMotionRecord &a = motionRecords[i], &b = motionRecords[i + 1];
      // Segments share the unit time range evenly: three samples give [0, 0.5] and [0.5, 1].
      const float t0 = float(i) / float(n - 1), t1 = float(i + 1) / float(n - 1);
      server->registerMeshInstance(&mesh, quadTransform(a.corners), quadTransform(b.corners), first + 2 * i + 1, 1);
      for (int k = 0; k < 2; k++) {
        Vector ta[3], tb[3];
        triangleOf(a.corners, k, ta);
        triangleOf(b.corners, k, tb);
        toFloats(ta[0], ta[1], ta[2], v0);
        toFloats(tb[0], tb[1], tb[2], v1);
        server->addMovingTriangle(&geomGen, first + 2 * i + 1 + k, v0, v1, t0, t1);
      }
      server->registerGenerator(&geomGen, renderId, 1);
    }
  } else {
    const int first = server->reserveIds(3);
    geomGen.firstPrimitiveId = first;
    const TraceTransform t = quadTransform(corners);
    server->registerMeshInstance(&mesh, t, t, first + 1, 0);
    for (int k = 0; k < 2; k++) {
      Vector tri[3];
      triangleOf(corners, k, tri);
      toFloats(tri[0], tri[1], tri[2], v0);
      server->addStaticTriangle(&geomGen, first + 1 + k, v0);
    }
    server->registerGenerator(&geomGen, renderId, 0);
  }
  server->geometryUpdate(0);
}

// RectangleLightGeomGen -------------------------------------------------------

int RectangleLightGeomGen::setupHit(const RayRecord& hit, IntersectionData& info) {
  GenericPrimitive* primitive = hit.hit.primitive;
  if (!primitive) return 0;
  // For a moving quad this is 2i + k, so parity alone tells the triangle: face 3 is the second
  // triangle of segment 1. Both early returns leave info untouched.
  const int face = primitive->id - firstPrimitiveId - 1;
  if (face < 0) return 0;
  info.primitive = primitive;
  info.shadeData = this;
  info.shadeInstance = nullptr;
  info.shadeDataBase = this;
  info.handle = nullptr;
  info.extra = nullptr;
  info.hitValue = double(hit.hit.surfaceTag);
  info.distance = hit.hit.distance;
  info.bary = Vector(hit.hit.coords[0], hit.hit.coords[1], hit.hit.coords[2]);
  info.faceIndex = face;
  // The corners as they stand at the ray's time when the quad moves.
  const bool moving = light.motionRecords.count() > 1 && light.motionBlurOn;
  Vector c[4];
  if (moving) {
    const RectFrame f = light.frameAt(hit.time);
    for (int k = 0; k < 4; k++) c[k] = f.corners[k];
  } else {
    for (int k = 0; k < 4; k++) c[k] = light.corners[k];
  }
  Vector tri[3];
  triangleOf(c, face % 2, tri);
  info.p0 = tri[0];
  info.e1 = tri[1] - tri[0];
  info.e2 = tri[2] - tri[0];
  info.gnormal = info.normal = normalize(crossf(info.e1, info.e2));
  // These weigh the second and third vertices, and the first gets the remainder: 0.25 and 0.5
  // leave it 0.25.
  const float b1 = hit.hit.coords[1], b2 = hit.hit.coords[2];
  const Vector p = tri[0] + info.e1 * b1 + info.e2 * b2;
  info.hitPoint = TracePoint(p);
  return 1;
}

// Each result lands in the slot of its ray, not packed together, so the returned count does not
// tell which slots were filled.
int RectangleLightGeomGen::setupHits(IntersectionData* values, const RayRecord* rays, const int* indices, int count) {
  int filled = 0;
  for (int i = 0; i < count; i++) filled += setupHit(rays[indices[i]], values[indices[i]]);
  return filled;
}

// The casts matter because light and generator each have several bases. Light queries on the quad
// are answered by the light itself.
PluginInterface* RectangleLightGeomGen::getInterface(PluginInterfaceId id) {
  if (id == EXT_LIGHT) return static_cast<LightInterface*>(&light);
  if (id == EXT_RTLIGHT) return static_cast<RTLightInterface*>(&light);
  if (id == EXT_MAPPED_SURFACE) return static_cast<MappedSurface*>(this);
  if (id == EXT_DEFAULT_SHADE_DATA) return static_cast<DefaultTeskShadeData*>(this);
  return TeskShadeData::getInterface(id);
}

int RectangleLightGeomGen::getInstanceID() { return light.renderId; }
// An invisible light's quad is still registered by addGeometry; only this answer differs.
int RectangleLightGeomGen::getPrimaryVisibility() { return light.invisible ? 0 : 1; }
int RectangleLightGeomGen::getObjectID() { return light.objectID; }

Transform RectangleLightGeomGen::getLocalUVWTransform(const TeskContext& rc, int) {
  const RectFrame f = light.frameAt(rc.rayTime);
  float u, v;
  f.uvOf(rc.rayresult.hitPoint, u, v);
  Matrix basis;
  // Local x runs from -hu to hu, so 0.5 / hu scales the full width to 1: with hu = 2, a step of 4
  // units becomes 1.
  basis.setRow(0, f.inverse.m.row(0) * (0.5f / f.hu));
  basis.setRow(1, f.inverse.m.row(1) * (0.5f / f.hv));
  basis.setRow(2, f.inverse.m.row(2));
  return Transform(basis, Vector(1 - u, v, 0));
}

void RectangleLightGeomGen::Shader::shade(TeskContext& rc) { light.shadeSurface(rc); }

}  // namespace TUtils
