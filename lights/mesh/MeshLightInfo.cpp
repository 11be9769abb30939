/*
 * Copies each motion sample's triangles into a record with running area sums and a face tree, then
 * answers sampling, density, photon and cutoff queries from those records. buildTrees has to run
 * first: without records getRecordAtTime returns null and the queries fall back to empty or
 * extreme values. Sampling finds a face by binary search in the area sums and blends its corners
 * towards the next record by the time fraction. Densities and photon power take the total area of
 * the record that starts the time's segment, without blending. The cutoff test descends the tree
 * with NearWalk and stops once the answer is settled.
 */
#include "lights/mesh/MeshLightInfo.h"

#include "framework/base/MathConstants.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskPhotonContext.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// a x b with every component formed in double.
void crossDouble(const Vector& a, const Vector& b, double n[3]) {
  n[0] = double(a.y) * b.z - double(a.z) * b.y;
  n[1] = double(a.z) * b.x - double(a.x) * b.z;
  n[2] = double(a.x) * b.y - double(a.y) * b.x;
}

// Rounds to float once, after the subtraction, which keeps more of the result when the two
// products nearly cancel.
Vector crossStored(const Vector& a, const Vector& b) {
  double n[3];
  crossDouble(a, b, n);
  return Vector(float(n[0]), float(n[1]), float(n[2]));
}

double lengthOf(const double n[3]) { return std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]); }

// Squared distances from P to the nearest and the farthest point of a box.
float minDist2(const StaticBox& b, const Vector& p) {
  float d = 0;
  for (int a = 0; a < 3; a++) {
    const float lo = b.pmin[a] - p[a], hi = p[a] - b.pmax[a];
    // At most one of lo and hi is positive, and inside the slab neither is. For a slab 0..1 and p
    // = 3, lo = -3 and hi = 2, so the axis adds 4.
    const float e = std::max(0.0f, std::max(lo, hi));
    d += e * e;
  }
  return d;
}

float maxDist2(const StaticBox& b, const Vector& p) {
  float d = 0;
  for (int a = 0; a < 3; a++) {
    const float e = std::max(std::fabs(p[a] - b.pmin[a]), std::fabs(p[a] - b.pmax[a]));
    d += e * e;
  }
  return d;
}

// Whether a vertex or an edge of the triangle lies within R (R2 = R^2) of P.
bool faceIsNear(const Vector& v0, const Vector& v1, const Vector& v2, const Vector& P, float R2) {
  if (R2 > (P - v0).lengthSqr() || R2 > (P - v1).lengthSqr() || R2 > (P - v2).lengthSqr()) return true;
  const Vector starts[3] = {v0, v0, v1}, ends[3] = {v1, v2, v2};
  for (int k = 0; k < 3; k++) {
    const Vector e = ends[k] - starts[k], d = P - starts[k];
    const float e2 = e.lengthSqr();
    // An edge without length has no direction to project on, and its ends were tested above.
    if (!(e2 > 0)) continue;
    const double s = dotd(d, e) / double(e2);
    if (!(s > 0 && s < 1)) continue;
    // Pythagoras gives the squared distance to the edge's line. With d = (1, 2, 0) and e = (4, 0,
    // 0), s is 0.25 and the value is 5 - 16 * 0.0625 = 4, a distance of 2.
    if (double(R2) > double(d.lengthSqr()) - double(e2) * s * s) return true;
  }
  return false;
}

// The cutoff test's walk: 0 nothing near so far, 1 near, 2 out of depth.
struct NearWalk {
  const MeshLightAtTimeTree& record;
  Vector P;
  float R2;
  int result = 0;

  bool leafIsNear(const SDTreeNode* leaf) const {
    MeshLightAtTimeFace* const* faces = leaf->leafFaces<MeshLightAtTimeFace>();
    for (int i = 0; i < leaf->count; i++) {
      Vector a, b, c;
      record.corners(faces[i]->index, a, b, c);
      if (faceIsNear(a, b, c, P, R2)) return true;
    }
    return false;
  }

