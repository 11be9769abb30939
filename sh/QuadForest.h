// The record of a mesh's adaptive face splits, stored per object in the
// .trsh file: a table of roots (one per split face of the mesh, sorted by
// face index once finished) and a table of nodes they reach. A node is 16
// bytes in memory and on disk: the kind, three zero bytes, three ints.
//   kinds 0, 1, 2: the face cut in two through the midpoint of its edge k =
//                  kind: (first of two children, -1, face index)
//   kind 4:        the face cut in four: (first of four children, -1, face)
//   kind 3:        a leaf: the point indices of its corners 0, 1, 2
//   kind 255:      a leaf still being refined: (-1, -1, face)
// Children always follow their parent in the node table (the refinement
// appends them). The per-face table holds, while refining, the node that
// stands for each face (-1 none). Owned by one object; one thread.
#pragma once
#include "framework/base/Table.h"

#include <cstdint>
#include <string>

namespace TUtils {

struct QuadForestNode {
  static constexpr uint8_t leaf = 3;
  static constexpr uint8_t quad = 4;
  static constexpr uint8_t unfinished = 255;

  uint8_t kind = leaf;
  uint8_t zero[3] = {0, 0, 0};
  int value[3] = {-1, -1, -1};

  bool isInterior() const { return kind <= 2 || kind == quad; }
  // The number of children of an interior node (0 for a leaf).
  int numChildren() const { return kind == quad ? 4 : kind <= 2 ? 2 : 0; }
  int firstChild() const { return value[0]; }
  int face() const { return value[2]; }
};
static_assert(sizeof(QuadForestNode) == 16, "a forest node is 16 bytes on disk");

class QuadForest {
public:
  QuadForest() = default;
  QuadForest(const QuadForest&) = delete;
  QuadForest& operator=(const QuadForest&) = delete;
  // Moves take the tables over (the objects that own a forest live in vectors).
  QuadForest(QuadForest&& other) noexcept { swap(other); }
  QuadForest& operator=(QuadForest&& other) noexcept {
    swap(other);
    return *this;
  }
  void swap(QuadForest& other) noexcept {
    roots.swap(other.roots);
    nodes.swap(other.nodes);
    faceNodes.swap(other.faceNodes);
  }

  bool isEmpty() const { return roots.count() == 0; }
  // The roots and nodes of `other` (not its per-face table).
  void copyFrom(const QuadForest& other);
  void freeMem();
  // Whether every interior node's children lie inside the node table and
  // after the node itself (a root's anywhere in it), every kind is known and
  // every leaf names points below `numPoints`; else false with the first
  // fault in `why`. A forest that passes can be walked from any root to a
  // leaf without leaving the table or coming back.
  bool check(int numPoints, std::string& why) const;

  // While refining: records that `face` was cut (kind 0-2 in two through the
  // midpoint of its edge `kind`, kind 4 in four), its new faces numbered from
  // `firstNewFace` (one for a cut in two, three for a cut in four). The face's
  // node (a new root when it had none) becomes interior, and its children
  // unfinished leaves standing for the face and the new faces. The per-face
  // table grows to cover the new faces.
  void recordSplit(int face, int firstNewFace, int kind);
  // Finishing: the roots sorted by face index and every unfinished leaf
  // turned into a leaf of its face's point indices (three per face in
  // `facePoints`); the per-face table freed.
  void finish(const int* facePoints);
  // Where a hit on `face` at barycentric coordinates `bary` lands: the
  // points of the sub-triangle and the coordinates in it. A face without a
  // root answers its own points (three per face in `facePoints`) and the
  // coordinates as given. Walks a checked forest (check()); a finished one.
  void locate(int face, const float bary[3], const int* facePoints, int points[3], float out[3]) const;
  // The root of `face` (binary search of the finished, sorted roots), or -1.
  int findRoot(int face) const;

  Table<QuadForestNode> roots{1000};
  Table<QuadForestNode> nodes{10000};
  Table<int> faceNodes{1000};
};

}  // namespace TUtils
