/*
 * Records how faces were split into smaller ones and later maps a point on an original face to the
 * final small face that contains it. recordSplit builds trees during splitting, finish turns the
 * open ends into leaves holding point indices, and locate then walks from a root down to a leaf.
 * finish must come between the two, because it sorts the roots for the search and fills in the
 * leaves.
 */
#include "sh/QuadForest.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

void QuadForest::copyFrom(const QuadForest& other) {
  // Without this test a self-copy would empty the tables before reading them. faceNodes is not
  // copied, so the copy cannot take up splitting where the other left off.
  if (&other == this) return;
  roots.setCount(0);
  nodes.setCount(0);
  roots.appendAll(other.roots);
  nodes.appendAll(other.nodes);
}

void QuadForest::freeMem() {
  roots.freeMem();
  nodes.freeMem();
  faceNodes.freeMem();
}

// The split face lives on as child 0 and the new faces follow in order. In an empty forest, a quad
// split of face 5 with firstNewFace 12 makes a root whose children, nodes 0 to 3, are faces 5, 12,
// 13 and 14.
void QuadForest::recordSplit(int face, int firstNewFace, int kind) {
  const int newFaces = kind == QuadForestNode::quad ? 3 : 1;
  if (faceNodes.count() < firstNewFace + newFaces) {
    const int before = faceNodes.count();
    faceNodes.setCount(firstNewFace + newFaces);
    for (int i = before; i < faceNodes.count(); i++) faceNodes[i] = -1;
  }
  const int n = nodes.count();
  QuadForestNode interior;
  interior.kind = uint8_t(kind);
  interior.value[0] = n;
  interior.value[1] = -1;
  interior.value[2] = face;
  // A face with no node yet is an original one and becomes a root; otherwise its leaf turns
  // interior in place, so its parent's link still holds. This must precede the update of
  // faceNodes[face] below.
  if (faceNodes[face] < 0) roots.append(interior);
  else nodes[faceNodes[face]] = interior;
  QuadForestNode leaf;
  leaf.kind = QuadForestNode::unfinished;
  leaf.value[2] = face;
  faceNodes[face] = nodes.append(leaf);
  for (int i = 0; i < newFaces; i++) {
    leaf.value[2] = firstNewFace + i;
    faceNodes[firstNewFace + i] = nodes.append(leaf);
  }
}

void QuadForest::finish(const int* facePoints) {
  std::sort(roots.data(), roots.data() + roots.count(),
            [](const QuadForestNode& a, const QuadForestNode& b) { return a.face() < b.face(); });
  for (int i = 0; i < nodes.count(); i++) {
    QuadForestNode& n = nodes[i];
    if (n.kind != QuadForestNode::unfinished) continue;
    // Read before the loop overwrites value[2], which held the face number. facePoints must cover
    // the faces added by splitting too.
    const int* p = facePoints + 3 * size_t(n.face());
    n.kind = QuadForestNode::leaf;
    for (int c = 0; c < 3; c++) n.value[c] = p[c];
  }
  // Splits recorded after this would find no node for their face and start a second root.
  faceNodes.freeMem();
}

// Binary search for the first root not below `face`. With roots for faces 2, 5 and 9, face 5 gives
// 1 and face 6 gives -1.
int QuadForest::findRoot(int face) const {
  int lo = 0, hi = roots.count();
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (roots[mid].face() < face) lo = mid + 1;
    else hi = mid;
  }
  return lo < roots.count() && roots[lo].face() == face ? lo : -1;
}

void QuadForest::locate(int face, const float bary[3], const int* facePoints, int points[3], float out[3]) const {
  float b[3] = {bary[0], bary[1], bary[2]};
  const int root = findRoot(face);
  const QuadForestNode* n = root >= 0 ? &roots[root] : nullptr;
  // Children follow their parent (check()), so the walk ends.
  while (n && n->kind != QuadForestNode::leaf) {
    const int first = n->firstChild();
    float c[3];
    int child;
    if (n->kind == QuadForestNode::quad) {
      int big = std::fabs(b[1]) > std::fabs(b[0]) ? 1 : 0;
      if (std::fabs(b[2]) > std::fabs(b[big])) big = 2;
      // No weight above one half means the middle child; otherwise the point is in the child at
      // the heaviest corner. Weights (0.7, 0.2, 0.1) go to child 1 as (0.2, 0.4, 0.4), the
      // parent's corner becoming the child's corner 1.
      if (b[big] <= 0.5f) {
        child = 0;
        c[0] = 2 * (b[0] + b[1]) - 1;
        c[1] = 2 * (b[1] + b[2]) - 1;
        c[2] = 1 - c[0] - c[1];
      } else {
        child = 1 + big;
        c[0] = 2 * b[(big + 2) % 3];
        c[2] = 2 * b[(big + 1) % 3];
        c[1] = 1 - c[0] - c[2];
      }
    } else {
      // The kind is also the corner where the halved edge starts. For kind 0, weights (0.2, 0.5,
      // 0.3) go to child 0 as (0.3, 0.3, 0.4), whose last corner is the edge's midpoint; a tie
      // goes to child 0 too.
      const int e = n->kind, e1 = (e + 1) % 3, e2 = (e + 2) % 3;
      if (b[e] <= b[e1]) {
        child = 0;
        c[1] = b[e2];
        c[2] = 2 * b[e];
        c[0] = 1 - c[1] - c[2];
      } else {
        child = 1;
        c[0] = 2 * b[e1];
        c[1] = b[e2];
        c[2] = 1 - c[0] - c[1];
      }
    }
    b[0] = c[0], b[1] = c[1], b[2] = c[2];
    n = &nodes[first + child];
  }
  const int* own = facePoints + 3 * size_t(face);
  for (int i = 0; i < 3; i++) {
    // A face that was never split has no root, so its own points and the unchanged weights are
    // returned.
    points[i] = n ? n->value[i] : own[i];
    out[i] = b[i];
  }
}

namespace {
// One node's fault, or null; `self` is its index in the node table (-1 for a root).
const char* nodeFault(const QuadForestNode& n, long long self, int numNodes, int numPoints) {
  if (n.kind == QuadForestNode::leaf) {
    for (int c = 0; c < 3; c++)
      if (n.value[c] < 0 || n.value[c] >= numPoints) return "a leaf names a point the object does not have";
    return nullptr;
  }
  if (!n.isInterior()) return "a node of unknown kind";
  // Held in 64 bits so that adding the child count cannot overflow on a corrupt index.
  const long long first = n.firstChild();
  if (first < 0 || first + n.numChildren() > numNodes) return "a node's children lie outside the node table";
  // Indices that strictly grow from parent to child rule out cycles, which locate relies on to
  // finish.
  if (first <= self) return "a node's children do not follow it";
  return nullptr;
}
}  // namespace

// Stops at the first fault and describes it in `why`, which is left untouched when the result is
// true.
bool QuadForest::check(int numPoints, std::string& why) const {
  const int numNodes = nodes.count();
  for (int i = 0; i < roots.count(); i++)
    if (const char* fault = nodeFault(roots[i], -1, numNodes, numPoints)) {
      why = std::string(fault) + " (root " + std::to_string(i) + ")";
      return false;
    }
  for (int i = 0; i < numNodes; i++)
    if (const char* fault = nodeFault(nodes[i], i, numNodes, numPoints)) {
      why = std::string(fault) + " (node " + std::to_string(i) + ")";
      return false;
    }
  return true;
}

}  // namespace TUtils
