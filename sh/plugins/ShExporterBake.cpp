// The bake's phases: occlusion, then the interreflection bounces, each a
// face pass per object on the render's threads.
#include "sh/plugins/ShExporter.h"

#include "framework/DefaultTeskShadeData.h"
#include "framework/MultiThreadedFor.h"
#include "framework/TeskShadeData.h"
#include "lights/framework/PackedColor.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"
#include "platform/core/ThreadManager.h"
#include "sh/ShFile.h"
#include "sh/ShTransfer.h"

#include <algorithm>
#include <new>

namespace TUtils {

namespace {

constexpr int shRayType = 16;
constexpr int progressStep = 100;  // faces between two progress positions
// The refinement of one object stops before a level that could pass this
// many faces (with their points' transfer, some 1.5 GB in mode 3).
constexpr int maxRefinedFaces = 1 << 22;

// The diffuse colour of the hit surface for a white light: its BSDF's first
// BRDF, lent and given back; false without a BSDF or BRDF.
bool hitDiffuseColor(TeskContext& rc, const IntersectionData& hit, Color& diffuse) {
  auto* provider = hit.shadeData ? static_cast<BSDFInterface*>(hit.shadeData->getInterface(EXT_BSDF)) : nullptr;
  BSDFSampler* bsdf = provider ? provider->newBSDF(rc, 0, nullptr) : nullptr;
  if (!bsdf) return false;
  BRDFSampler* brdf = bsdf->getBRDF(bsdfSideFront);
  if (brdf) {
    Color white(1.0f);
    diffuse = brdf->getDiffuseColor(white);
  }
  provider->deleteBSDF(rc, bsdf, nullptr);
  return brdf != nullptr;
}

// The node's render index that the hit's default shade data answers, or -1.
int hitRenderIndex(const IntersectionData& hit) {
  auto* part = hit.shadeData ? static_cast<DefaultTeskShadeData*>(hit.shadeData->getInterface(EXT_DEFAULT_SHADE_DATA))
                             : nullptr;
  return part ? part->getInstanceID() : -1;
}

// Barycentric coordinates of the ray's point on the triangle p0 p1 p2
// (Moller-Trumbore, in double).
Vector barycentricOnTriangle(const Vector& p0, const Vector& p1, const Vector& p2, const Vector& origin,
                             const Vector& dir) {
  const double e1[3] = {double(p1.x) - p0.x, double(p1.y) - p0.y, double(p1.z) - p0.z};
  const double e2[3] = {double(p2.x) - p0.x, double(p2.y) - p0.y, double(p2.z) - p0.z};
  const double s[3] = {double(origin.x) - p0.x, double(origin.y) - p0.y, double(origin.z) - p0.z};
  const double d[3] = {dir.x, dir.y, dir.z};
  auto cross = [](const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
  };
  auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  double q[3], r[3];
  cross(d, e2, q);
  const double det = dot(e1, q);
  if (det == 0) return Vector(1, 0, 0);
  const double inverse = 1 / det;
  cross(s, e1, r);
  const double u = dot(s, q) * inverse, w = dot(d, r) * inverse;
  return Vector(float(1 - u - w), float(u), float(w));
}

}  // namespace

// One item per face of the object: each corner's point is sampled by the
// thread that first sets its done flag, along every direction.
struct ShFacePass final : MultiThreadedFor {
  ShFacePass(ShExporter& e, ShObject& object, bool bounce, bool reports)
      : e(e), object(object), bounce(bounce), reports(reports), recordedPoints(object.recordedPoints(e.directions.count())) {}
  void runItem(int f, std::atomic<int>* abortFlag, int threadIndex, int) override {
    if ((abortFlag && abortFlag->load(std::memory_order_relaxed)) || e.aborted()) return;
    TeskContext* rc = e.renderer->getThreadContext(threadIndex);
    if (!rc) return;
    const int* points = object.pointIndices(f);
    for (int c = 0; c < 3; c++) {
      const int v = object.faces[3 * size_t(f) + size_t(c)], p = points[c];
      {
        CriticalSectionGuardOf<CriticalSection> guard(e.doneLock);
        if (object.done[size_t(p)]) continue;
        object.done[size_t(p)] = 1;
      }
      e.pointsEvaluated.fetch_add(1, std::memory_order_relaxed);
      const Vector origin = object.vertices[size_t(v)] + object.vertexNormals[size_t(v)] * e.rayBias;
      // Points added by the refinement have no records: their bounces trace anew.
      const bool recorded = bounce && p < recordedPoints;
      long long rays = 0;
      for (int d = 0; d < e.directions.count(); d++) {
        rays += e.sampleCosine(object, p, d) > 0;
        if (recorded) e.bounceSampleRecorded(*rc, origin, d, object, p);
        else if (bounce) e.bounceSampleTraced(*rc, origin, d, object, p);
        else e.occlusionSample(*rc, origin, d, object, p);
      }
      e.raysTraced.fetch_add(rays, std::memory_order_relaxed);
    }
    e.renderer->releaseContext(rc);
    if (reports && f % progressStep == 0 && e.progress) {
      e.progress->setProgressValue(f + e.progressOffset);
      if (e.progress->pollAbort()) e.progress->setAbort(1);
    }
  }
  ShExporter& e;
  ShObject& object;
  bool bounce;
  bool reports;  // the progress position (not while refining)
  int recordedPoints;
};

void ShExporter::startPhase(const char* title, int total) {
  progressOffset = 0;
  if (!progress) return;
  progress->setProgressTotal(total);
  progress->setProgressValue(0);
  progress->setProgressTitle(title);
}

// Hit records for the object when the budget has room for them (P*D*12
// bytes, counted in whole megabytes, in 64 bits: a large mesh needs more
// than 4 GB); an allocation failure leaves the object without, and its
// bounces trace anew.
void ShExporter::allocateHitRecords(ShObject& object) {
  const long long records = (long long)object.numPoints * directions.count();
  const long long megabytes = (records * (long long)sizeof(ShHitRecord)) >> 20;
  if (records <= 0 || recordMegabytes + megabytes >= maxMemUsage) return;
  try {
    object.hits.assign(size_t(records), ShHitRecord());
  } catch (const std::bad_alloc&) {
    object.hits.clear();
    object.hits.shrink_to_fit();
    return;
  }
  recordMegabytes += megabytes;
  objectsWithRecords++;
}

// The phase's figures end at the faces it went through.
void ShExporter::endPhase() {
  if (!progress) return;
  progress->setProgressValue(progressOffset);
  progress->progressEnd();
}

void ShExporter::runFacePass(ShObject& object, bool bounce, bool reports) {
  ShFacePass pass(*this, object, bounce, reports);
  ThreadManager* threads = renderer->getSequenceData().threadManager;
  MultiThreadedFor::execute(&pass, threads, object.numFaces(), threads ? threads->getNumThreads() : 1, progress, 0);
}

void ShExporter::bake() {
  if (!collect()) return;
  int totalFaces = 0;
  for (const ShObject& o : objects) totalFaces += o.numFaces();
  startPhase("Baking SH - Occlusion phase", totalFaces);
  recordMegabytes = 0;
  for (ShObject& o : objects) {
    if (hitRecording) allocateHitRecords(o);
    runFacePass(o, false, true);
    for (float& v : o.occlusion) v *= scale;
    progressOffset += o.numFaces();
  }
  endPhase();
  if (adaptiveOn && !aborted()) {
    startPhase("Adaptive subdivision phase", int(objects.size()));
    for (ShObject& o : objects) {
      if (!refine(o)) break;
      progressOffset++;
    }
    endPhase();
  }
  if (!shModeIsInterreflected(mode) || aborted()) return;
  for (ShObject& o : objects)
    for (size_t v = 0; v < o.occlusion.size(); v++)
      for (int c = 0; c < 3; c++) o.previous[v * 3 + size_t(c)] = o.occlusion[v];
  ThreadManager* threads = renderer->getSequenceData().threadManager;
  scratchThreads = std::max(1, threads ? threads->getNumThreads() : 1);
  scratch.assign(size_t(scratchThreads) * size_t(numCoeffs) * 3, 0.0f);
  for (int b = 1; b <= bounces && !aborted(); b++) {
    const std::string title = "Baking SH - Interreflection phase (bounce " + std::to_string(b) + ")";
    startPhase(title.c_str(), totalFaces);
    for (size_t i = 0; i < objects.size(); i++) {
      ShObject& o = objects[i];
      // In mode 2 the last bounce ends at the target alone.
      if (mode == shOneObjectInterreflected && b == bounces && int(i) != target) continue;
      std::fill(o.done.begin(), o.done.end(), uint8_t(0));
      runFacePass(o, true, true);
      for (size_t v = 0; v < o.current.size(); v++) {
        o.current[v] *= scale;
        o.interreflected[v] += o.current[v];
        o.previous[v] = 0;
      }
      std::swap(o.previous, o.current);
      progressOffset += o.numFaces();
    }
    endPhase();
  }
}

// Level after level, the faces across which the first coefficient changes
// quickly are cut and the new points baked; false once aborted (the forest
// is finished as far as it went).
bool ShExporter::refine(ShObject& o) {
  o.startRefinement();
  bool goOn = true;
  for (int level = 0; level < adaptiveDepth; level++) {
    o.buildEdges();
    const int active = o.markFacesToSplit(adaptiveThresh, adaptiveEdgeSq);
    if (active == 0) break;
    // A level adds at most six faces per active one (three of its own, three neighbours cut in two).
    if ((long long)o.numFaces() + 6LL * active > maxRefinedFaces) {
      if (progress)
        progress->warning("plugin \"%s\", parameter \"adaptive_depth\": %s stops refining after %d of its %d levels, "
                          "since the next could pass %d faces\n",
                          pluginName.c_str(), o.name, level, adaptiveDepth, maxRefinedFaces);
      break;
    }
    const size_t before = o.occlusion.size();
    o.splitMarkedFaces(level);
    runFacePass(o, false, false);
    for (size_t v = before; v < o.occlusion.size(); v++) o.occlusion[v] *= scale;
    if (progress && progress->pollAbort()) {
      progress->setAbort(1);
      goOn = false;
      break;
    }
  }
  o.finishForest();
  return goOn && !aborted();
}

float ShExporter::sampleCosine(const ShObject& object, int p, int d) const {
  const Vector& dir = directions[d];
  const Vector& n = object.pointNormal(p);
  return float(double(dir.x) * n.x + double(dir.y) * n.y + double(dir.z) * n.z);
}

bool ShExporter::traceDirection(TeskContext& rc, const Vector& origin, int d, IntersectionData& hit) {
  rc.setRay(0, 0, TraceRay(origin, directions[d]), shRayType, 0, 0, 1e18, nullptr, Color(1.0f));
  if (!renderer->intersectScene(rc, hit)) return false;
  rc.setRayResult(1, hit, 0);
  return true;
}

void ShExporter::occlusionSample(TeskContext& rc, const Vector& origin, int d, ShObject& object, int p) {
  const float cosine = sampleCosine(object, p, d);
  if (cosine <= 0) return;
  IntersectionData hit;
  if (traceDirection(rc, origin, d, hit)) {
    // Points the refinement added have no records (the budget was weighed before it).
    if (p >= object.recordedPoints(directions.count())) return;
    const int o = findObject(hitRenderIndex(hit));
    Color diffuse;
    if (o < 0 || !hitDiffuseColor(rc, hit, diffuse)) return;
    ShHitRecord& r = object.hits[size_t(p) * size_t(directions.count()) + size_t(d)];
    r.object = o;
    r.face = hit.faceIndex;
    packSharedExponent(diffuse.r, diffuse.g, diffuse.b, r.color);
    return;
  }
  const float* y = basis.direction(d);
  float* out = object.occlusion.data() + size_t(p) * size_t(numCoeffs);
  for (int k = 0; k < numCoeffs; k++) out[k] += cosine * y[k];
}

// A bounce ray traced anew: what the hit surface's points carried in the
// previous bounce, blended at the hit, times its diffuse colour and the cosine.
void ShExporter::bounceSampleTraced(TeskContext& rc, const Vector& origin, int d, ShObject& object, int p) {
  const float cosine = sampleCosine(object, p, d);
  IntersectionData hit;
  if (cosine <= 0 || !traceDirection(rc, origin, d, hit)) return;
  const int o = findObject(hitRenderIndex(hit));
  if (o < 0) return;
  const ShObject& other = objects[size_t(o)];
  const int f = hit.faceIndex;
  if (f < 0 || f >= other.numMeshFaces()) return;
  Color albedo;
  if (!hitDiffuseColor(rc, hit, albedo)) return;
  const float weight[3] = {cosine * albedo.r, cosine * albedo.g, cosine * albedo.b};
  addBounce(object, p, other, f, rc.rayresult.bary, rc.threadIndex, weight);
}

// A bounce ray read back from the occlusion ray's record: the hit's
// barycentric coordinates found anew on the recorded face.
void ShExporter::bounceSampleRecorded(TeskContext& rc, const Vector& origin, int d, ShObject& object, int p) {
  const ShHitRecord& r = object.hits[size_t(p) * size_t(directions.count()) + size_t(d)];
  if (r.object < 0 || size_t(r.object) >= objects.size()) return;
  const ShObject& other = objects[size_t(r.object)];
  if (r.face < 0 || r.face >= other.numMeshFaces()) return;
  const Vector& dir = directions[d];
  const float cosine = sampleCosine(object, p, d);
  float albedo[3];
  unpackSignedSharedExponent(r.color, albedo);
  const int* corners = other.meshCorners(r.face);
  const Vector b = barycentricOnTriangle(other.vertices[size_t(corners[0])], other.vertices[size_t(corners[1])],
                                         other.vertices[size_t(corners[2])], origin, dir);
  const float weight[3] = {cosine * albedo[0], cosine * albedo[1], cosine * albedo[2]};
  addBounce(object, p, other, r.face, b, rc.threadIndex, weight);
}

// What the other object's face carried in the previous bounce, blended at
// the barycentric coordinates (on the sub-triangle of a refined face) into the thread's scratch, into the point's
// current bounce times the channel weights.
void ShExporter::addBounce(ShObject& object, int p, const ShObject& other, int face, const Vector& bary, int thread,
                           const float weight[3]) {
  float* blend = scratch.data() + size_t(std::clamp(thread, 0, scratchThreads - 1)) * size_t(numCoeffs) * 3;
  const size_t values = size_t(numCoeffs) * 3;
  const float hitBary[3] = {bary.x, bary.y, bary.z};
  int points[3];
  float b[3];
  other.locateHit(face, hitBary, points, b);
  interpolateTransfer(other.previous.data(), values, points, b, blend);
  float* out = object.current.data() + size_t(p) * values;
  for (size_t v = 0; v < values; v++) out[v] += blend[v] * weight[v % 3];
}

}  // namespace TUtils