  // The two box tests settle most of the work without touching faces: a box wholly beyond R is
  // dropped, and one wholly within R counts as near even if its leaf is empty. Once result is set,
  // the remaining visits return at once.
  void visit(const SDTreeNode* node, const StaticBox& box, int budget) {
    if (result != 0 || R2 < minDist2(box, P)) return;
    if (R2 >= maxDist2(box, P)) {
      result = 1;
      return;
    }
    if (node->isLeaf()) {
      if (leafIsNear(node)) result = 1;
      return;
    }
    // Leaves are handled before this check, so only an inner node can run out of budget.
    if (budget == 0) {
      result = 2;
      return;
    }
    children(node, box, budget - 1);
  }

  void children(const SDTreeNode* node, const StaticBox& box, int budget) {
    const int axis = node->axis();
    const SDTreeNode* pair = node->children();
    StaticBox left = box, right = box;
    left.pmax[axis] = node->split;
    right.pmin[axis] = node->split;
    visit(&pair[0], left, budget);
    visit(&pair[1], right, budget);
  }
};

}  // namespace

MeshLightAtTimeTree::~MeshLightAtTimeTree() {
  tree.freeMem();
  delete[] vertices;
  delete[] faces;
  delete[] areaTable;
}

MeshLightInfo::~MeshLightInfo() { freeRecords(); }

// Leaves the object as before the first build: getRecordAtTime answers null until buildTrees runs
// again. A second call does nothing.
void MeshLightInfo::freeRecords() {
  for (int i = 0; i < records.count(); i++) delete records[i];
  records.setCount(0);
  sampleCount = 0;
}

bool MeshLightInfo::anyEmits() const {
  for (int i = 0; i < records.count(); i++)
    if (records[i]->emits()) return true;
  return false;
}

MeshLightAtTimeTree* MeshLightInfo::getRecordAtTime(double time, int& segment, float& fraction) const {
  segment = 0;
  fraction = 0;
  if (records.count() == 0) return nullptr;
  if (sampleCount <= 1 || records.count() < sampleCount) return records[0];
  const int a = sampleCount - 1;
  // Time counted in steps between records. With three samples, time 0.75 gives b = 1.5, hence
  // segment 1 and fraction 0.5.
  const float b = float(time * a);
  const float c = std::floor(b);
  // A time outside [0, 1] (or not a number) clamps to the ends.
  const int d = c >= float(a) ? a : (c > 0 ? int(c) : 0);
  // No segment starts at the last record, so time 1 becomes the end of the one before it. This
  // keeps segment + 1 a valid index for callers that blend.
  if (d == a) {
    segment = a - 1;
    fraction = 1;
  } else {
    segment = d;
    fraction = b - float(d);
  }
  return records[segment];
}

void MeshLightInfo::buildTrees(ThreadManager* threads, ProgressCallback* progress) {
  freeRecords();
  const int n = std::max(0, getSampleCount());
  records.setCount(n, true);
  // Every slot is null until its record exists, so freeRecords can delete the whole table at any
  // stage.
  for (int i = 0; i < n; i++) records[i] = nullptr;
  sampleCount = n;
  for (int i = 0; i < n; i++) {
    records[i] = new MeshLightAtTimeTree;
    buildRecord(i, *records[i], threads, progress);
  }
}

