// The segments' ray test against references written here: a ray-facing quad
// tested in double precision in the plane across the ray, with the distance
// of the ray's closest approach to the segment's line; and the capped
// cylinder (a cone where the strand tapers) of the strand's radius. Then the
// packet test against the single-ray test, and the corner cases of the test.
#include "geometry/hairstrands/tests/HairTestStrands.h"
#include "platform/core/TeskRayPacket.h"

#include <gtest/gtest.h>

#include <array>
#include <tuple>
#include <cmath>
#include <cstring>

namespace HairTest {
namespace {

struct TableCase {
  const char* name;
  StrandShape shape;
  bool tiltedJoints;  // bent: the ribbon's ends follow the vertex tangents, not the segment
  bool parallelogram; // straight and even: u and v are the quad's own coordinates
};

std::vector<TableCase> table() {
  return {
      {"straight", straightStrand(Vector(0, 0, 0), Vector(1, 0.5f, 0.2f), 9, 0.03f, 0.03f), false, true},
      {"bent", bentStrand(Vector(0, 0, 0), 9, 0.15f, 10.0f, 0.012f), true, false},
      {"tapered", straightStrand(Vector(0.2f, 0, 0), Vector(0.4f, 1, -0.3f), 6, 0.05f, 0.005f), false, false},
      {"moving", moving(straightStrand(Vector(0, 0, 0), Vector(0, 0.2f, 1), 5, 0.02f, 0.04f), Vector(0.3f, 0.1f, 0),
                        0.2f, 0.5f, 0.0f, 1.0f),
       false, false},
  };
}

TEST(HairRibbon, HitsMatchTheQuadAndTheCylinderReferences) {
  constexpr int rays = 100000;
  for (const TableCase& c : table()) {
    SCOPED_TRACE(c.name);
    HairScene scene({c.shape});
    scene.build();
    std::mt19937 rng(17);
    int hits = 0, compared = 0, cylinderHits = 0, cylinderMisses = 0;
    int distanceErrors = 0, quadErrors = 0, cylinderErrors = 0, coordinateErrors = 0;
    for (int r = 0; r < rays; r++) {
      const RayRecord ray = rayNear(rng, c.shape);
      const RayHit got = scene.trace(ray);
      // Quad reference: the nearest segment the ray passes through.
      double nearest = -1, uRef = 0, vRef = 0;
      bool ambiguous = false, mustHit = false, mayHit = false, judged = true;
      for (int k = 0; k + 1 < c.shape.count(); k++) {
        const HairVertex v0 = c.shape.at(k, ray.time), v1 = c.shape.at(k + 1, ray.time);
        const SegmentView view = viewSegment(v0, v1, ray);
        const double radius = v0.a.length() + (v1.a.length() - v0.a.length()) * view.along;
        // Near an edge single precision decides; near-parallel rays see a
        // plane the float normal pins down poorly.
        if (view.margin < 1e-4 * radius || view.sine < 0.05) ambiguous = true;
        if (view.hit && view.distance > 0 && (nearest < 0 || view.distance < nearest)) {
          nearest = view.distance;
          uRef = view.across;
          vRef = view.along;
          // A grazing ray meets the plane through the segment far from the
          // ribbon, outside the segment's box, where no tree looks.
          StaticBox box;
          addHairCorners(box, v0.p, v0.a, v0.b);
          addHairCorners(box, v1.p, v1.a, v1.b);
          box.expand(1e-4f * float(radius));
          Vector at;
          for (int a = 0; a < 3; a++) at[a] = float(ray.origin[a] + nearest * ray.direction[a]);
          if (!box.contains(at)) ambiguous = true;
          // Where the ends of a bent strand's ribbons follow the vertex
          // tangents, two ribbons overlap at the joint and the nearer one's
          // plane point may leave its hull, so a tree may see only the other.
          if (c.tiltedJoints && (view.along < 0.02 || view.along > 0.98)) ambiguous = true;
        }
        if (c.tiltedJoints && view.sine < 0.7) judged = false;
        if (view.distance > 0 && view.along > 0.02 && view.along < 0.98 && view.gap < 0.99 * radius) mustHit = true;
        if (view.distance > 0 && view.along > -0.02 && view.along < 1.02 && view.gap <= 1.01 * radius) mayHit = true;
      }
      if (got.distance >= 0) hits++;
      if (judged && mustHit) {
        cylinderHits++;
        if (got.distance < 0) cylinderErrors++;
      }
      if (judged && !mayHit) {
        cylinderMisses++;
        if (got.distance >= 0) cylinderErrors++;
      }
      if (ambiguous) continue;
      compared++;
      if ((nearest >= 0) != (got.distance >= 0)) {
        quadErrors++;
        continue;
      }
      if (nearest < 0) continue;
      if (std::fabs(got.distance - nearest) > 1e-6 * nearest) distanceErrors++;
      const float u = got.coords[0], v = got.coords[1];
      if (!(u >= -1 && u <= 1 && v >= 0 && v <= 1)) coordinateErrors++;
      if (c.parallelogram) {
        // u across over the half-width, v the hit segment's own parameter.
        if (std::fabs(u - uRef) > 2e-3 || std::fabs(v - vRef) > 2e-3) coordinateErrors++;
      }
      if (got.surfaceTag != scene.hair.firstId) coordinateErrors++;
    }
    EXPECT_GT(hits, rays / 10);
    EXPECT_GT(compared, rays * 8 / 10);
    EXPECT_GT(cylinderHits, rays / 20);
    EXPECT_GT(cylinderMisses, rays / 20);
    EXPECT_EQ(quadErrors, 0);
    EXPECT_EQ(distanceErrors, 0);
    EXPECT_EQ(coordinateErrors, 0);
    EXPECT_EQ(cylinderErrors, 0);
  }
}

// Every segment of an expanded strand, in list order.
template <class Strand>
std::vector<GenericPrimitive*> segmentsOf(Strand& strand) {
  std::vector<GenericPrimitive*> out;
  for (auto* s = strand.segments; s; s = s->next) out.push_back(s);
  return out;
}

// The one strand of `made` expanded into `raycaster` (moving or still, as
// its shape is), with the bytes the expansion answered.
std::vector<GenericPrimitive*> expandOnlyStrand(MadeStrands& made, RecordingRaycaster& raycaster, int64_t& bytes) {
  if (made.hair.shapes[0].moving()) {
    auto* strand = static_cast<MovingHairStrand*>(made.strands[0]);
    bytes = strand->expand(0, &raycaster);
    return segmentsOf(*strand);
  }
  auto* strand = static_cast<StaticHairStrand*>(made.strands[0]);
  bytes = strand->expand(0, &raycaster);
  return segmentsOf(*strand);
}

template <class Segment>
void comparePacketWithSingleRays(std::vector<GenericPrimitive*> segments, const StrandShape& shape, int strandId) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  RayPacket packet{};
  double starts[RayPacket::laneCount];
  for (int l = 0; l < RayPacket::laneCount; l++) {
    const RayRecord ray = rayNear(rng, shape);
    RayPacketLane& lane = packet.lanes[l];
    for (int a = 0; a < 3; a++) {
      lane.origin[a] = float(ray.origin[a]);
      lane.direction[a] = ray.direction[a];
    }
    lane.time = ray.time;
    lane.skipTag = l % 9 == 4 ? strandId : 0;
    starts[l] = l % 5 == 1 ? 2.5 + unit(rng) : 0.0;
  }
  std::vector<uint8_t> full(RayPacket::laneCount), sparse;
  for (int l = 0; l < RayPacket::laneCount; l++) full[size_t(l)] = uint8_t(l);
  for (int l = RayPacket::laneCount - 1; l >= 0; l -= 3) sparse.push_back(uint8_t(l));
  for (const auto* lanes : {&full, &sparse}) {
    SCOPED_TRACE(lanes == &full ? "full lane list" : "sparse lane list");
    const int count = int(lanes->size());
    std::vector<double> ends(static_cast<size_t>(count), 0.0);
    for (int j = 0; j < count; j++) ends[size_t(j)] = j % 7 == 3 ? 3.0 : 1e18;
    RayPacketHits hits{};
    for (auto& h : hits.lanes) h.distance = RayHit::noHitDistance;
    const RayPacketHits before = hits;
    int any = 0;
    for (GenericPrimitive* s : segments) any |= s->intersectPacket(packet, hits, starts, ends.data(), lanes->data(), count);
    int laneHits = 0;
    std::vector<bool> active(RayPacket::laneCount, false);
    for (int j = 0; j < count; j++) {
      const int l = (*lanes)[size_t(j)];
      active[size_t(l)] = true;
      SCOPED_TRACE(l);
      const RayPacketLane& lane = packet.lanes[l];
      const double origin[3] = {lane.origin[0], lane.origin[1], lane.origin[2]};
      RayRecord ray;
      ray.setRay(origin, Vector(lane.direction[0], lane.direction[1], lane.direction[2]), starts[l], ends[size_t(j)]);
      ray.time = lane.time;
      ray.skipTag = lane.skipTag;
      int result = 0;
      for (GenericPrimitive* s : segments)
        if (int r = s->intersect(ray)) result = r;
      const RayPacketHit& h = hits.lanes[l];
      ASSERT_EQ(h.hit != 0, result != 0);
      if (!result) continue;
      laneHits++;
      EXPECT_EQ(result, 2);
      EXPECT_EQ(h.distance, ray.hit.distance);
      EXPECT_EQ(h.primitive, ray.hit.primitive);
      EXPECT_EQ(h.hitTag, ray.hit.surfaceTag);
      EXPECT_EQ(h.hitTag, strandId);
      EXPECT_EQ(h.coords[0], ray.hit.coords[0]);
      EXPECT_EQ(h.coords[1], ray.hit.coords[1]);
      EXPECT_EQ(h.coords[2], 0.0f);
      EXPECT_EQ(std::memcmp(h.extra, ray.hit.extra, sizeof(h.extra)), 0);
      // The normal queries of both forms.
      auto* seg = static_cast<Segment*>(h.primitive);
      Vector packetShading, singleShading, packetGeometric;
      seg->getGNormalEx(&packetShading, &packet, &hits, l);
      seg->getNormal(&singleShading, ray);
      EXPECT_EQ(packetShading, singleShading);
      seg->getGNormal(&packetGeometric, &packet, &hits, l);
      const Vector singleGeometric = seg->getGNormal(ray);
      // The moving single-ray form keeps the segment's length: |S|^2 times the others.
      const Vector span = seg->pointAt(1, ray.time) - seg->pointAt(0, ray.time);
      const float scale = Segment::typeCode == MovingHairSegmentLine::typeCode ? span.lengthSqr() : 1.0f;
      EXPECT_LE((singleGeometric - packetGeometric * scale).length(), 1e-5f * singleGeometric.length());
      EXPECT_EQ(seg->hitParameter(packet, hits, l), seg->hitParameter(ray));
    }
    EXPECT_EQ(any, laneHits > 0);
    EXPECT_GT(laneHits, count / 8);
    for (int l = 0; l < RayPacket::laneCount; l++)
      if (!active[size_t(l)]) EXPECT_EQ(std::memcmp(&hits.lanes[l], &before.lanes[l], sizeof(RayPacketHit)), 0);
  }
}

TEST(HairRibbon, PacketsGiveTheSingleRayHits) {
  for (const TableCase& c : table()) {
    SCOPED_TRACE(c.name);
    MadeStrands made({c.shape});
    RecordingRaycaster raycaster;
    int64_t bytes = 0;
    const std::vector<GenericPrimitive*> segments = expandOnlyStrand(made, raycaster, bytes);
    ASSERT_GT(bytes, 0);
    if (c.shape.moving())
      comparePacketWithSingleRays<MovingHairSegmentLine>(segments, c.shape, made.hair.firstId);
    else
      comparePacketWithSingleRays<StaticHairSegmentLine>(segments, c.shape, made.hair.firstId);
  }
}

// A still segment's span test, given the ends and tag it answers, is its own
// test: the same result and the same hit, word for word, ray by ray (the
// core's raycaster tests records of those ends in place of the segment);
// a moving segment answers none.
TEST(HairRibbon, TheSpanTestOfAStillSegmentIsItsOwnTest) {
  for (const TableCase& c : table()) {
    SCOPED_TRACE(c.name);
    MadeStrands made({c.shape});
    const TestHair& hair = made.hair;
    RecordingRaycaster raycaster;
    int64_t bytes = 0;
    const std::vector<GenericPrimitive*> segments = expandOnlyStrand(made, raycaster, bytes);
    ASSERT_GT(bytes, 0);
    if (c.shape.moving()) {
      Vector ends[6];
      int32_t tag = 0;
      for (GenericPrimitive* seg : segments) EXPECT_EQ(seg->spanTest(ends, tag), nullptr);
      continue;
    }
    std::mt19937 rng(11);
    int hits = 0;
    for (GenericPrimitive* seg : segments) {
      Vector ends[6];
      int32_t tag = 0;
      const GenericPrimitive::SpanTest test = seg->spanTest(ends, tag);
      ASSERT_NE(test, nullptr);
      EXPECT_EQ(tag, hair.firstId);
      for (int i = 0; i < 2000; i++) {
        RayRecord own = rayNear(rng, c.shape);
        own.skipTag = i % 13 == 5 ? hair.firstId : 0;
        if (i % 7 == 2) own.testStart = 2.5;
        RayRecord span = own;
        const int ownCode = seg->intersect(own);
        const int spanCode = test(seg, tag, span, ends);
        ASSERT_EQ(spanCode, ownCode) << "ray " << i;
        hits += ownCode != 0;
        if (!ownCode) continue;
        EXPECT_EQ(span.hit.distance, own.hit.distance);
        EXPECT_EQ(span.hit.primitive, own.hit.primitive);
        EXPECT_EQ(span.hit.surfaceTag, own.hit.surfaceTag);
        EXPECT_EQ(std::memcmp(span.hit.coords, own.hit.coords, sizeof(own.hit.coords)), 0);
        EXPECT_EQ(std::memcmp(span.hit.extra, own.hit.extra, sizeof(own.hit.extra)), 0);
      }
    }
    EXPECT_GT(hits, 100);  // the rays reach the ribbons
  }
}

// One strand of one segment along +x (radius 0.1 unless given), expanded by
// hand; rays straight down onto it see W along +y.
struct OneSegment {
  TestHair hair;
  HairStrandList list;
  std::vector<GenericPrimitive*> strands;
  RecordingRaycaster raycaster;
  GenericPrimitive* segment = nullptr;

