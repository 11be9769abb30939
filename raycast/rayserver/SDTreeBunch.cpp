// The static tree's life: its storage, the build threads' records and jobs, and build().
#include "raycast/rayserver/SDTreeBunchBuild.h"

#include "geometry/treekit/AlignedArrays.h"
#include "platform/core/ProgressCallback.h"

#include <cfloat>
#include <climits>
#include <cstdlib>

namespace TeskRaycast {

using namespace sdtreebuild;

// Builds a spatial tree over the static triangles and manages the memory it takes. A build drops
// the old tree, gathers the usable faces with their boxes into the first thread's own store,
// divides them through buildNode on the calling thread or as pool jobs, then sums the statistics
// and flattens and packs the result. Each build thread has its own ThreadData, whose chain of face
// lists serves as a stack. Threads short of memory wait in growLevel until a finishing job or an
// idle worker gives storage back. An aborted build, or one that cannot reserve its storage, leaves
// the tree empty but keeps the triangles.
template <class Triangle>
bool FaceBoxList<Triangle>::resize(int n) {
  // Arrays that are large enough stay as they are, count included, so callers set count
  // themselves. Growing frees the old arrays first and copies nothing.
  if (n <= capacity && faces) return true;
  release();
  size_t entries = size_t(n > 0 ? n : 0);
  for (int k = 0; k < 6; k++) bounds[k] = static_cast<float*>(alignedArrayAlloc(entries * sizeof(float)));
  faces = static_cast<Triangle**>(alignedArrayAlloc(entries * sizeof(Triangle*)));
  bool ok = faces != nullptr;
  for (int k = 0; k < 6; k++) ok = ok && bounds[k] != nullptr;
  // Seven arrays are needed together: a partial success is freed again, leaving capacity 0 rather
  // than a list with missing bounds.
  if (!ok) {
    release();
    return false;
  }
  capacity = n;
  return true;
}

template <class Triangle>
void FaceBoxList<Triangle>::release() {
  for (int k = 0; k < 6; k++) {
    alignedArrayFree(bounds[k]);
    bounds[k] = nullptr;
  }
  alignedArrayFree(faces);
  faces = nullptr;
  count = capacity = 0;
}


SDTB_TEMPLATE
void SDBuildDataBunch<Triangle, Storage, storageBlockSize, nodeBlockSize>::run() { tree->runJob(*this); }

// Caps the default depth limit at 100, the same ceiling treeLevelLimit applies to the settings.
SDTB_TEMPLATE
SDTB::SDTreeBunch() { maxLevels = std::min(maxLevels, 100); }

SDTB_TEMPLATE
SDTB::~SDTreeBunch() {
  // Must come before the delete, because freeMem still walks threadData to release each thread's
  // storage.
  freeMem();
  delete[] threadData;
}

// Drops all that a build produced, workers included, but neither the triangles nor the per-thread
// records. It serves both as the start of a build and as its way out on failure.
SDTB_TEMPLATE
void SDTB::clearTree() {
  {
    CriticalSectionGuard guard(leafLock);
    nodes.freeAll();
  }
  std::free(packedNodes);
  packedNodes = nullptr;
  numPackedNodes = 0;
  std::free(packedBlocks);
  packedBlocks = nullptr;
  numLeafBlocks = 0;
  leafFaces.freeAll();
  {
    CriticalSectionGuard guard(statsLock);
    maxDepth = numLeaves = levelSum = 0;
    numTreeFaces = 0;
  }
  // gatherFaces only enlarges this box, so without the reset a rebuild would keep the extent of
  // the old scene.
  sceneBox.init();
  root = nullptr;
  flatArrayFree(flatFaces);
  flatFaces = nullptr;
  delete[] workers;
  workers = nullptr;
  numWorkers = 0;
}

SDTB_TEMPLATE
void SDTB::releaseThreadData() {
  for (int i = 0; i < numThreadData; i++) threadData[i].releaseStorage();
}

SDTB_TEMPLATE
void SDTB::freeMem() {
  this->triangles.freeAll();
  clearTree();
  releaseThreadData();
}

SDTB_TEMPLATE
int64_t SDTB::getMemUsage() {
  uint64_t bytes = uint64_t(leafFaces.bytesHeld());
  {
    CriticalSectionGuard guard(leafLock);
    for (int i = 0; i < numThreadData; i++) bytes += threadData[i].bytesHeld();
  }
  bytes += uint64_t(this->triangles.bytesHeld());
  if (flatFaces) bytes += 8 * uint64_t(numTreeFaces);
  bytes += uint64_t(nodes.bytesHeld());
  // The packed array is counted with one node beyond numPackedNodes.
  if (packedNodes) bytes += sizeof(SDTreeNode) * (uint64_t(numPackedNodes) + 1);
  if (packedBlocks) bytes += sizeof(LeafFaceBlock) * uint64_t(numLeafBlocks);
  if (workers) bytes += sizeof(Worker) * uint64_t(numWorkers);
  return int64_t(bytes);
}

// Prepares a thread to start at its first level with n faces: 2n + 15 entries for the level list
// and n + 15 for its own store, so 1000 faces take 2015 and 1015. The sum is made in 64 bits and
// refused above INT_MAX, which limits n to 1073741816. On failure both lists are released.
SDTB_TEMPLATE
bool SDTB::reserveBuildStorage(int t, int n) {
  ThreadData& td = threadData[t];
  if (!td.levelFirst) td.resetLevelList();
  td.levelCurrent = td.levelFirst;
  bool ok = true;
  if (n > 0) {
    int64_t levelSize = 2 * int64_t(n) + 15, ownSize = int64_t(n) + 15;
    ok = levelSize <= INT_MAX && allocationAllowed(0, t) && td.levelFirst->list.resize(int(levelSize)) &&
         td.ownStore.resize(int(ownSize));
  }
  if (!ok) {
    td.levelFirst->list.release();
    td.ownStore.release();
    return false;
  }
  td.levelFirst->list.count = 0;
  td.ownStore.count = 0;
  return true;
}

// Makes the current level's list empty with room for n + 15 faces. In a threaded build a failed
// allocation is retried after other jobs have had a chance to release memory; false means that the
// size is too large, the build was aborted or nothing is left to free.
SDTB_TEMPLATE
bool SDTB::growLevel(int t, int n) {
  FaceList& list = threadData[t].levelCurrent->list;
  bool waited = false;
  for (;;) {
    list.count = 0;
    if (n == 0 || (list.faces && list.capacity >= n + 15)) break;
    if (int64_t(n) + 15 > INT_MAX) return false;
    if (allocationAllowed(1, t) && list.resize(n + 15)) break;
    list.release();
    // Without other jobs to give memory back, a failed growth fails at once.
    if (!threaded) return false;
    // Announced before waiting, since runJob gives its storage back and sets the event only when
    // it sees a waiter.
    memoryWaiters.fetch_add(1);
    waited = true;
    const bool released = memoryReleased.wait(400);
    // Every job that still runs waits for memory (queued jobs cannot give
    // any back before they run): free what idle workers hold, or give up.
    // The count of running jobs is taken, not of pending ones: with fewer
    // manager threads than build threads, queued jobs would keep the waiters
    // waiting for ever. Once the build is aborted nobody waits any longer.
    const bool giveUp = aborted.load() || (!released && jobsRunning.load() <= memoryWaiters.load() &&
                                           releaseIdleWorkers() == 0);
    memoryWaiters.fetch_sub(1);
    if (giveUp) return false;
  }
  // The event stays set until the last waiter has left, so one signal can wake several threads.
  if (waited && memoryWaiters.load() == 0) memoryReleased.reset();
  return true;
}

// Claiming a worker keeps a new job from starting on it while its storage is freed. The result
// counts faces of own-store capacity, not bytes; zero tells growLevel that another retry would
// gain nothing.
SDTB_TEMPLATE
uint64_t SDTB::releaseIdleWorkers() {
  uint64_t freed = 0;
  for (int i = 0; i < numWorkers; i++) {
    if (!pool.tryClaim(workers[i])) continue;
    freed += uint64_t(threadData[i].ownStore.capacity > 0 ? threadData[i].ownStore.capacity : 0);
    threadData[i].releaseStorage();
    pool.unclaim(workers[i]);
  }
  return freed;
}

SDTB_TEMPLATE
void SDTB::runJob(Worker& job) {
  jobsRunning.fetch_add(1);
  const int t = job.threadIndex;
  buildNode(job.node, job.cell, job.facesBox, job.faces, job.faceCount, job.level, t, job.progress, job.eventBlock,
            job.depth, job.axisHint);
  ThreadData& td = threadData[t];
  // With a thread waiting, this job gives up all its storage instead of keeping it for the next
  // job. Both branches enter the pool lock, which is left once at the end, so the job is marked
  // finished under it.
  if (memoryWaiters.load() > 0) {
    td.releaseStorage();
    job.eventBlock = nullptr;
    memoryReleased.set();
    pool.lock.enter();
  } else {
    FaceList& list = td.levelCurrent->list;
    // Takes the job's input faces off the level list. The root job's faces lie in the own store
    // instead, so the subtraction could go below zero without the clamp.
    list.count = std::max(0, list.count - job.faceCount);
    popLevel(t);
    pool.lock.enter();
    // Done under the pool lock, unlike the level list above, which this thread changes without it.
    td.giveEventBlock(job.eventBlock);
    job.eventBlock = nullptr;
  }
  jobsRunning.fetch_sub(1);
  pool.finishLocked(job);
  pool.lock.leave();
}

// Ensures room for n more faces plus 15 spare entries. With capacity 2015 and count 1500, 515 are
// free, so up to 500 faces fit; a larger request moves to the next list in the chain, created on
// first need and kept for reuse. Faces in earlier lists stay where they are.
SDTB_TEMPLATE
bool SDTB::ensureLevelRoom(int t, int n) {
  ThreadData& td = threadData[t];
  FaceList& current = td.levelCurrent->list;
  if (int64_t(current.capacity) - current.count >= int64_t(n) + 15) return true;
  if (!td.levelCurrent->next) {
    auto* fresh = new typename ThreadData::LevelNode;
    fresh->prev = td.levelCurrent;
    td.levelCurrent->next = fresh;
  }
  td.levelCurrent = td.levelCurrent->next;
  // Sized to at least the own store's capacity, so that later, smaller requests at this level fit
  // without another allocation. If it fails, levelCurrent already points at the new empty list,
  // from which popLevel can step back.
  return growLevel(t, std::max(n, td.ownStore.capacity));
}

// Steps back one level, and only from an empty list; the first level has no predecessor and stays
// current.
SDTB_TEMPLATE
void SDTB::popLevel(int t) {
  ThreadData& td = threadData[t];
  if (td.levelCurrent->list.count == 0 && td.levelCurrent->prev) td.levelCurrent = td.levelCurrent->prev;
}

// Gathers the faces whose normal is usable (the rest cannot be hit) into
// the first thread's own store, with their boxes, and the scene box; stops
// early when an abort is polled. The number gathered.
SDTB_TEMPLATE
int SDTB::gatherFaces(FaceList& own, ProgressCallback* progress) {
  int accepted = 0;
  bool stop = false;
  for (auto* b = this->triangles.firstBlock(); b && !stop; b = b->next) {
    for (int i = 0; i < b->used; i++) {
      Triangle* tri = &b->elements[i];
      const Vector p0 = tri->vertex(0), p1 = tri->vertex(1), p2 = tri->vertex(2);
      const Vector n = triangleNormal(p1 - p0, p2 - p0);
      const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
      // The finite test comes first because a NaN length would pass the comparison with 1e-12.
      if (!std::isfinite(len) || len < 1e-12f) continue;
      StaticBox box;
      box.addPoint(p0);
      box.addPoint(p1);
      box.addPoint(p2);
      // Indexed by accepted rather than i, so skipped triangles leave no gaps. The store was
      // reserved for the full triangle count and cannot overflow here.
      own.setBox(accepted, box);
      own.faces[accepted] = tri;
      sceneBox.addBox(box);
      accepted++;
      // Polled once per 5000 accepted faces to keep the cost low. The flag is needed because break
      // leaves only the inner loop; the faces gathered so far are still returned.
      if (progress && accepted % 5000 == 0 && progress->pollAbort()) {
        stop = true;
        break;
      }
    }
  }
  own.count = accepted;
  return accepted;
}

// The threaded build: the root as the first job on the thread manager,
// subtrees handed on to idle workers, waited for with progress reports;
// then every thread's face storage released.
SDTB_TEMPLATE
void SDTB::runJobs(FaceList& own, int accepted, int total, ThreadManager* manager, ProgressCallback* progress) {
  // Lets growLevel wait for memory from other jobs; cleared once all jobs are done, when waiting
  // would have no one to wait for.
  threaded = true;
  if (progress) progress->message(ProgressCallback::levelProgress, "Creating 'done' event.\n");
  pool.begin(manager);
  memoryWaiters.store(0);
  jobsRunning.store(0);
  if (progress) progress->message(ProgressCallback::levelProgress, "Starting first thread.\n");
  root = nodes.newElement();
  Worker& first = workers[0];
  first.node = root;
  first.cell = first.facesBox = sceneBox;
  first.faces = ListRef{0, &own};
  first.faceCount = accepted;
  first.level = 1;
  first.depth = 1;
  first.axisHint = 0;
  first.eventBlock = nullptr;
  first.threadIndex = 0;
  pool.start(first);
  if (progress) {
    progress->message(ProgressCallback::levelProgress, "Waiting for thread completion.\n");
    progress->beginWait();
  }
  pool.waitAll(100, [&] {
    if (!progress) return;
    progress->idle();
    // The progress total grows by the threads' extraFaces, as the value counts faces stored in
    // leaves, which may exceed the number of triangles. Relaxed reads suffice for a display
    // figure.
    int64_t extra = 0;
    for (int i = 0; i < numThreadData; i++) extra += threadData[i].extraFaces.load(std::memory_order_relaxed);
    progress->setProgressTotal(total + extra);
    {
      CriticalSectionGuard guard(leafLock);
      progress->setProgressValue(leafFaces.count());
    }
    if (progress->pollAbort()) progress->setAbort(1);
  });
  if (progress) progress->endWait();
  threaded = false;
  if (progress) progress->message(ProgressCallback::levelProgress, "Releasing thread resources.\n");
  for (int i = 0; i < numThreadData; i++) {
    threadData[i].ownStore.release();
    for (auto* n = threadData[i].levelFirst; n; n = n->next) n->list.release();
    threadData[i].clearLevelList();
  }
}

// The build threads' shares of the statistics, summed into the tree's.
SDTB_TEMPLATE
void SDTB::sumThreadStatistics() {
  {
    CriticalSectionGuard guard(statsLock);
    for (int i = 0; i < numThreadData; i++) {
      ThreadData& td = threadData[i];
      maxDepth = std::max(maxDepth, td.deepest);
      numLeaves += td.leaves;
      levelSum += td.levelTotal;
      numLeafBlocks += td.blocks;
      // Zeroed after being added, so a second call cannot count them twice. Depth is a maximum and
      // the rest are sums: depths 12 and 15 give 15, leaf counts 100 and 50 give 150.
      td.deepest = td.leaves = td.levelTotal = 0;
      td.blocks = 0;
    }
  }
}

// The statistics of the finished build, at level 20000 inside a block.
SDTB_TEMPLATE
void SDTB::reportStatistics(ProgressCallback* progress, int total) {
  const int leaves = numLeaves;
  progress->message(ProgressCallback::levelStatistics, "SDTree statistics:");
  progress->beginBlock();
  progress->message(ProgressCallback::levelStatistics, "Total number of faces stored: %i", total);
  progress->message(ProgressCallback::levelStatistics, "Max tree depth: %i", maxDepth);
  // With no leaf holding faces (only degenerate triangles) the averages are 0.
  progress->message(ProgressCallback::levelStatistics, "Average tree depth: %g",
                    leaves ? double(float(levelSum) / float(leaves)) : 0.0);
  progress->message(ProgressCallback::levelStatistics, "Number of tree nodes: %i", getNodeCount());
  progress->message(ProgressCallback::levelStatistics, "Number of tree faces: %i", int(numTreeFaces));
  progress->message(ProgressCallback::levelStatistics, "Number of tree leafs: %i", leaves);
  progress->message(ProgressCallback::levelStatistics, "Average faces/leaf: %g",
                    leaves ? double(float(numTreeFaces) / float(leaves)) : 0.0);
  progress->message(ProgressCallback::levelStatistics, "Memory usage: %.2f MB",
                    double(getMemUsage()) * (1.0 / 1048576.0));
  progress->endBlock();
}

// Returns no status: success leaves a packed tree, while no triangles, an abort or lack of memory
// leaves a null root. A thread count of zero or less means one thread per processor.
SDTB_TEMPLATE
void SDTB::build(ProgressCallback* progress, ThreadManager* manager, int threadCount, int freeWorkers) {
  clearTree();
  aborted.store(false);
  threaded = false;
  if (threadCount <= 0) threadCount = numProcessors;
  if (threadCount != numThreadData) {
    delete[] threadData;
    threadData = nullptr;
    // Zeroed before the allocation, so that if new throws, the count still matches the null array.
    numThreadData = 0;
    threadData = new ThreadData[size_t(threadCount)];
    numThreadData = threadCount;
  }
  for (int i = 0; i < numThreadData; i++) {
    ThreadData& td = threadData[i];
    td.deepest = td.leaves = td.levelTotal = 0;
    td.blocks = 0;
  }
  const int total = this->triangles.count();
  if (total <= 0) return;
  for (int i = 0; i < numThreadData; i++) threadData[i].resetLevelList();
  if (progress) {
    progress->setProgressValue(0);
    progress->setProgressTotal(total);
  }
  if (multithreaded) {
    if (!workers) {
      if (progress) progress->message(ProgressCallback::levelProgress, "Creating and initializing %i thread(s).\n", threadCount);
      workers = new Worker[size_t(threadCount)];
      numWorkers = threadCount;
      for (int i = 0; i < threadCount; i++) workers[i].init(this, i, progress);
    }
    // The byte figure is printed as an int, so it is held at INT_MAX from 268435456 faces on; the
    // MB figure is not limited.
    if (progress)
      progress->message(ProgressCallback::levelProgress, "Allocating memory for build data of %i faces (%i bytes, %.1f MB).\n",
                        total, int(8 * int64_t(total) > INT_MAX ? INT_MAX : 8 * int64_t(total)),
                        double(float(8.0 * double(total) * (1.0 / 1048576.0))));
    // Worker 0 is claimed here because runJobs starts the root job on it directly.
    pool.tryClaim(workers[0]);
  }
  if (progress) progress->message(ProgressCallback::levelProgress, "Initializing face build data.\n");
  if (!reserveBuildStorage(0, total)) {
    if (progress)
      progress->message(ProgressCallback::levelProgress, "Cannot allocate enough memory for first build thread!\n");
    clearTree();
    return;
  }

  FaceList& own = threadData[0].ownStore;
  const int accepted = gatherFaces(own, progress);
  if (progress) progress->gatheringFinished();

  // Without a thread manager the build runs on the calling thread, even when multithreaded is set.
  if (multithreaded && manager) {
    runJobs(own, accepted, total, manager, progress);
  } else {
    root = nodes.newElement();
    buildNode(root, sceneBox, sceneBox, ListRef{0, &own}, accepted, 0, 0, progress, nullptr, 0, 0);
    threadData[0].ownStore.release();
    for (auto* n = threadData[0].levelFirst; n; n = n->next) n->list.release();
    threadData[0].clearLevelList();
  }

  sumThreadStatistics();
  const bool wasAborted = aborted.load();
  // The order matters: an aborted build is not flattened, and packing runs only after flattening
  // succeeded. The abort flag is read again below to catch one raised during these steps.
  const bool flattened = !wasAborted && flattenLeafFaces() && packTree();
  if (flattened && !aborted.load()) {
    if (progress) progress->buildFinished();
    // Released before the report, so that its memory figure leaves out the build's working
    // storage.
    releaseThreadData();
    if (progress) reportStatistics(progress, total);
    if (freeWorkers) {
      delete[] workers;
      workers = nullptr;
      numWorkers = 0;
    }
  } else {
    if (progress) progress->buildFinished();
    // An abort ends here too, but the message is kept for a failure to flatten or pack.
    if (!flattened && !wasAborted && progress)
      progress->message(ProgressCallback::levelProgress, "Not enough memory to save faces for rendering!\n");
    clearTree();
  }
}


// The member templates are defined in a source file, so other sources can link only to the
// combinations instantiated here; a new triangle or storage type needs its own lines.
template struct FaceBoxList<SimpleStaticTriangle>;
template class SDTreeBunch<SimpleStaticTriangle, DefaultStorage, 20000, 20000>;

}  // namespace TeskRaycast