void MeshLightInfo::buildRecord(int sample, MeshLightAtTimeTree& r, ThreadManager* threads,
                                ProgressCallback* progress) {
  r.vertexCount = std::max(0, getVertexCount(sample));
  r.vertices = new Vector[size_t(r.vertexCount)];
  for (int v = 0; v < r.vertexCount; v++) r.vertices[v] = getWorldVertex(v, sample);
  r.faceCount = std::max(0, getFaceCount(sample));
  r.faces = new int[3 * size_t(r.faceCount)];
  // The extra entry lets samplePoint read start at g + 1 for the last face too.
  r.areaTable = new AreaTableEntry[size_t(r.faceCount) + 1];
  double total = 0;
  for (int f = 0; f < r.faceCount; f++) {
    int* idx = r.faces + 3 * size_t(f);
    getFaceVertices(f, sample, idx);
    // A face naming a vertex the mesh does not have is left without area.
    bool valid = true;
    for (int k = 0; k < 3; k++)
      if (idx[k] < 0 || idx[k] >= r.vertexCount) valid = false;
    // Collapsing the face onto vertex 0 keeps its indices readable and its number unchanged. With
    // no vertices at all even index 0 is out of range, which is why the corner reads below check
    // vertexCount.
    if (!valid) idx[0] = idx[1] = idx[2] = 0;
    float area = 0;
    if (valid && r.vertexCount > 0) {
      Vector v0, v1, v2;
      r.corners(f, v0, v1, v2);
      area = crossStored(v1 - v0, v2 - v0).length() * 0.5f;
      // One infinite or NaN area would spoil every later start and the total.
      if (!std::isfinite(area)) area = 0;
    }
    // start is the sum before this face: areas 1, 0 and 3 give starts 0, 1 and 1, and a total of
    // 4.
    r.areaTable[f] = {area, total, f};
    total += area;
  }
  r.view.vertices = r.vertices;
  r.view.faces = r.faces;
  // The tree reads vertices through the view, so it must be attached before the build. The pointer
  // stays good because records cannot be copied.
  r.tree.mesh = &r.view;
  if (r.vertexCount > 0) {
    for (int f = 0; f < r.faceCount; f++) {
      Vector v0, v1, v2;
      r.corners(f, v0, v1, v2);
      double c[3];
      crossDouble(v1 - v0, v2 - v0, c);
      const double len = lengthOf(c);
      // len is twice the area. Faces skipped here are missing from the tree but keep their row in
      // the area table, so each tree item carries its own face index.
      if (!std::isfinite(len) || len < 1e-12) continue;
      r.tree.faces.newElement()->index = f;
    }
  }
  r.tree.build(progress, threads, 0, 1);
  r.areaTable[r.faceCount] = {0, total, r.faceCount};
  r.totalArea = total;
}

MeshLightPoint MeshLightInfo::samplePoint(double time, float u, float v, int threadIndex) {
  MeshLightPoint out;
  int d;
  float e;
  const MeshLightAtTimeTree* r = getRecordAtTime(time, d, e);
  // The untouched result has area 0 and face -1, which marks that no point was found.
  if (!r || !r->emits()) return out;
  const double S = r->totalArea;
  const double f = std::max(0.0, double(u) * S);
  const AreaTableEntry* t = r->areaTable;
  int g = 0;
  if (f >= S) {
    // The last face with area (zero-area faces at the end are never picked).
    g = r->faceCount - 1;
    while (g > 0 && !(t[g].area > 0)) g--;
  } else {
    // Finds the face whose interval [start, next start) holds f. A face without area has an empty
    // interval and cannot match: for areas 1, 0, 3 and u = 0.5, f = 2 moves past face 1 and lands
    // on face 2.
    int lo = 0, hi = r->faceCount - 1;
    while (lo <= hi) {
      const int mid = (lo + hi) / 2;
      if (f >= t[mid + 1].start) lo = mid + 1;
      else if (t[mid].start > f) hi = mid - 1;
      else {
        g = mid;
        break;
      }
    }
  }
  // The square root evens out the density, since the triangle narrows towards v2. The position of
  // f inside the face's interval serves as the second number: with tf = 1/3 and v = 0.25, s is 0.5
  // and the weights are 1/3, 1/6 and 1/2.
  const float s = std::sqrt(std::max(0.0f, v));
  const float w2 = 1 - s;
  const double width = t[g + 1].start - t[g].start;
  const float tf = width > 0 ? float((f - t[g].start) / width) : 0.0f;
  const float w1 = tf * s;
  const float w0 = s - w1;
  out.area = float(S);
  out.face = g;
  Vector v0, v1, v2;
  r->corners(g, v0, v1, v2);
  // Corners are blended only when both records have the same face count, because face g must mean
  // the same triangle in both. Otherwise the point stays on the earlier record.
  const MeshLightAtTimeTree* next = (sampleCount > 1 && d + 1 < records.count()) ? records[d + 1] : nullptr;
  if (next && next->faceCount == r->faceCount) {
    Vector b0, b1, b2;
    next->corners(g, b0, b1, b2);
    v0 = v0 * (1 - e) + b0 * e;
    v1 = v1 * (1 - e) + b1 * e;
    v2 = v2 * (1 - e) + b2 * e;
  }
  out.position = v0 * w0 + v1 * w1 + v2 * w2;
  // Taken from the blended corners, so the normal belongs to the triangle at this time.
  const Vector n = crossStored(v1 - v0, v2 - v0);
  const float len = n.length();
  out.normal = len > 1e-6f ? n / len : Vector(0, 0, 0);
  if (flipsNormals()) out.normal = -out.normal;
  // The grid is addressed by the same (u, v) that chose the point, so it needs no face or weights.
  const AColor c = useCachedTexture ? lookupCachedColor(time, u, v)
                                    : evalTextureColor(time, g, Vector(w0, w1, w2), threadIndex);
  out.color = c.color;
  out.transparency = 1 - c.alpha;
  return out;
}

