// The base of every geometry tree: the build and memory operations its owner
// calls. A tree is filled, built once and then only read; any number of rays
// may walk it at once after build() has returned. build(), freeMem() and the
// destructor run alone.
#pragma once
#include <cstdint>

namespace TUtils {

class ProgressCallback;
class ThreadManager;

class GeomTreeBase {
public:
  virtual ~GeomTreeBase();
  // Frees the tree's storage (what else goes with it, the tree says).
  virtual void freeMem() = 0;
  // Bytes the tree holds.
  virtual int64_t getMemUsage() = 0;
  // Builds over the tree's current faces. progress and threadManager may be
  // null (without a thread manager the calling thread builds everything);
  // threadCount is the number of build threads for a tree that takes one (0:
  // one per processor; the face trees ignore it); freeBuildData nonzero
  // frees the build workers and their storage afterwards.
  virtual void build(ProgressCallback* progress, ThreadManager* threadManager, int threadCount,
                     int freeBuildData) = 0;
};

}  // namespace TUtils
