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

  Table<QuadForestNode> roots{1000};
  Table<QuadForestNode> nodes{10000};
  Table<int> faceNodes{1000};
};

}  // namespace TUtils