float MeshLightInfo::evalHit(TeskContext& hit, Color& colour, float& transparency) {
  int d;
  float e;
  const MeshLightAtTimeTree* r = getRecordAtTime(hit.rayTime, d, e);
  // Colour and transparency are set before any early return, so the caller gets them even when the
  // density is 1e18.
  const AColor c = evalTextureColor(hit.rayTime, hit.rayresult.faceIndex, hit.rayresult.bary, hit.threadIndex);
  colour = c.color;
  transparency = 1 - c.alpha;
  const TracePoint& p = hit.rayresult.hitPoint;
  const Vector D(float(p.x - hit.rayOrigin.x), float(p.y - hit.rayOrigin.y), float(p.z - hit.rayOrigin.z));
  const float dist = D.length();
  if (!r || !(dist > 0)) return 1e18f;
  float cosine = float(-(dotd(hit.rayresult.gnormal, D) / dist));
  if (cosine < 0) {
    if (!isDoubleSided()) {
      colour = Color(0.0f);
      return 1e18f;
    }
    cosine = -cosine;
  }
  // For distance 2, cosine 0.5 and area 4 the value is 0.5 and the result 4 pi. Values of 1e-6 or
  // less, from grazing or very distant hits, give 1e18 instead of a huge quotient.
  const double value = double(cosine) / double(D.lengthSqr()) * r->totalArea;
  return value > 1e-6 ? float(2 * pi / value) : 1e18f;
}

// Takes the light's normal from hit.rayresult.gnormal and not from a face, so the caller must have
// stored the normal belonging to P there.
float MeshLightInfo::getPointDensity(double time, const Vector& P, TeskContext& hit) {
  int d;
  float e;
  const MeshLightAtTimeTree* r = getRecordAtTime(time, d, e);
  if (!r) return 1e18f;
  const Vector D(float(double(P.x) - hit.rayOrigin.x), float(double(P.y) - hit.rayOrigin.y),
                 float(double(P.z) - hit.rayOrigin.z));
  const float L2 = D.lengthSqr();
  if (!(L2 > 0)) return 1e18f;
  // Against the light's normal as evalHit takes it: positive on the emitting side.
  const float cosine = float(-dotd(hit.rayresult.gnormal, D) / std::sqrt(L2));
  if (cosine < 0 && !isDoubleSided()) return 0;
  const double value = double(cosine) / double(L2) * r->totalArea;
  return value > 1e-6 ? float(2 * pi / value) : 1e18f;
}

void MeshLightInfo::getEmissionDensities(TeskContext& rc, float& positionDensity, float& directionDensity) {
  positionDensity = directionDensity = 0;
  // The ray runs towards the light, so the sign is turned to make the emitting side positive.
  const double c = -dotd(rc.rayresult.gnormal, rc.rayDir);
  const bool two = isDoubleSided() != 0;
  if (!two && c < 0) return;
  // A cosine distribution has density cos / pi, and relative to 1 / (2 pi) that is 2 cos: 1 at 60
  // degrees, 2 along the normal.
  directionDensity = float(2 * (two ? std::fabs(c) : c));
  int d;
  float e;
  const MeshLightAtTimeTree* r = getRecordAtTime(rc.rayTime, d, e);
  positionDensity = r && r->emits() ? float(1 / r->totalArea) : 0.0f;
}

