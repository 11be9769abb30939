// One node of the build: the leaf test, the split, the partition, then the
// children (the right one handed to an idle worker when it is large).
#include "raycast/rayserver/SDTreeBunchBuild.h"

#include "platform/core/ProgressCallback.h"

#include <cfloat>

namespace TeskRaycast {

using namespace sdtreebuild;

// Builds the subtree below one node by recursion. buildNode() ends the node through endsAsLeaf()
// or a failed chooseSplit(), in both cases with makeLeaf(); otherwise it allocates a pair of
// children, partitions the faces and builds each side. Left faces go to the running thread's own
// store, right faces onto a level list of the thread that will build them, which claimHandOff()
// may make another worker. Threads share the node array, the leaf face array under leafLock, and
// the aborted flag, which turns nodes not yet begun into empty leaves.
SDTB_TEMPLATE
void SDTB::makeLeaf(SDTreeNode* node, const ListRef& faces, int count, int level, int t) {
  int64_t index;
  Triangle** slots;
  {
    // The index and the slots have to come from one locked step, or another thread's leaf could
    // get in between and the index would name its faces. The copy below can run outside the lock
    // because the slots belong to this leaf alone.
    CriticalSectionGuard guard(leafLock);
    index = leafFaces.countUnlocked();
    slots = leafFaces.newElements(count);
  }
  std::memcpy(slots, faces.list->faces + faces.first, sizeof(Triangle*) * size_t(count));
  node->count = uint32_t(count);
  // The index counts over all leaf face blocks, so it still holds once flattenLeafFaces() has
  // joined the blocks in order.
  node->first = uint32_t(index);
  node->word = 3;  // the face blocks come with packTree()
  ThreadData& td = threadData[t];
  td.leaves++;
  td.levelTotal += level;
  // Rounded up, so width + 1 faces take two blocks. packTree() advances by the same rounding;
  // change both together.
  td.blocks += (count + LeafFaceBlock::width - 1) / LeafFaceBlock::width;
}

// The leaf test of the node's rule, before any split is searched.
SDTB_TEMPLATE
bool SDTB::endsAsLeaf(const StaticBox& cell, const StaticBox& facesBox, int count, int level, int depth) const {
  const double dx = double(cell.pmax.x) - cell.pmin.x, dy = double(cell.pmax.y) - cell.pmin.y,
               dz = double(cell.pmax.z) - cell.pmin.z;
  // The floor keeps the size test working when minLeafSize is 0. The cell's diagonal is compared
  // squared, which saves the root.
  const float s = std::max(minLeafSize, 1e-6f);
  const bool tooSmall = dx * dx + dy * dy + dz * dz < double(s) * s;
  if (optLevel == 0) {
    // The face limit grows linearly in the upper half of the levels and faster below. With
    // maxLevels 20 and a coefficient of 1, level 8 allows 9 faces, while level 12 allows 12 * 1 *
    // (12 - 10 + 1) + 1 = 37. Both forms agree at level 10.
    const int limit = maxLevels > 2 * level
                          ? truncateToInt(float(level) * faceLevelCoef + 1.0f)
                          : truncateToInt(float(level) * faceLevelCoef * float(level - maxLevels / 2 + 1) + 1.0f);
    // Depth has its own limit because the classic rule's empty-space cuts add a depth without
    // adding a level, so the level test alone would not bound the recursion.
    return facesBox.isEmpty() || count <= limit || level > maxLevels || tooSmall || depth >= maxTreeDepth;
  }
  const double h = std::fabs((dy + dz) * dx + dy * dz);
  return h < std::max(h * double(1e-6f), double(1e-6f)) || level > maxLevels || tooSmall || depth > 4 * maxLevels;
}

// The split of the node by the tree's rule (the classic rule's sampled
// midpoints and empty-space cuts; the surface-area rule's event sweep below
// 64 faces, its binned search above): false when no split is worth it. A
// small node of the surface-area rule without events gets them here.
SDTB_TEMPLATE
bool SDTB::chooseSplit(const StaticBox& cell, const StaticBox& facesBox, const ListRef& faces, int count, int level,
                       int t, EventBlock*& events, int axisHint, SplitChoice& choice, uint8_t& planarRight,
                       int& rightExpected) {
  const bool sah = optLevel != 0;
  ThreadData& td = threadData[t];
  const double dx = double(cell.pmax.x) - cell.pmin.x, dy = double(cell.pmax.y) - cell.pmin.y,
               dz = double(cell.pmax.z) - cell.pmin.z;
  const float levels = float(maxLevels > 0 ? maxLevels : 1);
  bool split;
  if (!sah) {
    // Axis 255 means no split; findSplitClassic() leaves it so when no axis gives a candidate.
    choice.axis = 255;
    findSplitClassic(cell, facesBox, level, faces, count, choice);
    split = choice.axis != 255;
    rightExpected = choice.rightEstimate;
    // A split whose children together would hold too many of the node's
    // faces is not worth it: up to 7/3 of them at level 0, 1 at maxLevels.
    if (split && float(choice.leftEstimate + choice.rightEstimate) >=
                     float(count) * ((-4.0f * float(level) / levels + 7.0f) / 3.0f))
      split = false;
  } else {
    choice.childLevel = level + 1;
    if (count < 64) {
      // A child of a small node usually arrives with events passed down by
      // partitionFacesWithEvents(); only the first node below 64 faces, or one reached without
      // them, pays for making and sorting a full set.
      if (!events) {
        events = td.takeEventBlock();
        makeEvents(cell, *faces.list, faces.first, count, 0, *events);
        sortEvents(events->events, int(events->count));
      }
      const SweepResult r = sweepEvents(cell, *events, count);
      split = r.axis >= 0 && r.axis <= 2;
      // The sweep's -1 for no split becomes 255 here, which is why the test above reads r.axis and
      // not the narrowed value.
      choice.axis = uint8_t(r.axis);
      choice.position = r.position;
      choice.cost = r.cost;
      planarRight = r.planarRight;
    } else {
      // In effect an absolute limit of 2.1e-6, since the relative term is far below the extent
      // itself.
      auto negligible = [](double e) { return std::fabs(e) < std::max(std::fabs(e) * 2.1e-6, 2.1e-6); };
      const double extent[3] = {dx, dy, dz};
      float best = FLT_MAX;
      choice.axis = 255;
      // Below 1536 faces all three axes are searched. Larger nodes search one, taken from
      // axisHint, which buildNode() advances by one per depth so that the axes take turns.
      if (count < 1536) {
        for (int a = 0; a < 3; a++) {
          if (negligible(extent[a])) continue;
          const BinnedResult r = findSplitBinned(cell, facesBox, a, faces, count);
          if (r.cost < best) {
            best = r.cost;
            choice.axis = uint8_t(a);
            choice.position = r.position;
          }
        }
      } else {
        int a = axisHint % 3;
        while (negligible(extent[a])) {
          a = (a + 1) % 3;
          // Back at the first axis, so all three are negligible; the test after the loop then
          // skips the search.
          if (a == axisHint % 3) break;
        }
        if (!negligible(extent[a])) {
          const BinnedResult r = findSplitBinned(cell, facesBox, a, faces, count);
          if (r.cost < FLT_MAX) {
            best = r.cost;
            choice.axis = uint8_t(a);
            choice.position = r.position;
          }
        }
        // Empty-space planes just outside the faces on the other axes,
        // counted exactly over all faces.
        const FaceList& list = *faces.list;
        // The binned search covered only axis a, so a large gap on another axis would go unseen
        // without these two planes per axis.
        for (int u = 0; u < 3; u++) {
          if (u == a || negligible(extent[u])) continue;
          const int u1 = (u + 1) % 3, u2 = (u + 2) % 3;
          const float cmin = cell.pmin[u], cmax = cell.pmax[u];
          const float e = cmax - cmin, e1 = cell.pmax[u1] - cell.pmin[u1], e2 = cell.pmax[u2] - cell.pmin[u2];
          const float A = e * (e1 + e2) + e1 * e2;
          // The small step outward keeps faces that lie exactly on the box's side from touching
          // the plane and counting on both sides.
          const float planes[2] = {facesBox.pmin[u] - tolerance(facesBox.pmin[u], 1e-6f, 1e-6f),
                                   facesBox.pmax[u] + tolerance(facesBox.pmax[u], 1e-6f, 1e-6f)};
          const float* lo = list.bounds[u] + faces.first;
          const float* hi = list.bounds[3 + u] + faces.first;
          for (int k = 0; k < 2; k++) {
            const float x = planes[k];
            int nL = 0, nR = 0;
            for (int i = 0; i < count; i++) {
              nL += lo[i] <= x;
              nR += x <= hi[i];
            }
            const float dl = x - cmin, dr = cmax - x;
            const float AL = e1 * dl + e1 * e2 + dl * e2, AR = e1 * dr + e1 * e2 + dr * e2;
            // Expected cost of the split: each side's face count weighted by its half area
            // relative to the cell's, plus one traversal step, scaled by emptySideFactor when a
            // side holds no face.
            float c = ((float(nL) * AL + float(nR) * AR) * intersectionCost / A + traversalCost) *
                      (nL == 0 || nR == 0 ? float(emptySideFactor) : 1.0f);
            const float vL = std::fabs(dl * e1 * e2), vR = std::fabs(dr * e1 * e2);
            // Cutting off an empty slab of almost no volume gains nothing and could repeat at each
            // depth, so it is ruled out.
            if ((vL < std::max(1e-6f * vL, 1e-6f) && nL == 0) || (vR < std::max(1e-6f * vR, 1e-6f) && nR == 0))
              c = INFINITY;
            if (c < best) {
              best = c;
              choice.axis = uint8_t(u);
              choice.position = x;
              // The plane below the faces leaves them all on the right, the one above leaves none
              // there; buildNode() uses this to decide on a hand-off.
              rightExpected = k == 0 ? count : 0;
            }
          }
        }
      }
      split = choice.axis != 255 && best < FLT_MAX;
      choice.cost = best;
      // No event block of this thread is in use at a node this large.
      td.resetEventBlocks();
    }
    // The leaf's cost falls from 1.1 to 0.5 times its faces' intersection
    // cost as the level approaches maxLevels.
    if (split && choice.cost > float(count) * intersectionCost * (1.1f - 0.6f * float(level) / levels)) split = false;
  }
  return split;
}

// An idle worker for a right subtree of about rightExpected faces (of a node
// of count) in a threaded build, its storage reserved and its job filled in
// but for the faces; null when none is idle or the subtree is small.
SDTB_TEMPLATE
typename SDTB::Worker* SDTB::claimHandOff(int rightExpected, int count, SDTreeNode* node, const StaticBox& cell,
                                          int level, int depth, int axisHint) {
  if (!(rightExpected > 128 && threaded && pool.pending() < numWorkers)) return nullptr;
  for (int i = 0; i < numWorkers; i++) {
    if (!pool.tryClaim(workers[i])) continue;
    // The claim comes first because the storage belongs to that worker's thread index. On failure
    // the claim is given back and the caller builds the right side itself.
    if (!reserveBuildStorage(i, count)) {
      pool.unclaim(workers[i]);
      return nullptr;
    }
    Worker* w = &workers[i];
    w->node = node;
    w->cell = cell;
    w->level = level;
    w->threadIndex = i;
    w->depth = depth;
    w->axisHint = uint8_t(axisHint);
    return w;
  }
  return nullptr;
}

SDTB_TEMPLATE
void SDTB::buildNode(SDTreeNode* node, const StaticBox& cell, const StaticBox& facesBox, const ListRef& faces,
                     int count, int level, int t, ProgressCallback* progress, EventBlock* events, int depth,
                     int axisHint) {
  if (depth > threadData[t].deepest) threadData[t].deepest = depth;
  const bool sah = optLevel != 0;
  const bool invalidCell =
      !sah && (cell.pmin.x > cell.pmax.x || cell.pmin.y > cell.pmax.y || cell.pmin.z > cell.pmax.z);
  // An aborted or empty node still becomes a valid leaf, so the tree has no half-made nodes when
  // the recursion unwinds.
  if (count < 1 || aborted.load(std::memory_order_relaxed) || (progress && progress->getAbort()) || invalidCell) {
    node->makeEmptyLeaf();
    return;
  }
  ThreadData& td = threadData[t];

  if (endsAsLeaf(cell, facesBox, count, level, depth)) {
    makeLeaf(node, faces, count, level, t);
    return;
  }

  SplitChoice choice;
  uint8_t planarRight = 0;
  // The full count is the upper bound for the right side and stays in force where chooseSplit()
  // has no better estimate.
  int rightExpected = count;
  const bool split = chooseSplit(cell, facesBox, faces, count, level, t, events, axisHint, choice, planarRight,
                                 rightExpected);
  if (!split) {
    makeLeaf(node, faces, count, level, t);
    return;
  }

  const int a = choice.axis;
  const float position = choice.position;
  SDTreeNode* children = nodes.newElements(2);
  node->split = position;
  // The axis, 0 to 2, sits in the pointer's two low bits, where 3 marks a leaf. This needs
  // children aligned to at least 4 bytes.
  node->word = uint64_t(uintptr_t(children)) | uint64_t(a);
  StaticBox leftCell = cell, rightCell = cell;
  leftCell.pmax[a] = position;
  rightCell.pmin[a] = position;
  const int childHint = (axisHint + 1) % 3;

  // Hand the right subtree to an idle worker when it is large enough.
  Worker* handOff = claimHandOff(rightExpected, count, children + 1, rightCell, choice.childLevel, depth + 1,
                                 childHint);
  const int target = handOff ? handOff->threadIndex : t;
  if (rightExpected > 128 && progress) progress->setProgressTotal(progress->getProgressTotal());
  // Room for count entries is enough, as the partition writes at most one right entry per face.
  if (!ensureLevelRoom(target, count) || (progress && progress->getAbort())) {
    // The flag is shared, so the other threads stop splitting too. The node's child pointer,
    // already written, is replaced by an empty leaf.
    aborted.store(true, std::memory_order_relaxed);
    if (handOff) pool.unclaim(*handOff);
    node->makeEmptyLeaf();
    if (sah) td.resetEventBlocks();
    return;
  }
  // Kept in a local because building the left subtree can change levelCurrent, and the right list
  // must still be found afterwards.
  auto* rightNode = threadData[target].levelCurrent;
  const int rightFirst = rightNode->list.count;
  StaticBox leftBox, rightBox;
  int leftCount, rightCount;
  EventBlock *leftEvents = nullptr, *rightEvents = nullptr;
  // The event path relies on chooseSplit() having filled events, which it does for each
  // surface-area node below 64 faces.
  if (!sah || count >= 64)
    partitionFaces(faces, t, target, a, count, position, leftBox, rightBox, leftCount, rightCount);
  else
    partitionFacesWithEvents(cell, faces, t, target, *events, leftEvents, rightEvents, a, count, position, leftBox,
                             rightBox, planarRight, leftCount, rightCount);
  // Counts the entries added by cutting: 10 faces of which 3 leave a part on both sides give 13 -
  // 10 = 3.
  td.extraFaces.fetch_add(leftCount + rightCount - count, std::memory_order_relaxed);

  const ListRef leftList{0, &td.ownStore}, rightList{rightFirst, &rightNode->list};
  if (handOff) {
    // Every field must be set before pool.start(), as the worker may read them at once. The block
    // is null in practice: a hand-off expects more than 128 faces, while events exist only below
    // 64.
    handOff->eventBlock = rightEvents;
    handOff->faceCount = rightCount;
    handOff->faces = rightList;
    handOff->facesBox = rightBox;
    rightEvents = nullptr;
    pool.start(*handOff);
    buildNode(children, leftCell, leftBox, leftList, leftCount, choice.childLevel, t, progress, leftEvents, depth + 1,
              childHint);
    td.giveEventBlock(leftEvents);
    return;
  }
  // The left child has to go first. Its faces are in the own store, and building the right child
  // writes that child's left faces over them.
  buildNode(children, leftCell, leftBox, leftList, leftCount, choice.childLevel, t, progress, leftEvents, depth + 1,
            childHint);
  td.giveEventBlock(leftEvents);
  buildNode(children + 1, rightCell, rightBox, rightList, rightCount, choice.childLevel, t, progress, rightEvents,
            depth + 1, childHint);
  // The right faces were stacked on top of this list, so dropping rightCount entries uncovers
  // those still waiting for enclosing nodes.
  rightNode->list.count = std::max(0, rightNode->list.count - rightCount);
  popLevel(t);
  td.giveEventBlock(rightEvents);
}


// These lines must match the definitions above in every parameter. A member without one has no
// code for the other source files to link to.
template void DefaultSDTreeBunch::makeLeaf(SDTreeNode*, const ListRef&, int, int, int);
template bool DefaultSDTreeBunch::endsAsLeaf(const StaticBox&, const StaticBox&, int, int, int) const;
template bool DefaultSDTreeBunch::chooseSplit(const StaticBox&, const StaticBox&, const ListRef&, int, int, int,
                                              EventBlock*&, int, SplitChoice&, uint8_t&, int&);
template DefaultSDTreeBunch::Worker* DefaultSDTreeBunch::claimHandOff(int, int, SDTreeNode*, const StaticBox&, int, int,
                                                                      int);
template void DefaultSDTreeBunch::buildNode(SDTreeNode*, const StaticBox&, const StaticBox&, const ListRef&, int, int,
                                            int, ProgressCallback*, EventBlock*, int, int);

}  // namespace TeskRaycast
