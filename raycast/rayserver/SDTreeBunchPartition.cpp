// Partitioning a node's faces at its plane: faces on one side move whole, faces
// across it are cut down to their part on each side.
#include "raycast/rayserver/SDTreeBunchBuild.h"

namespace TeskRaycast {

using namespace sdtreebuild;

// Splits a node's face records at a plane into a left list, written from the start of the thread's
// own store, and a right list, appended to the target thread's current level. Records clear of the
// plane are copied whole; a face across it goes through clipFaceToPlane(), and each part's box is
// trimmed to the record's old box. partitionFaces() decides sides from the boxes, 16 at a time
// where it can. partitionFacesWithEvents() decides them from the sorted events and also hands each
// child its own sorted events.
SDTB_TEMPLATE
void SDTB::clipFaceToPlane(const Triangle* tri, int a, float p, StaticBox& left, StaticBox& right) {
  left.init();
  right.init();
  const Vector A = tri->vertex(0), B = tri->vertex(1), C = tri->vertex(2);
  const float dA = A[a] - p, dB = B[a] - p, dC = C[a] - p;
  const Vector* v[3] = {&A, &B, &C};
  const float d[3] = {dA, dB, dC};
  for (int i = 0; i < 3; i++) {
    // A vertex on the plane goes to both sides. A side that gets no point keeps its initial empty
    // box, which the callers detect by pmin above pmax.
    if (d[i] <= 0) left.addPoint(*v[i]);
    if (d[i] >= 0) right.addPoint(*v[i]);
  }
  auto cross = [&](Vector q) {
    // Set exactly, so that rounding in the interpolation cannot move the cut point off the plane.
    q[a] = p;
    left.addPoint(q);
    right.addPoint(q);
  };
  auto clamp01 = [](float t) { return t < 0 ? 0.0f : (t > 1 ? 1.0f : t); };
  // With A at 1, B at 4 and the plane at 2, dA is -1 and the factor is 1/3, a third of the way
  // from A to B. The strict test leaves out edges that only touch the plane, whose vertex both
  // sides already have.
  if (dA * dB < 0) cross(A + (B - A) * clamp01(-dA / (B[a] - A[a])));
  if (dB * dC < 0) cross(B + (C - B) * clamp01(-dB / (C[a] - B[a])));
  if (dA * dC < 0) cross(C - (C - A) * clamp01(dC / (C[a] - A[a])));
}

SDTB_TEMPLATE
void SDTB::partitionFaces(const ListRef& faces, int t, int target, int a, int count, float p, StaticBox& leftBox,
                          StaticBox& rightBox, int& leftCount, int& rightCount) {
  leftBox.init();
  rightBox.init();
  FaceList& own = threadData[t].ownStore;
  // Appending leaves the entries below right.count alone; they are right faces of enclosing nodes
  // still to be built.
  FaceList& right = threadData[target].levelCurrent->list;
  const FaceList& src = *faces.list;
  const float* srcMin = src.bounds[a];
  const float* srcMax = src.bounds[3 + a];
  int w = 0, r = right.count;
  auto addBlockBox = [](StaticBox& b, const FaceList& l, int at) {
    for (int k = 0; k < 3; k++) {
      float lo = b.pmin[k], hi = b.pmax[k];
      for (int j = 0; j < 16; j++) {
        lo = std::min(lo, l.bounds[k][at + j]);
        hi = std::max(hi, l.bounds[3 + k][at + j]);
      }
      b.pmin[k] = lo;
      b.pmax[k] = hi;
    }
  };
  auto moveBlock = [](FaceList& to, int at, const FaceList& from, int i) {
    // memmove: in place, a left block may overlap the one it came from.
    for (int k = 0; k < 6; k++) std::memmove(to.bounds[k] + at, from.bounds[k] + i, 16 * sizeof(float));
    std::memmove(to.faces + at, from.faces + i, 16 * sizeof(Triangle*));
  };
  // In place when the node's list is the own store: every face read gives at
  // most one left entry, so the write position never passes the read one,
  // and a block of 16 is classified before any of it is written.
  const int end = faces.first + count;
  for (int base = faces.first; base < end; base += 16) {
    const int n = std::min(16, end - base);
    // A last block of fewer than 16 goes face by face, since the block moves handle exactly 16
    // entries.
    if (n == 16) {
      unsigned leftMask = 0, rightMask = 0;
      for (int j = 0; j < 16; j++) {
        leftMask |= unsigned(srcMax[base + j] <= p) << j;
        rightMask |= unsigned(p <= srcMin[base + j]) << j;
      }
      if (leftMask == 0xffffu) {
        moveBlock(own, w, src, base);
        addBlockBox(leftBox, own, w);
        w += 16;
        continue;
      }
      // A flat face lying in the plane sets both bits and belongs left, as in the loop below. With
      // p = 5, [5, 5] goes left and [5, 7] right, so a block holding both is not moved whole.
      if ((rightMask & ~leftMask) == 0xffffu) {
        moveBlock(right, r, src, base);
        addBlockBox(rightBox, right, r);
        r += 16;
        continue;
      }
    }
    for (int i = base; i < base + n; i++) {
      const float lo = srcMin[i], hi = srcMax[i];
      if (hi <= p) {
        own.copyEntry(w, src, i);
        growBox(leftBox, own.bounds[0][w], own.bounds[1][w], own.bounds[2][w], own.bounds[3][w], own.bounds[4][w],
                own.bounds[5][w]);
        w++;
      } else if (p <= lo) {
        right.copyEntry(r, src, i);
        growBox(rightBox, right.bounds[0][r], right.bounds[1][r], right.bounds[2][r], right.bounds[3][r],
                right.bounds[4][r], right.bounds[5][r]);
        r++;
      } else {
        // The box and the face pointer are read out before any write, because in place the left
        // entry can land on this very record.
        const StaticBox b = src.box(i);
        Triangle* tri = src.faces[i];
        StaticBox lb, rb;
        clipFaceToPlane(tri, a, p, lb, rb);
        // The record may already be a part from an earlier cut, while the clipping works on the
        // whole triangle. Without this the part would grow back beyond its cell.
        keepWithin(lb, b);
        keepWithin(rb, b);
        // Trimming can leave a side empty, so a cut face may give two entries, one or none.
        if (rb.pmin[a] <= rb.pmax[a]) {
          right.setBox(r, rb);
          right.faces[r++] = tri;
          rightBox.addBox(rb);
        }
        if (lb.pmin[a] <= lb.pmax[a]) {
          own.setBox(w, lb);
          own.faces[w++] = tri;
          leftBox.addBox(lb);
        }
      }
    }
  }
  leftCount = w;
  // Must come before right.count is updated, as it still needs the old count.
  rightCount = r - right.count;
  right.count = r;
}

SDTB_TEMPLATE
void SDTB::partitionFacesWithEvents(const StaticBox& cell, const ListRef& faces, int t, int target,
                                    const EventBlock& events, EventBlock*& leftEvents, EventBlock*& rightEvents, int a,
                                    int count, float p, StaticBox& leftBox, StaticBox& rightBox, int planarRight,
                                    int& leftCount, int& rightCount) {
  enum : uint8_t { bothSides, leftSide, rightSide };
  // Sized for 64 faces; the caller takes this path only below that.
  uint8_t side[64];
  uint8_t newIndex[64];
  bool markLeft[64] = {}, markRight[64] = {};
  leftCount = rightCount = 0;
  const int n = std::min(count, 64);
  // Faces start as cut and are moved to one side only by an event that proves it. With p = 5, the
  // end of [2, 5] makes it left, the start of [5, 8] makes it right, and [3, 7] stays on both.
  for (int i = 0; i < n; i++) side[i] = bothSides;
  ThreadData& td = threadData[t];
  // Both blocks pass to the caller, which gives them back after building the children.
  leftEvents = td.takeEventBlock();
  rightEvents = td.takeEventBlock();
  for (uint64_t k = 0; k < events.count; k++) {
    const SplitEvent& e = events.events[k];
    if ((e.kind & 3) != a || e.face >= n) continue;
    const int kindClass = e.kind & 12;
    if (kindClass == 0) {
      if (e.position <= p) side[e.face] = leftSide;
    } else if (kindClass == 8) {
      if (e.position >= p) side[e.face] = rightSide;
    } else {
      if (e.position < p)
        side[e.face] = leftSide;
      else if (e.position > p)
        side[e.face] = rightSide;
      else if (e.position == p)
        side[e.face] = planarRight ? rightSide : leftSide;
    }
  }
  leftBox.init();
  rightBox.init();
  FaceList& own = td.ownStore;
  FaceList& right = threadData[target].levelCurrent->list;
  const FaceList& src = *faces.list;
  const int rightFirst = right.count;
  int w = 0, r = rightFirst;
  bool cut = false;
  // In place as partitionFaces: the left write position never passes the read one.
  for (int i = 0; i < n; i++) {
    const int from = faces.first + i;
    if (side[i] == leftSide) {
      // Indices count from the child's first entry, as the events' face numbers do; hence
      // rightFirst is taken off on the right side.
      newIndex[i] = uint8_t(w);
      own.copyEntry(w, src, from);
      leftBox.addBox(own.box(w));
      w++;
    } else if (side[i] == rightSide) {
      newIndex[i] = uint8_t(r - rightFirst);
      right.copyEntry(r, src, from);
      rightBox.addBox(right.box(r));
      r++;
    } else {
      cut = true;
      const StaticBox b = src.box(from);
      Triangle* tri = src.faces[from];
      StaticBox lb, rb;
      clipFaceToPlane(tri, a, p, lb, rb);
      keepWithin(lb, b);
      keepWithin(rb, b);
      if (rb.pmin[a] <= rb.pmax[a]) {
        // Marked before r advances, so that the mark and the entry share an index.
        markRight[r - rightFirst] = true;
        right.setBox(r, rb);
        right.faces[r++] = tri;
        rightBox.addBox(rb);
      }
      if (lb.pmin[a] <= lb.pmax[a]) {
        markLeft[w] = true;
        own.setBox(w, lb);
        own.faces[w++] = tri;
        leftBox.addBox(lb);
      }
    }
  }
  leftCount = w;
  rightCount = r - rightFirst;
  right.count = r;

  // Faces that stay whole keep their events, in order, renumbered.
  SplitEvent* le = leftEvents->events;
  SplitEvent* re = rightEvents->events;
  // One pass in order keeps each child's events sorted without a new sort. Events of cut faces are
  // dropped on all axes, since their boxes have changed.
  for (uint64_t k = 0; k < events.count; k++) {
    SplitEvent e = events.events[k];
    if (e.face >= n) continue;
    if (side[e.face] == leftSide) {
      e.face = newIndex[e.face];
      *le++ = e;
    } else if (side[e.face] == rightSide) {
      e.face = newIndex[e.face];
      *re++ = e;
    }
  }
  leftEvents->count = uint64_t(le - leftEvents->events);
  rightEvents->count = uint64_t(re - rightEvents->events);
  if (!cut) return;

  // The parts of cut faces get new events from their clipped boxes, sorted
  // and merged in; at equal keys the copied events come first.
  EventBlock* fresh[2] = {td.takeEventBlock(), td.takeEventBlock()};
  // One record at a time, with i as the index base, so the new events carry the same child
  // numbering as the copied ones.
  for (int i = 0; i < leftCount; i++)
    if (markLeft[i]) makeEvents(cell, own, i, 1, i, *fresh[0]);
  for (int i = 0; i < rightCount; i++)
    if (markRight[i]) makeEvents(cell, right, rightFirst + i, 1, i, *fresh[1]);
  EventBlock** child[2] = {&leftEvents, &rightEvents};
  for (int k = 0; k < 2; k++) {
    EventBlock* N = fresh[k];
    if (N->count) {
      sortEvents(N->events, int(N->count));
      EventBlock* O = *child[k];
      EventBlock* merged = td.takeEventBlock();
      uint64_t io = 0, in = 0, m = 0;
      while (io < O->count && in < N->count) {
        // The comparison uses position and then kind class, the same order as eventKey(). A new
        // end at 5 goes before a copied start at 5, while two planar events at 5 keep the copied
        // one first.
        const SplitEvent& x = N->events[in];
        const SplitEvent& y = O->events[io];
        if (x.position < y.position || (x.position == y.position && (x.kind & 12) < (y.kind & 12)))
          merged->events[m++] = N->events[in++];
        else
          merged->events[m++] = O->events[io++];
      }
      while (io < O->count) merged->events[m++] = O->events[io++];
      while (in < N->count) merged->events[m++] = N->events[in++];
      merged->count = m;
      // The old block is returned only after the merge has read it; the child pointer then takes
      // the merged one.
      td.giveEventBlock(O);
      *child[k] = merged;
    }
    // Given back whether or not it held events, so both spare blocks return to the thread.
    td.giveEventBlock(N);
  }
}


// A changed parameter list above has to be repeated here, or the instantiation no longer names a
// member.
template void DefaultSDTreeBunch::clipFaceToPlane(const SimpleStaticTriangle*, int, float, StaticBox&, StaticBox&);
template void DefaultSDTreeBunch::partitionFaces(const ListRef&, int, int, int, int, float, StaticBox&, StaticBox&, int&,
                                                 int&);
template void DefaultSDTreeBunch::partitionFacesWithEvents(const StaticBox&, const ListRef&, int, int,
                                                           const EventBlock&, EventBlock*&, EventBlock*&, int, int,
                                                           float, StaticBox&, StaticBox&, int, int&, int&);

}  // namespace TeskRaycast