  explicit OneSegment(StrandShape shape) {
    hair.shapes = {std::move(shape)};
    hair.makeStrands(list, strands);
    if (hair.shapes[0].moving())
      static_cast<MovingHairStrand*>(strands[0])->expand(0, &raycaster);
    else
      static_cast<StaticHairStrand*>(strands[0])->expand(0, &raycaster);
    segment = raycaster.inserted.at(0);
  }
  static RayRecord down(double x, double y, Vector dir = Vector(0, 0, -1), double from = 5) {
    const double o[3] = {x, y, from};
    RayRecord ray;
    ray.setRay(o, dir, 0.0, 1e18);
    return ray;
  }
};

TEST(HairRibbon, SegmentCornerCases) {
  OneSegment one(straightStrand(Vector(0, 0, 0), Vector(1, 0, 0), 2, 0.1f, 0.1f));
  GenericPrimitive& seg = *one.segment;
  const int strandId = one.hair.firstId;
  {
    SCOPED_TRACE("a ray along the segment has no plane facing it");
    RayRecord ray = OneSegment::down(-1, 0, Vector(1, 0, 0), 0);
    EXPECT_EQ(seg.intersect(ray), 0);
  }
  {
    SCOPED_TRACE("a ray on the quad's diagonal misses");
    RayRecord ray = OneSegment::down(0.5, 0);
    EXPECT_EQ(seg.intersect(ray), 0);
  }
  {
    SCOPED_TRACE("the distance interval is open");
    RayRecord ray = OneSegment::down(0.3, 0.01);
    ASSERT_EQ(seg.intersect(ray), 2);
    const double t = ray.hit.distance;
    EXPECT_DOUBLE_EQ(t, 5.0);
    for (auto [start, end, hits] : {std::tuple{t, 1e18, false}, std::tuple{0.0, t, false},
                                    std::tuple{t * 0.999, t * 1.001, true}}) {
      RayRecord r = OneSegment::down(0.3, 0.01);
      r.testStart = start;
      r.testEnd = end;
      EXPECT_EQ(seg.intersect(r) != 0, hits) << start << " " << end;
    }
  }
  {
    SCOPED_TRACE("the strand's own identifier is skipped");
    RayRecord ray = OneSegment::down(0.3, 0.01);
    ray.skipTag = strandId;
    EXPECT_EQ(seg.intersect(ray), 0);
    ray.skipTag = strandId + 1;
    EXPECT_EQ(seg.intersect(ray), 2);
    EXPECT_EQ(ray.hit.surfaceTag, strandId);
  }
  {
    SCOPED_TRACE("u across from the P - W edge to the P + W edge, v along");
    struct Aim {
      double x, y;
      float u, v;
    };
    for (const Aim& aim : {Aim{0.5, 0.0999, 0.999f, 0.5f}, Aim{0.5, -0.0999, -0.999f, 0.5f},
                           Aim{0.001, 0.05, 0.5f, 0.001f}, Aim{0.999, -0.05, -0.5f, 0.999f}}) {
      RayRecord ray = OneSegment::down(aim.x, aim.y);
      ASSERT_EQ(seg.intersect(ray), 2) << aim.x << " " << aim.y;
      EXPECT_NEAR(ray.hit.coords[0], aim.u, 1e-4);
      EXPECT_NEAR(ray.hit.coords[1], aim.v, 1e-4);
      EXPECT_EQ(ray.hit.coords[2], 0.0f);
      Vector w0, w1;
      loadRibbonWidths(ray.hit.extra, w0, w1);
      EXPECT_NEAR((w0 - Vector(0, 0.1f, 0)).length(), 0, 1e-6);
      EXPECT_NEAR((w1 - Vector(0, 0.1f, 0)).length(), 0, 1e-6);
    }
    RayRecord past = OneSegment::down(0.5, 0.1001);
    EXPECT_EQ(seg.intersect(past), 0);
    RayRecord before = OneSegment::down(-0.001, 0);
    EXPECT_EQ(seg.intersect(before), 0);
  }
  {
    SCOPED_TRACE("normals: geometric against the ray, round across the ribbon, flat on request");
    RayRecord ray = OneSegment::down(0.5, 0.0999);
    ASSERT_EQ(seg.intersect(ray), 2);
    const Vector g = seg.getGNormal(ray);
    EXPECT_NEAR(g.x, 0, 1e-6);
    EXPECT_GT(g.z, 0);  // against the ray going down
    Vector n;
    seg.getNormal(&n, ray);
    EXPECT_NEAR(n.y, 0.999f, 1e-4);  // at u near 1 the round hair's side
    EXPECT_NEAR(n.length(), 1, 1e-4);
    one.hair.flat = 1;
    seg.getNormal(&n, ray);
    EXPECT_NEAR((n - Vector(0, 0, 1)).length(), 0, 1e-6);
    one.hair.flat = 0;
  }
  {
    SCOPED_TRACE("hit parameter and strand position");
    RayRecord ray = OneSegment::down(0.3, 0.02);
    auto& line = static_cast<StaticHairSegmentLine&>(seg);
    EXPECT_NEAR(line.hitParameter(ray), 0.3f, 1e-6);
    RayRecord beyond = OneSegment::down(1.7, 0.5);
    EXPECT_NEAR(line.hitParameter(beyond), 1.7f, 1e-6);  // not clamped
    RayRecord along = OneSegment::down(-1, 0.01, normalize(Vector(1, 0, 0.0005f)), 0);
    EXPECT_EQ(line.hitParameter(along), 0.0f);
    EXPECT_FLOAT_EQ(line.strandPosition(0.25f), 0.25f);
    EXPECT_EQ(line.segmentPoint(0.5f), Vector(0.5f, 0, 0));
  }
}

TEST(HairRibbon, AnEndWithoutWidthNarrowsTheRibbonToALine) {
  OneSegment one(straightStrand(Vector(0, 0, 0), Vector(1, 0, 0), 2, 0.1f, 0.0f));
  GenericPrimitive& seg = *one.segment;
  RayRecord wide = OneSegment::down(0.1, 0.08);
  ASSERT_EQ(seg.intersect(wide), 2);
  Vector w0, w1;
  loadRibbonWidths(wide.hit.extra, w0, w1);
  EXPECT_EQ(w0, w1);  // the width-less end reports the other end's vector
  EXPECT_NEAR(w0.length(), 0.1f, 1e-6);
  RayRecord narrow = OneSegment::down(0.9, 0.02);  // the ribbon is 0.01 wide there
  EXPECT_EQ(seg.intersect(narrow), 0);
  RayRecord grazing = OneSegment::down(0.9, 0.005);
  EXPECT_EQ(seg.intersect(grazing), 2);
}

TEST(HairRibbon, MovingSegmentsAreTestedOnlyWithinTheirTimes) {
  // Sliding along its own axis and growing: a ray down through x = 0.5
  // meets it at every time of [0.2, 0.8].
  OneSegment one(moving(straightStrand(Vector(0, 0, 0), Vector(1, 0, 0), 2, 0.1f, 0.1f), Vector(0.2f, 0, 0), 0,
                        0.5f, 0.2f, 0.8f));
  GenericPrimitive& seg = *one.segment;
  auto& line = static_cast<MovingHairSegmentLine&>(seg);
  struct When {
    float time;
    bool hits;
  };
  for (const When& w : {When{0.2f, true}, When{0.8f, true}, When{0.5f, true}, When{0.19f, false}, When{0.81f, false},
                        When{-1, false}}) {
    SCOPED_TRACE(w.time);
    RayRecord ray = OneSegment::down(0.5, 0.1);
    ray.time = w.time;
    EXPECT_EQ(seg.intersect(ray) != 0, w.hits);
    if (!w.hits) continue;
    // The hit's u: the offset over the radius at that time; v from the
    // segment's start at that time.
    const float radius = 0.1f * (1 + 0.5f * w.time);
    EXPECT_NEAR(ray.hit.coords[0], 0.1f / radius, 1e-4);
    EXPECT_NEAR(ray.hit.coords[1], 0.5f - 0.2f * w.time, 1e-4);
    EXPECT_EQ(line.pointAt(0, w.time), Vector(0.2f * w.time, 0, 0));
  }
}

}  // namespace
}  // namespace HairTest
