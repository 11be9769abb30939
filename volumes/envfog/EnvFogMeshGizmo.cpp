/*
 * Answers where a segment runs inside a triangle mesh and how near a point lies to its surface,
 * both from a tree over transformed copies of the mesh's triangles. frameBegin builds that tree
 * and frameEnd deletes it; outside that span both queries return early on the null pointer. Which
 * side is inside follows from the triangles' normals alone. The light table lives longer than the
 * tree: once made, it is kept over frames until renderEnd.
 */
#include "volumes/envfog/EnvFogMeshGizmo.h"

#include "framework/base/InterfaceIds.h"
#include "geometry/staticmesh/MeshInfoInterface.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "shading/brdflib/BRDFPool.h"

#include <cmath>

namespace TeskEnvFog {

namespace {

// 1e18 as the core's single-precision "no hit" distance.
constexpr double noHit = double(1e18f);
// The start-point probe looks this far, well beyond any segment.
constexpr double probeLimit = 1.9e20;
// A hit whose normal points along the segment by at least this much puts
// the segment's start inside.
constexpr double insideDot = 1e-10;
// The first gap between crossings, and the one after a crossing was found.
constexpr float firstGap = 1e-10f;
constexpr float crossingGap = 1e-6f;
// A single stretch shorter than this is not reported.
constexpr float shortestStretch = 1e-6f;
constexpr float normalLengthFloor = 1e-12f;
constexpr int lightTableStep = 100;

// The corner order decides which way this points, and so what counts as inside. Callers must not
// expect unit length: getDistance normalises the result itself.
Vector gnormal(const SimpleStaticTriangle& t) {
  const Vector p0 = t.vertex(0);
  return TeskRaycast::triangleNormal(t.vertex(1) - p0, t.vertex(2) - p0);
}

}  // namespace

void EnvFogMeshGizmo::declareParams(ParamBlock<EnvFogMeshGizmo> p) {
  p.Transform("transform", Transform::identity()).bind(&EnvFogMeshGizmo::transform);
  p.Plugin("geometry", EXT_STATIC_GEOM_SOURCE).bind(&EnvFogMeshGizmo::geometry);
  p.Plugin("lights", EXT_LIGHT).list().bind(&EnvFogMeshGizmo::lights);
  p.Float("fade_out_radius", 0.0f, "fade out effect for the edges").bind(&EnvFogMeshGizmo::fadeOutRadius);
}

EnvFogMeshGizmo::~EnvFogMeshGizmo() {
  freeTree();
  freeLightTable();
}

PluginInterface* EnvFogMeshGizmo::getInterface(PluginInterfaceId id) {
  if (id == EXT_ENVFOG_GIZMO) return static_cast<EnvFogGizmoInterface*>(this);
  return TeskPlugin::getInterface(id);
}

void EnvFogMeshGizmo::frameBegin(TeskRenderer* renderer) {
  TeskPluginInterface::frameBegin(renderer);
  readGivenValues(*this);
  freeTree();
  ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr;
  const double t = renderer ? renderer->getFrameData().t : 0.0;
  setupGeometry(t, log, renderThreadCount(renderer));
  // A table from an earlier frame is reused. Without a light list none is made, so the pointer
  // stays null and this is tried again next frame.
  if (!lightTable) buildLightTable();
}

void EnvFogMeshGizmo::frameEnd(TeskRenderer*) { freeTree(); }

void EnvFogMeshGizmo::renderEnd(TeskRenderer*) { freeLightTable(); }

void EnvFogMeshGizmo::freeTree() {
  delete tree;
  // The null pointer is what the queries test, and it makes a second call, as from the destructor
  // after frameEnd, harmless.
  tree = nullptr;
}

void EnvFogMeshGizmo::freeLightTable() {
  if (lightTable) lightTable->freeMem();
  delete lightTable;
  lightTable = nullptr;
}

void EnvFogMeshGizmo::setupGeometry(double t, ProgressCallback* log, int threadCount) {
  freeTree();
  // Made before the checks below, so a gizmo without usable geometry has a tree without a root;
  // the queries therefore test the root as well as the pointer.
  tree = new GizmoTree;
  if (!geometry) return;
  auto* source = static_cast<MeshInfoInterface*>(geometry->getInterface(EXT_MESH_INFO));
  if (!source) {
    if (log) {
      const char* name = getPluginName();
      log->warning("Invalid geometry source for environmnet fog \"%s\" !\n", name ? name : "");
      log->warning("Only GeomStaticMesh or another plugin with the EXT_MESH_INFO interface are supported.\n");
    }
    return;
  }
  MeshInfoTime* mesh = source->getMeshInfo(t);
  if (mesh) {
    // Its own validation names the mesh for bad indices and coordinates.
    mesh->compile(log);
    const Vector* vertices = mesh->getVertices();
    const int* faces = mesh->getFaces();
    const int numFaces = mesh->getNumFaces(), numVertices = mesh->getNumVertices();
    const Matrix& m = transform.m;
    const Vector o = transform.offs.toVector();
    for (int i = 0; vertices && faces && i < numFaces; i++) {
      SimpleStaticTriangle tri;
      bool inRange = true;
      for (int k = 0; k < 3; k++) {
        const int v = faces[3 * i + k];
        if (v < 0 || v >= numVertices) {
          inRange = false;
          break;
        }
        const Vector& p = vertices[v];
        // The matrix's f vectors are the images of the axes: p = (1, 2, 3) becomes f[0] + 2 f[1] +
        // 3 f[2] + o.
        const Vector w = m.f[0] * p.x + m.f[1] * p.y + m.f[2] * p.z + o;
        for (int a = 0; a < 3; a++) tri.p[3 * k + a] = w[a];
      }
      // One bad index drops the whole face, but identifiers still follow the mesh's numbering: if
      // face 1 is dropped, faces 0 and 2 get 1 and 3.
      if (!inRange) continue;
      tri.id = i + 1;  // the queries take 0 for no triangle
      tree->addTriangle(tri);
    }
    // The corners have been copied by now, so the mesh can go back before the tree is built.
    source->releaseMeshInfo(mesh);
  }
  tree->build(nullptr, nullptr, threadCount, 0);
}

void EnvFogMeshGizmo::buildLightTable() {
  if (!lights) return;
  const int n = std::max(0, lights->getCount(0));
  lightTable = new Table<LightInterface*>(lightTableStep);
  lightTable->setCount(n);
  for (int i = 0; i < n; i++) {
    PluginBase* plugin = lights->getPlugin(i, 0);
    (*lightTable)[i] = plugin ? static_cast<LightInterface*>(plugin->getInterface(EXT_LIGHT)) : nullptr;
  }
}

// k counts end points: even means outside, odd means a stretch is open. For a segment of length 10
// that starts inside, leaves at 3 and enters again at 8, the records are 0 to 3 and 8 to 10, and 4
// is returned.
int EnvFogMeshGizmo::getIntervals(const TeskContext& context, const Vector& s, const Vector& e, GizmoInterval* out,
                                  int capacity) {
  if (!tree || capacity <= 0 || !out) return 0;
  const Vector segment = e - s;
  const float len = segment.length();
  // A segment without length (or with a coordinate that is not finite) has no direction.
  if (!(len > 0) || !std::isfinite(len)) return 0;
  const Vector dir = segment / len;
  const double origin[3] = {s.x, s.y, s.z};
  GizmoTree::Ray ray;
  ray.setRay(origin, dir);
  ray.threadIndex = context.threadIndex;
  // Resets everything a previous query left in the shared ray. The origin never moves, so all
  // distances count from s.
  auto trace = [&](double from, double to, double limit, int skip) {
    ray.nearDistance = ray.floor = from;
    ray.farDistance = to;
    ray.limit = limit;
    ray.best = noHit;
    ray.hitTriangle = nullptr;
    ray.hitId = 0;
    ray.skipId = skip;
    return tree->intersect(ray) != 0;
  };
  const bool hasRoot = tree->getRoot() != nullptr;

  int k = 0;
  bool seekExit = false;
  // The probe ignores the segment's end. A segment wholly inside thus still meets the surface
  // beyond e, opens a stretch at 0, finds no crossing in the loop and is closed at len.
  if (hasRoot && trace(0, noHit, probeLimit, 0) && dotd(gnormal(*ray.hitTriangle), segment) >= insideDot) {
    out[0].start = 0;
    k = 1;
    seekExit = true;
  }
  double prev = 0;
  float gap = firstGap, backOff = 0;
  int skip = 0;
  while (hasRoot) {
    if (!trace(prev, std::min(double(len), noHit), len, skip)) break;
    const double t = ray.best;
    if (t > prev + gap) {
      if (k >= capacity) break;
      const bool entry = dotf(gnormal(*ray.hitTriangle), segment) < 0;
      bool written = false;
      // Crossings must alternate. A second entry while inside, as with overlapping shells, writes
      // nothing, but the search still moves on past it.
      if (entry != seekExit) {
        if (entry)
          out[k / 2].start = t;
        else
          out[k / 2].end = t;
        seekExit = !seekExit;
        k++;
        written = true;
      }
      gap = crossingGap;
      backOff = 0;
      skip = ray.hitId;
      prev = t;
      if (written && k >= capacity) break;
    } else {
      // The same spot again through a neighbouring triangle: step past it
      // by growing amounts, keeping the triangle skipped.
      backOff = 2 * backOff + gap;
      // With a gap of 1e-6 the steps are 1e-6, 3e-6, 7e-6, so prev ends up 1e-6, 4e-6, 11e-6
      // beyond the crossing.
      prev += backOff;
      if (k >= capacity) break;
    }
  }
  // A stretch still open when the search ends is closed at the segment's end.
  if (k % 2 == 1) {
    out[k / 2].end = len;
    k++;
  }
  if (k == 2 && out[0].end - out[0].start < shortestStretch) return 0;
  for (int i = 0; i < k / 2; i++) out[i].gizmo = this;
  return k;
}

int EnvFogMeshGizmo::getDistance(const Vector& p, float radius, float& distance) {
  // Set first because both early returns below leave it as the answer.
  distance = 2 * radius;
  if (!tree || !tree->getRoot()) return -1;
  const float radiusSqr = radius * radius;
  if (tree->getRootBox().distanceSqr(p) > radiusSqr) return 0;
  GizmoTree::Query q;
  q.start(p, radiusSqr, tree->getRootBox());
  tree->traverseNode(tree->getRoot(), q);
  int result = -1;
  if (q.nearestTriangle) {
    Vector n = gnormal(*q.nearestTriangle);
    const float length = n.length();
    if (length > normalLengthFloor) n = n / length;
    // Only the sign matters here. A zero normal gives 0 and so counts as behind.
    const bool behind = float(dotd(p - q.nearestPoint, n)) <= 0;
    result = q.found == 1 && behind ? 2 : q.found;
  }
  distance = std::sqrt(q.bestSqr);
  return result;
}

}  // namespace TeskEnvFog
