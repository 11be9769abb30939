// The adaptive partition of one surface's parameter domain at one time
// sample: a tree of halvings (DomainNode) whose cells are integer boxes in
// units of 2^-20 of the domain, so halving is exact and neighbours share
// their edge coordinates. Each node owns its surface patch over the cell and
// the trim regions clipped to it. This file holds the records, the leaf walk,
// the pruning of transient nodes and the node split with its trim
// classification and split decision; buildAdaptivePartition
// (AdaptivePartition.h) makes the persistent tree.
//
// A partition owns its nodes; a node owns its children, patch and pieces.
// Nothing here locks: the driver owns its tree while it builds it, and
// whoever walks a shared tree (tessellation from render threads) holds the
// partition's `lock` for the whole walk. Walks use explicit stacks; the push
// order is part of each walk's contract.
#pragma once
#include "framework/base/CriticalSection.h"
#include "geometry/nurbs/PlanarPredicates.h"
#include "geometry/nurbs/SurfacePatch.h"

#include <cstdint>
#include <vector>

namespace TUtils {

class FlatnessEvaluator;
struct DomainPartition;

// Cells halve exactly this many times per axis.
inline constexpr int CELL_GRID_BITS = 20;
inline constexpr int32_t CELL_GRID = int32_t(1) << CELL_GRID_BITS;
inline constexpr double CELL_UNIT = 1.0 / double(CELL_GRID);  // 9.5367431640625e-07
// The deepest maxDepth accepted: two axes of CELL_GRID_BITS halvings each.
inline constexpr int MAX_PARTITION_DEPTH = 2 * CELL_GRID_BITS;
// The finest flatness, in pixels: the cells a render expands grow as the
// inverse of the flatness (0 would split every cell to the deepest level).
inline constexpr float MIN_PARTITION_FLATNESS = 0.001f;

// Cell [x0, x1] x [y0, y1] in units of CELL_UNIT. Corner k: 0 (x0, y0),
// 1 (x0, y1), 2 (x1, y1), 3 (x1, y0); edge k joins corner k to k + 1 mod 4.
struct CellBox {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  void halveAlongX(CellBox& low, CellBox& high) const;
  void halveAlongY(CellBox& low, CellBox& high) const;
  // Any k outside 0..3 leaves x and y untouched.
  void corner(int k, int32_t& x, int32_t& y) const;
  bool operator==(const CellBox&) const = default;
};

// A cell in domain coordinates.
struct CellRect {
  double x0, y0, x1, y1;
};

// One trim region clipped to a cell: the pieces of its outer loop and of its
// hole loops, each an implicitly closed clockwise polygon.
struct TrimRegionPolygons {
  PolylineList outer;
  PolylineList holes;
};

// DomainNode::trimClass.
inline constexpr int32_t TRIMS_UNCLASSIFIED = 0;
inline constexpr int32_t TRIMS_CROSS_CELL = 1;    // trim boundaries run through the cell
inline constexpr int32_t TRIMS_KEEP_WHOLE = 2;    // the cell lies inside a region
inline constexpr int32_t TRIMS_OUTSIDE_ALL = 3;   // the cell lies outside every region

// DomainNode::splitState.
inline constexpr int32_t SPLIT_ACROSS_Y = 0;
inline constexpr int32_t SPLIT_ACROSS_X = 1;
inline constexpr int32_t SPLIT_NEVER = 2;  // a leaf for good
inline constexpr int32_t SPLIT_UNDECIDED = 3;

// A node with this many trim points or more is split down to maxDepth.
inline constexpr size_t HEAVY_TRIM_POINTS = 100;

struct DomainNode {
  DomainNode(DomainNode* parent, DomainPartition* tree);
  ~DomainNode();  // deletes child0, then child1, then its pieces and patch
  DomainNode(const DomainNode&) = delete;
  DomainNode& operator=(const DomainNode&) = delete;

  bool isLeaf() const { return !child0 && !child1; }

  // Halves the cell across the direction splitState names (patch, box and
  // trim pieces), classifies and rates both children and marks them with
  // `transient`. Nothing when the node has both children or splitState is
  // SPLIT_NEVER.
  void split(bool transient);
  // Sets error (pixels, largest control-point deviation) and splitState.
  void decideSplit();
  // Sets trimClass and drops regions that do not matter to the cell.
  void classifyTrims();

  bool transient = false;
  double error = 0;
  int32_t depth = 0;
  DomainPartition* tree = nullptr;
  DomainNode* child0 = nullptr;  // the half with the lower coordinates
  DomainNode* child1 = nullptr;
  DomainNode* parent = nullptr;
  SurfacePatch patch;  // x runs along v (columns), y along u (rows)
  int32_t trimClass = TRIMS_UNCLASSIFIED;
  int32_t splitState = SPLIT_UNDECIDED;
  CellBox box;
  std::vector<TrimRegionPolygons> regions;
};

// Receives the counter-clockwise triangles of a tessellation walk.
class TriCallback {
public:
  virtual void triangle(const DomainPoint* a, const DomainPoint* b, const DomainPoint* c) {
    (void)a, (void)b, (void)c;
  }
  virtual ~TriCallback() = default;
};

class PartitionCallback {
public:
  virtual void leaf(DomainNode* node) = 0;
  virtual ~PartitionCallback() = default;
};

struct DomainPartition {
  // One root leaf with the box (0, 0, CELL_GRID, CELL_GRID).
  DomainPartition();
  ~DomainPartition();
  DomainPartition(const DomainPartition&) = delete;
  DomainPartition& operator=(const DomainPartition&) = delete;

  int32_t maxDepth = 0;
  double yMin = 0, yMax = 1;  // the u domain of the root patch
  double xMin = 0, xMax = 1;  // the v domain of the root patch
  double flatness = 0;
  FlatnessEvaluator* errorEvaluator = nullptr;  // not owned
  TriCallback* triangleSink = nullptr;          // not owned; set before each walk
  DomainNode* root = nullptr;
  uint8_t hasTrims = 0;
  int32_t keepTransient = 0;  // non-zero: walk-made nodes stay until pruneTransientNodes
  CriticalSection lock;       // held by users around tessellation walks
  // Debug statistic of the tessellation walks: the domain area of trimmed
  // cells that ear clipping or hole bridging could not cover. Zero for valid
  // trims; only ever grows.
  double lostTrimArea = 0;

  void setTriangleSink(TriCallback* sink) { triangleSink = sink; }
};

void deleteRoot(DomainPartition& partition);
CellRect cellRectangle(const DomainPartition& partition, const CellBox& box);
// Every leaf, child1's subtree before child0's; after each leaf, unless
// keepTransient, the transient nodes the callback made are pruned.
void forEachLeaf(DomainPartition& partition, PartitionCallback& callback);
// Deletes every transient node; a persistent node that had transient
// children is a leaf again, its splitState unchanged.
void pruneTransientNodes(DomainPartition& partition);
// Sets flag to 1 when every edge of the closed polyline lies on the border
// of rect; never clears it.
void loopRunsOnBorder(const CellRect& rect, const Polyline& polyline, int& flag);

}  // namespace TUtils
