// The keyframe's set-up and emission: the regular grid or the adaptive
// tessellation of sample 0's partition, collected first and then handed to
// the ray server under one block of consecutive identifiers.
#include "geometry/nurbs/StaticNurbsInstanceKeyframe.h"

#include "framework/base/PluginDesc.h"
#include "geometry/nurbs/AdaptivePartition.h"
#include "geometry/nurbs/CellTessellation.h"
#include "geometry/nurbs/GeomStaticNURBS.h"
#include "geometry/nurbs/PartitionSaverCallback.h"
#include "geometry/nurbs/StaticNurbsInstance.h"
#include "geometry/nurbs/StaticNurbsPartitionPrimitive.h"
#include "geometry/nurbs/SurfaceEvaluator.h"
#include "platform/core/ProgressCallback.h"

namespace TUtils {

StaticNurbsInstanceKeyframe::StaticNurbsInstanceKeyframe(StaticNurbsInstance& instance, int segment, bool moving)
    : BaseShadeData(&instance), instance(instance), plugin(instance.nurbs), segment(segment), moving(moving ? 1 : 0),
      staticShadeInstance(segment, &instance), movingShadeInstance(segment, &instance) {}

StaticNurbsInstanceKeyframe::~StaticNurbsInstanceKeyframe() {
  // The primitives go first: a primitive still expanded collapses and takes
  // its triangles from the keyframe's count.
  primitives.clear();
}

namespace {

// The first knot of a direction's domain and the scale that maps the domain
// onto [0, 1]; (0, 1) for a domain without length.
void normalisation(const std::vector<double>& knots, int degree, int lastKnot, float& start, float& scale) {
  const double a = knots[size_t(degree)], b = knots[size_t(lastKnot - degree)];
  if (a == b) {
    start = 0, scale = 1;
    return;
  }
  start = float(a);
  scale = float(1 / (b - a));
}

void appendPoint(std::vector<float>& out, const Vector& p) {
  out.push_back(p.x);
  out.push_back(p.y);
  out.push_back(p.z);
}

}  // namespace

void StaticNurbsInstanceKeyframe::setup(float time0, float time1, const NurbsSampleEnd& start,
                                        const NurbsSampleEnd& end, PerThreadCache<NurbsUvwCacheEntry>* caches) {
  t0 = time0;
  t1 = time1;
  ends[0] = start;
  ends[1] = moving ? end : start;
  patch0 = &rootPatch(*ends[0].partition);
  patch1 = &rootPatch(*ends[1].partition);
  uvwCaches = caches;
  flipped = ends[0].transform && ends[0].transform->m.determinant() < 0;
  normalisation(patch0->uKnots, patch0->uDegree, patch0->lastUKnot, uStart, uScale);
  normalisation(patch0->vKnots, patch0->vDegree, patch0->lastVKnot, vStart, vScale);
  normalSign = (plugin.flipNormals ? -1.0f : 1.0f) * (flipped ? -1.0f : 1.0f);
  triangleCount = 0;
}

void StaticNurbsInstanceKeyframe::generate(RayServerInterface* server, ProgressCallback* log) {
  rayServer = server;
  if (plugin.regularSubdiv) {
    regularGrid(log);
  } else if (plugin.generateStatic) {
    adaptiveTessellation();
  } else {
    if (!rayServer) return;
    PartitionSaverCallback saver(rayServer, *this);
    forEachLeaf(*ends[0].partition, saver);
    return;
  }
  emit();
}

void StaticNurbsInstanceKeyframe::addTriangle(const double (&u)[3], const double (&v)[3]) {
  SurfaceEvaluator* reference = instance.referenceEvaluator();
  for (int k = 0; k < 3; k++) {
    appendPoint(corners0, homogeneousToVector(evaluateSurfacePoint(ends[0].evaluators[0], u[k], v[k])));
    if (moving) appendPoint(corners1, homogeneousToVector(evaluateSurfacePoint(ends[1].evaluators[0], u[k], v[k])));
    if (reference) referencePoints.push_back(homogeneousToVector(evaluateSurfacePoint(*reference, u[k], v[k])));
  }
  params.push_back({{u[0], u[1], u[2]}, {v[0], v[1], v[2]}});
  triangleCount++;
}

void StaticNurbsInstanceKeyframe::triangle(const DomainPoint* a, const DomainPoint* b, const DomainPoint* c) {
  // Domain points hold v in x and u in y; the corners go (b, a, c).
  const double u[3] = {b->y, a->y, c->y}, v[3] = {b->x, a->x, c->x};
  addTriangle(u, v);
}

void StaticNurbsInstanceKeyframe::leaf(DomainNode* node) { tessellateSubtree(*ends[0].partition, node); }

void StaticNurbsInstanceKeyframe::adaptiveTessellation() {
  // The whole partition at once; its transient cells stay for the walk, so
  // that no neighbour is split again for every leaf that stitches to it.
  DomainPartition& partition = *ends[0].partition;
  const int32_t keep = partition.keepTransient;
  partition.keepTransient = 1;
  partition.setTriangleSink(this);
  forEachLeaf(partition, *this);
  partition.setTriangleSink(nullptr);
  pruneTransientNodes(partition);
  partition.keepTransient = keep;
}

void StaticNurbsInstanceKeyframe::regularGrid(ProgressCallback* log) {
  const int K = plugin.regularUSteps, L = plugin.regularVSteps;
  if (K < 1 || L < 1) return;
  if (2 * int64_t(K) * int64_t(L) > MAX_REGULAR_GRID_TRIANGLES) {
    if (log)
      log->warning("%s: a regular grid of %d x %d steps is more than %lld triangles; the surface adds nothing to "
                   "the scene\n",
                   surfaceLabel(plugin).c_str(), K, L, static_cast<long long>(MAX_REGULAR_GRID_TRIANGLES));
    return;
  }
  const PatchDomain d = patchDomain(*patch0);
  const double du = (d.uMax - d.uMin) / K, dv = (d.vMax - d.vMin) / L;
  params.reserve(size_t(2 * K * L));
  for (int i = 0; i < K; i++)
    for (int j = 0; j < L; j++) {
      const double u0 = d.uMin + i * du, u1 = d.uMin + (i + 1) * du;
      const double v0 = d.vMin + j * dv, v1 = d.vMin + (j + 1) * dv;
      addTriangle({u0, u1, u1}, {v0, v0, v1});
      addTriangle({u0, u1, u0}, {v0, v1, v1});
    }
}

void StaticNurbsInstanceKeyframe::emit() {
  if (!rayServer || triangleCount == 0) return;
  baseId = rayServer->newIds(triangleCount);
  for (int f = 0; f < triangleCount; f++) {
    const float* start = &corners0[size_t(f) * 9];
    if (moving)
      rayServer->addMovingTriangle(this, baseId + f, start, &corners1[size_t(f) * 9], t0, t1);
    else
      rayServer->addStaticTriangle(this, baseId + f, start);
  }
}

}  // namespace TUtils
