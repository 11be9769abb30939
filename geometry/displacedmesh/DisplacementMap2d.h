// The height map of 2D displacement: the displacement texture sampled once
// per frame on a periodic N x N grid over the unit uv square (N = resolution
// - 1), heights amount * T + shift, and a min/max tree over its cells. The
// displaced surface above a mesh triangle is this height field laid over the
// triangle's uv footprint and raised along its interpolated vertex normals;
// the map registers the 2D triangles (setupTriangle), intersects rays with
// that surface (HeightFieldIntersection.cpp) and answers the triangles'
// normal queries.
//
// Coordinates are sample units (uv times N); sample i stands for i mod N.
// Cell (i, j) holds two planar triangles: the lower one through (i, j),
// (i+1, j), (i, j+1) and the upper one through (i+1, j+1), (i, j+1),
// (i+1, j). A tree node covers the half-open cell rectangle [lu, hu) x
// [lv, hv), carried by whoever descends (16-bit, so N stays below 32768;
// the memory bound below keeps it far lower).
//
// Owned by the displaced mesh instance for one frame. init and buildTree run
// on the frame set-up thread (init samples on the core's thread manager,
// through the sampler from several threads at once, each with its own
// thread index); afterwards every query only reads, from any thread.
#pragma once
#include "framework/SequenceBlockList.h"
#include "framework/base/Vector.h"

#include <cstdint>
#include <vector>

namespace TUtils {

class ProgressCallback;
class ThreadManager;
class DisplacementMap2d;

// What the map samples: the raw displacement texture at (u, v), evaluated
// with the context of `threadIndex`. Concurrent calls with distinct indices.
class TextureSampler {
public:
  virtual ~TextureSampler() = default;
  virtual float sample(float u, float v, int threadIndex) = 0;
};

struct MinMaxNode {
  float min, max;
  int16_t axis;  // 0 = u, 1 = v (interior nodes)
  int16_t leaf;
  MinMaxNode* left;
  MinMaxNode* right;
};

struct DisplacementMap2dParams {
  TextureSampler* sampler = nullptr;
  float amount = 0, shift = 0;
  int waterFlag = 0;
  float waterLevel = 0;
  int precision = 8;
  int resolution = 2;
  int tightBounds = 0;
};

// What the map needs of a 2D displaced triangle at one time: world corners
// and unit normals, uv (sample units after setupTriangle) with the
// per-vertex position derivatives along u and v (per sample unit after
// it), the height range over the footprint and the tree node that holds
// the footprint with its region relative to the footprint's tile.
struct Tri2dSurface {
  Vector p[3], n[3];
  float u[3], v[3];
  Vector dPdu[3], dPdv[3];
  float hmin = 0, hmax = 0;
  const MinMaxNode* node = nullptr;
  int16_t region[4] = {0, 0, 0, 0};  // lu, lv, hu, hv
  const DisplacementMap2d* map = nullptr;
  int flip = 0;  // uv mirrored relative to the face normal
};

// The in/out hit record of one search. distance: on entry the largest
// distance of use, on a hit its distance. The six floats from localU to half
// travel with the core's hit and are what the normal queries need. tag: on
// entry the leaf to skip, on a hit the leaf hit.
struct Tri2dHit {
  double distance = 0;
  float weights[3] = {0, 0, 0};
  float localU = 0, localV = 0, zero = 0, cellU = 0, cellV = 0, half = 0;
  const void* tag = nullptr;
};

struct Tri2dRay {
  Vector origin, direction;
  float time = 0;
  const Tri2dSurface* triangle = nullptr;
  double tmin = 0, tmax = 0;
  Tri2dHit* hit = nullptr;
  double tileU = 0, tileV = 0;  // N times the indices of the tile being walked
};

// A point of a ray piece in (u, v, height) with its ray distance.
struct SegmentPoint {
  double u, v, h, t;
};

class DisplacementMap2d {
public:
  static constexpr int nodesPerBlock = 20000;
  // What one sample of the grid costs: its height and the two tree nodes of
  // its cell (a full binary tree over N^2 leaves).
  static constexpr int64_t bytesPerSample = int64_t(sizeof(float) + 2 * sizeof(MinMaxNode));
  // Bounds of `resolution`. N must fit the signed 16-bit node regions (below
  // 32768), but memory binds first: 32768 would take 73 GB, 10000 6.8 GB.
  // At most 4097 (N = 4096) keeps a map and its tree near 1.1 GB.
  static constexpr int minResolution = 2, maxResolution = 4097;
  static constexpr int64_t maxBytes = int64_t(maxResolution - 1) * (maxResolution - 1) * bytesPerSample;
  static_assert(maxResolution - 1 <= 32767, "N must fit the 16-bit node regions");

