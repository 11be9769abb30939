// The surface-area rule of the static triangle tree: split events, the event
// sweep, the binned search and the partition of small nodes, on scenes whose
// answers are worked out by hand.
#include "RayTestSupport.h"

#include <array>

namespace TeskRaycast {
namespace {

typedef DefaultRayServer::StaticTree Tree;
typedef FaceListRef<SimpleStaticTriangle> Ref;

// Sorted events of the boxes in the cell.
EventBlock eventsOf(const StaticBox& cell, const BoxList& faces) {
  EventBlock block;
  Tree::makeEvents(cell, faces.list, 0, faces.list.count, 0, block);
  Tree::sortEvents(block.events, int(block.count));
  return block;
}

const StaticBox cube10 = box(Vector(0, 0, 0), Vector(10, 10, 10));

// Half areas of the parts of the 10 x 10 x 10 cell left and right of x = t,
// over the cell's own half area.
float PL(float t) { return (t * 20.0f + 100.0f) / 300.0f; }
float PR(float t) { return (20.0f * (10.0f - t) + 100.0f) / 300.0f; }

// Slabs across the whole cell in y and z, so that only x gives candidates.
StaticBox slab(float x0, float x1) { return box(Vector(x0, 0, 0), Vector(x1, 10, 10)); }

TEST(SDTreeBunchSah, EventSweepCosts) {
  struct SweepCase {
    const char* name;
    std::vector<StaticBox> faces;
    float position;
    float cost;
  } cases[] = {
      // The end of the first face leaves one face on each side; the start of
      // the second one costs the same and comes later, so the first wins.
      {"one face each side: 1 + 0.29 (PL + PR)", {slab(0, 1), slab(9, 10)}, 1.0f, 1.0f + 0.29f * (PL(1) + PR(1))},
      // Cutting off the empty space below both faces is cheapest.
      {"left side empty: (1 + 0.29 x 2 PR) x 0.89", {slab(5, 6), slab(8, 9)}, 5.0f,
       (1.0f + 0.29f * 2 * PR(5)) * 0.89f},
  };
  Tree tree;
  for (const SweepCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoxList faces(c.faces);
    const EventBlock events = eventsOf(cube10, faces);
    const SweepResult r = tree.sweepEvents(cube10, events, int(c.faces.size()));
    EXPECT_EQ(r.axis, 0);
    EXPECT_EQ(r.position, c.position);
    EXPECT_FLOAT_EQ(r.cost, c.cost);
  }
}

TEST(SDTreeBunchSah, PlanarFacesGoToTheCheaperSideAndTiesGoRight) {
  struct PlanarCase {
    const char* name;
    float x;
    int planarRight;
  } cases[] = {
      {"plane in the middle: equal costs, right", 5.0f, 1},
      {"plane nearer the low end: the left part is smaller", 3.0f, 0},
      {"plane nearer the high end: the right part is smaller", 7.0f, 1},
  };
  Tree tree;
  for (const PlanarCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoxList faces({slab(c.x, c.x), slab(c.x, c.x)});
    const EventBlock events = eventsOf(cube10, faces);
    ASSERT_EQ(events.count, 2u * (1 + 4));  // planar on x, start and end on y and z
    const SweepResult r = tree.sweepEvents(cube10, events, 2);
    EXPECT_EQ(r.axis, 0);
    EXPECT_EQ(r.position, c.x);
    EXPECT_EQ(r.planarRight, c.planarRight);
  }
}

TEST(SDTreeBunchSah, NoEventsNoSplit) {
  Tree tree;
  EventBlock none;
  const SweepResult r = tree.sweepEvents(cube10, none, 0);
  EXPECT_EQ(r.axis, -1);
  EXPECT_EQ(r.cost, INFINITY);
}

TEST(SDTreeBunchSah, EventsAreMadeAndOrdered) {
  // A face flat in x gets a planar event there; in a cell of no cross-section
  // perpendicular to z it gets no event on z.
  struct MakeCase {
    const char* name;
    StaticBox cell, face;
    int events;
  } cases[] = {
      {"a box: start and end on each axis", cube10, box(Vector(1, 2, 3), Vector(2, 3, 4)), 6},
      {"flat in x: one planar event on x", cube10, box(Vector(1, 2, 3), Vector(1, 3, 4)), 5},
      {"flat in z, cell without a z cross-section", box(Vector(0, 0, 0), Vector(10, 0, 10)),
       box(Vector(1, 0, 3), Vector(2, 0, 3)), 3},
  };
  for (const MakeCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoxList faces({c.face});
    EventBlock block;
    Tree::makeEvents(c.cell, faces.list, 0, 1, 0, block);
    EXPECT_EQ(int(block.count), c.events);
  }
  // Order: position, then end < planar < start whatever the axis.
  EventBlock block;
  block.events[0] = SplitEvent{2.0f, 8, 0};
  block.events[1] = SplitEvent{2.0f, 4 + 1, 1};
  block.events[2] = SplitEvent{-0.0f, 8 + 2, 2};
  block.events[3] = SplitEvent{2.0f, 2, 3};
  block.events[4] = SplitEvent{0.0f, 1, 4};
  block.count = 5;
  Tree::sortEvents(block.events, 5);
  const int faceOrder[5] = {4, 2, 3, 1, 0};
  for (int i = 0; i < 5; i++) EXPECT_EQ(block.events[i].face, faceOrder[i]) << i;
}

TEST(SDTreeBunchSah, BinnedSearchOfFacesInOnePlane) {
  // 100 faces lying in x = 2 of the 10-cube: a plane just above them leaves
  // the larger empty part on the right and costs less than one just below.
  std::vector<StaticBox> boxes(100, box(Vector(2, 0, 0), Vector(2, 10, 10)));
  BoxList faces(boxes);
  Tree tree;
  const BinnedResult r = tree.findSplitBinned(cube10, box(Vector(2, 0, 0), Vector(2, 10, 10)), 0, Ref{0, &faces.list}, 100);
  EXPECT_GT(r.position, 2.0f);
  EXPECT_LT(r.position, 2.0001f);
  EXPECT_FLOAT_EQ(r.cost, (100 * (2.0f * 20 + 100) / 300.0f * 0.29f + 1.0f) * 0.89f);
  // In the mirror image the plane goes just below them.
  std::vector<StaticBox> high(100, box(Vector(8, 0, 0), Vector(8, 10, 10)));
  BoxList facesHigh(high);
  const BinnedResult h =
      tree.findSplitBinned(cube10, box(Vector(8, 0, 0), Vector(8, 10, 10)), 0, Ref{0, &facesHigh.list}, 100);
  EXPECT_LT(h.position, 8.0f);
  EXPECT_GT(h.position, 7.9999f);
}

TEST(SDTreeBunchSah, BinnedSearchFindsTheGapBetweenTwoClusters) {
  // Two clusters of 50 thin slabs, x in [1, 2] and [7, 8]: the best plane
  // lies in the gap between them and beats a leaf by far.
  std::vector<StaticBox> boxes;
  for (int i = 0; i < 100; i++) {
    const float x = (i % 2 ? 1.0f : 7.0f) + 0.01f * float(i / 2);
    boxes.push_back(slab(x, x + 0.5f));
  }
  BoxList faces(boxes);
  Tree tree;
  const BinnedResult r = tree.findSplitBinned(cube10, box(Vector(1, 0, 0), Vector(7.99f, 10, 10)), 0,
                                              Ref{0, &faces.list}, 100);
  EXPECT_GE(r.position, 1.99f);
  EXPECT_LE(r.position, 7.0f);
  EXPECT_LT(r.cost, 100 * 0.29f);
}

// The small-node partition on one face at a time, at x = 1, with its events.
TEST(SDTreeBunchSah, PartitionWithEventsSendsEachFaceWhereItsEventsSay) {
  struct Case {
    const char* name;
    std::array<Vector, 3> face;
    int planarRight;
    int left, right;  // entries in each child
  } cases[] = {
      {"in the plane, planar side right", {Vector(1, 0, 0), Vector(1, 1, 0), Vector(1, 0, 1)}, 1, 0, 1},
      {"in the plane, planar side left", {Vector(1, 0, 0), Vector(1, 1, 0), Vector(1, 0, 1)}, 0, 1, 0},
      {"flat within 1e-6 across the plane: whole, to the side of its minimum",
       {Vector(0.9999997f, 0, 0), Vector(1.0000003f, 1, 0), Vector(0.9999997f, 0, 1)}, 1, 1, 0},
      {"maximum on the plane: left", {Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)}, 1, 1, 0},
      {"straddling: cut, both", {Vector(0, 0, 0), Vector(2, 0, 0), Vector(0, 2, 0)}, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SimpleStaticTriangle> tris(1);
    StaticBox b;
    for (int k = 0; k < 3; k++) {
      for (int j = 0; j < 3; j++) tris[0].p[3 * k + j] = c.face[k][j];
      b.addPoint(c.face[k]);
    }
    BoxList faces({b});
    faces.list.faces[0] = &tris[0];
    const StaticBox cell = box(Vector(-1, -1, -1), Vector(3, 3, 3));
    const EventBlock events = eventsOf(cell, faces);

    DefaultRayServer server;  // for a tree with its per-thread records
    const float v[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    server.addStaticTriangle(nullptr, 1, v);
    server.build(1, nullptr, nullptr, nullptr);
    Tree& tree = server.getStaticTree();
    ASSERT_TRUE(tree.reserveBuildStorage(0, 1));
    EventBlock *le = nullptr, *re = nullptr;
    StaticBox lb, rb;
    int lc = -1, rc = -1;
    tree.partitionFacesWithEvents(cell, Ref{0, &faces.list}, 0, 0, events, le, re, 0, 1, 1.0f, lb, rb, c.planarRight,
                                  lc, rc);
    EXPECT_EQ(lc, c.left);
    EXPECT_EQ(rc, c.right);
    ASSERT_TRUE(le && re);
    auto& td = *tree.getThreadData(0);
    EXPECT_EQ(td.eventsTaken, 2);  // the children's lists; temporary blocks were given back
    // Each child's events are those of its entries, in event order.
    for (EventBlock* child : {le, re}) {
      const int entries = child == le ? lc : rc;
      EXPECT_EQ(child->count == 0, entries == 0);
      for (uint64_t k = 1; k < child->count; k++) {
        const SplitEvent &p = child->events[k - 1], &q = child->events[k];
        EXPECT_TRUE(p.position < q.position || (p.position == q.position && (p.kind & 12) <= (q.kind & 12)));
      }
      for (uint64_t k = 0; k < child->count; k++) EXPECT_LT(int(child->events[k].face), entries);
    }
    if (lc == 1 && rc == 0) {
      EXPECT_EQ(le->count, events.count);  // copied whole
    }
    if (c.left && c.right) {
      // The left part's events are made from its clipped box: it ends at x = 1.
      bool endAtPlane = false;
      for (uint64_t k = 0; k < le->count; k++) endAtPlane |= le->events[k].kind == 0 && le->events[k].position == 1.0f;
      EXPECT_TRUE(endAtPlane);
    }
    td.giveEventBlock(le);
    td.giveEventBlock(re);
  }
}

}  // namespace
}  // namespace TeskRaycast