float MeshLightInfo::getDirectionDensity(TeskContext& rc, const Vector& direction) {
  // Here the direction leaves the light, so the sign is not turned as in getEmissionDensities.
  const double c = dotd(rc.rayresult.gnormal, direction);
  const bool two = isDoubleSided() != 0;
  if (two || c >= 0) return float(2 * (two ? std::fabs(c) : c));
  return 0;
}

void MeshLightInfo::emitPhoton(TeskPhotonContext& pc, float powerScale, Vector* normalOut, float* areaOut) {
  // The order of the draws is part of the result: two numbers for the point, two for the
  // direction, then the time. Reordering them changes every photon of the stream.
  const float r1 = pc.getPhotonRandom(), r2 = pc.getPhotonRandom();
  const float r3 = pc.getPhotonRandom(), r4 = pc.getPhotonRandom();
  const double time = drawPhotonTime(pc);
  const MeshLightPoint s = samplePoint(time, r1, r2, pc.threadIndex);
  const Vector& N = s.normal;
  Vector T = crossStored(N, Vector(0.643782f, 0.98432f, 0.324632f));
  // The first cross product vanishes when N is almost parallel to the first fixed vector, so a
  // second one supplies the tangent.
  if (T.lengthSqr() < 1e-12f) T = crossStored(N, Vector(0.432902f, 0.43223f, 0.908953f));
  T = normalize(T);
  const Vector B = normalize(crossStored(N, T));
  // A uniform r3 used as cos^2 gives the cosine distribution: r3 = 0.25 means cos 0.5 and sin
  // 0.866.
  const float cosT = std::sqrt(r3), sinT = std::sqrt(std::max(0.0f, 1 - r3));
  const float phi = float(twoPi) * r4;
  const Vector D = T * (sinT * std::cos(phi)) + B * (sinT * std::sin(phi)) + N * cosT;
  pc.setRay(0, 0, TraceRay(TracePoint(s.position), D), pc.rayType, pc.rayValue, 0, 1e18, nullptr, Color(1.0f));
  pc.rayTime = time;
  pc.power = s.color * float(powerScale * 0.5 * s.area / pi);
  if (pc.rayFlags & rayFlagPhotonDensities) {
    pc.emissionWeight = pc.emissionDensity = 0;
    const double c = dotd(N, D);
    const bool two = isDoubleSided() != 0;
    if ((two || c >= 0) && s.area > 0) {
      // The same measures as in getEmissionDensities, 2 cos for direction and 1 / area for
      // position.
      pc.emissionDensity = float(2 * (two ? std::fabs(c) : c));
      pc.emissionWeight = 1 / s.area;
      pc.emitterNormal = N;
    } else {
      pc.emitterNormal = Vector(0, 0, 0);
    }
  }
  if (normalOut) *normalOut = N;
  if (areaOut) *areaOut = s.area;
}

bool MeshLightInfo::isFarFromFaces(double time, const Vector& P, float intensity, float threshold) const {
  int d;
  float e;
  const MeshLightAtTimeTree* r = getRecordAtTime(time, d, e);
  const SDTreeNode* root = r ? r->tree.root : nullptr;
  if (!r || !r->emits() || !root || (root->isLeaf() && root->count == 0)) return true;
  // Solves intensity * area / (pi * R^2) = threshold for R. Intensity 1, area 0.16 and threshold
  // 0.01 give R of about 2.26.
  const float R = std::sqrt(float(double(intensity) * r->totalArea / (pi * threshold)));
  const float R2 = R * R;
  NearWalk walk{*r, P, R2};
  const StaticBox& box = r->tree.bounds;
  if (R2 < minDist2(box, P)) return true;
  if (R2 >= maxDist2(box, P)) return false;
  if (root->isLeaf()) return !walk.leafIsNear(root);
  walk.children(root, box, 29);
  // Running out of depth (2) is treated like near, so an undecided point is still shaded.
  return walk.result == 0;
}

}  // namespace TUtils