  DisplacementMap2d();
  ~DisplacementMap2d();
  DisplacementMap2d(const DisplacementMap2d&) = delete;
  DisplacementMap2d& operator=(const DisplacementMap2d&) = delete;

  // Copies the record (resolution clamped to the bounds above) and samples
  // the grid on threadCount workers of `threads` (0: one per processor;
  // null manager: on the calling thread). The sampler is called with thread
  // indices 0 .. getSamplingThreads() - 1 only.
  void init(const DisplacementMap2dParams& params, ProgressCallback* progress, ThreadManager* threads,
            int threadCount);
  void buildTree(ProgressCallback* progress);
  // The smallest and largest raw texture value sampled.
  void getRange(float& lo, float& hi) const {
    lo = minValue;
    hi = maxValue;
  }
  // Registers a triangle whose uv (unit square) and derivatives are filled:
  // rescales them to sample units, stores the map and picks node, region
  // and height range.
  void setupTriangle(Tri2dSurface& triangle) const;
  // Height-field search above the ray's triangle (HeightFieldIntersection.cpp):
  // 1 with the hit record filled when a cell hit in [tmin, tmax] was found.
  int intersect(Tri2dRay& ray) const;
  // D times the displaced point of sample (i, j) over the triangle (D the uv
  // determinant): differences of such points of one triangle give its
  // surface's directions.
  Vector getSamplePoint(const Tri2dSurface& triangle, int i, int j) const;
  // Unnormalised shading normal at sample coordinates (u, v).
  Vector getSmoothNormal(const Tri2dSurface& triangle, float u, float v, int threadIndex) const;
  void freeMem();

  // The min and max over the cells a clamped footprint touches (1e20, -1e20
  // for none); node and region as the tree descent carries them.
  void getRegionRange(const float u[3], const float v[3], const float box[4], const MinMaxNode* node,
                      const int region[4], float& lo, float& hi) const;

  int getN() const { return N; }
  int getPrecision() const { return precision; }
  int getMaxDepth() const { return maxDepth; }
  int getSamplingThreads() const { return samplingThreads; }
  const MinMaxNode* getRoot() const { return root; }
  // Height of sample (i, j), indices wrapped.
  float height(int i, int j) const { return samples[size_t(wrap(i) + N * wrap(j))]; }
  int wrap(int i) const {
    const int r = i % N;
    return r < 0 ? r + N : r;
  }
  const float* getSamples() const { return samples.data(); }
  int getNodeCount() const { return nodes.countUnlocked(); }
  int64_t getBytes() const { return nodes.bytesHeld() + int64_t(samples.size() * sizeof(float)); }

private:
  MinMaxNode* buildNode(int lu, int lv, int hu, int hv, int depth, ProgressCallback* progress);
  int intersectSegment(Tri2dRay& ray, const SegmentPoint& a, const SegmentPoint& b) const;
  int walkTiles(Tri2dRay& ray, const SegmentPoint& a, const SegmentPoint& b) const;
  int walkV(Tri2dRay& ray, const SegmentPoint& c, const SegmentPoint& e, double tu) const;
  int traverseTile(Tri2dRay& ray, const SegmentPoint& a, const SegmentPoint& b, double tu, double tv) const;
  int traverse(Tri2dRay& ray, const SegmentPoint& a, const SegmentPoint& b) const;
  int testCell(Tri2dRay& ray, const MinMaxNode* leaf, int i, int j, const SegmentPoint& a,
               const SegmentPoint& b) const;
  int tileStepLimit(const Tri2dSurface& triangle) const;

  float minValue = 1e30f, maxValue = -1e30f;
  TextureSampler* sampler = nullptr;
  float amount = 0, shift = 0;
  int waterFlag = 0;
  float waterLevel = 0;
  int precision = 8;
  int N = 0;
  int tightBounds = 0;
  int samplingThreads = 0;
  std::vector<float> samples;
  MinMaxNode* root = nullptr;
  SequenceBlockList<MinMaxNode> nodes{nodesPerBlock};
  int maxDepth = 0;
  uint32_t leafCount = 0;
};

}  // namespace TUtils
