// One build worker of a face tree, a job of the tree's build pool
// (geometry/treekit/TreeBuildPool.h): claimed with tryAcquire, given a node
// (the tree's Node: where the subtree goes) with its bounds and records,
// then started; run() builds that subtree with the tree's buildNode. The
// static and the motion-blur trees take it as their worker over their node
// and bounds types. Defined in TreeBuildSupport.h.
#pragma once
#include "framework/SequenceBlockList.h"
#include "geometry/treekit/TreeBuildPool.h"

namespace TUtils {

class ProgressCallback;

// A node's split as a face-tree build chooses it: axis or dimension (-1:
// none), position, and the split level of the children.
struct TreeSplit {
  int axis = -1;
  float split = 0;
  int childLevel = 0;
};

template <class Tree, class Record, class Node, class Bounds>
class TreeBuildWorker : public TreeBuildJob {
public:
  void run() override;
  void init(Tree* tree, ProgressCallback* progress);
  // 1 when the worker was idle and is now claimed.
  int tryAcquire();
  // Runs the claimed worker on the tree's thread manager (without one, on
  // the calling thread).
  void start();
  void releaseData();

  Tree* tree = nullptr;
  ProgressCallback* progress = nullptr;
  SequenceBlockList<Record> records{20000};
  int level = 0;
  int depth = 0;
  Node node{};
  Bounds bounds;

protected:
  // The end of run(): empties the records and counts the worker out.
  void subtreeDone();
};

}  // namespace TUtils
