// The leaf test over blocks of four faces against the face-by-face test it
// replaces, on the rays where rounding decides: aimed exactly at vertices and
// edges, lying in the face planes, along the axes, at degenerate, tiny, huge
// and far-off faces, with every culling mode, a skipped face (and a tag that
// only looks like one in its low 32 bits), interval ends at a hit and a few
// doubles either side of it, an infinite end, and rays leaving a face from
// distance 0. Both forms (SSE2, and AVX2 where the processor has it) must give
// bit for bit the same hit, hit index and interval end.
#include "RayTestSupport.h"

#include <cmath>
#include <cstring>

namespace TeskRaycast {
namespace {

typedef int (*LeafTest)(const LeafFaceBlock*, uint32_t, RayRecord&, int);

struct Leaf {
  std::vector<SimpleStaticTriangle> faces;
  std::vector<LeafFaceBlock> blocks;
  void add(const Vector& a, const Vector& b, const Vector& c) {
    SimpleStaticTriangle t;
    const Vector* v[3] = {&a, &b, &c};
    for (int k = 0; k < 3; k++)
      for (int j = 0; j < 3; j++) t.p[3 * k + j] = (*v[k])[j];
    t.id = int(faces.size()) + 1;
    faces.push_back(t);
  }
  // The blocks as the tree fills them: whole blocks, unused lanes cleared.
  void seal() {
    blocks.resize((faces.size() + 3) / 4);
    for (size_t i = 0; i < blocks.size() * 4; i++) {
      if (i < faces.size())
        blocks[i / 4].set(int(i % 4), faces[i].p, int32_t(faces[i].id));
      else
        blocks[i / 4].clear(int(i % 4));
    }
  }
};

// The reference: every face in order by the tree's face test.
int faceByFace(const Leaf& leaf, RayRecord& ray, int culling) {
  int index = -1;
  for (size_t i = 0; i < leaf.faces.size(); i++)
    if (FacesIntersector<SimpleStaticTriangle>::testFace(&leaf.faces[i], ray, culling)) index = int(i);
  return index;
}

// x moved by n doubles (up for n > 0).
double stepped(double x, int n) {
  for (; n > 0; n--) x = std::nextafter(x, HUGE_VAL);
  for (; n < 0; n++) x = std::nextafter(x, -HUGE_VAL);
  return x;
}

bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

struct Tally {
  int rays = 0, hits = 0, mismatches = 0;
};

void compare(const Leaf& leaf, const RayRecord& start, int culling, LeafTest test, const char* form, Tally& tally,
             const char* what = "") {
  RayRecord expected = start, got = start;
  const int want = faceByFace(leaf, expected, culling);
  const int have = test(leaf.blocks.data(), uint32_t(leaf.faces.size()), got, culling);
  tally.rays++;
  tally.hits += want >= 0;
  bool same = want == have && sameBits(expected.testEnd, got.testEnd) && sameBits(expected.hit.distance, got.hit.distance);
  for (int k = 0; k < 3; k++) same = same && sameBits(expected.hit.coords[k], got.hit.coords[k]);
  same = same && expected.hit.surfaceTag == got.hit.surfaceTag;
  if (!same && tally.mismatches++ < 5)
    ADD_FAILURE() << form << ", culling " << culling << what << ": face by face " << want << " at "
                  << expected.hit.distance << ", blocks " << have << " at " << got.hit.distance;
}

// Each form of the leaf test is a test of its own, named after it: SSE2 runs
// everywhere; AVX2 says by name when the processor lacks it.
struct Form {
  const char* name;
  LeafTest test;
  bool (*available)();
};

bool anywhere() { return true; }
void PrintTo(const Form& form, std::ostream* os) { *os << form.name; }

class LeafFaceBlock : public ::testing::TestWithParam<Form> {
protected:
  void SetUp() override {
    if (!GetParam().available())
      GTEST_SKIP() << "this processor has no " << GetParam().name << ": the " << GetParam().name
                   << " leaf test is not run";
  }
};

// Random faces around a centre, with a few degenerate ones mixed in.
Leaf randomLeaf(std::mt19937& rng, const Vector& centre, float size, int n) {
  std::uniform_real_distribution<float> u(-1.0f, 1.0f);
  std::uniform_int_distribution<int> kind(0, 9);
  Leaf leaf;
  auto point = [&] { return centre + Vector(u(rng), u(rng), u(rng)) * size; };
  for (int i = 0; i < n; i++) {
    const Vector a = point(), b = point(), c = point();
    switch (kind(rng)) {
      case 0:  // collinear
        leaf.add(a, b, a + (b - a) * 0.5f);
        break;
      case 1:  // two corners in one place
        leaf.add(a, b, b);
        break;
      case 2:  // a neighbour sharing an edge with the last face
        if (!leaf.faces.empty()) {
          const SimpleStaticTriangle& t = leaf.faces.back();
          leaf.add(t.vertex(1), t.vertex(0), c);
          break;
        }
        [[fallthrough]];
      default:
        leaf.add(a, b, c);
    }
  }
  leaf.seal();
  return leaf;
}

// Where the rays of a case go.
enum class Aim { vertex, edge, inPlane, axis, anywhere, fromFace };

// A ray from a random point to the chosen spot of a random face of the
// leaf (exactly at a corner, or on an edge at a fraction), in one of its
// planes, along an axis through a corner, or from a point of a face (a
// corner, or inside it as floats round it) to anywhere.
void aimRay(std::mt19937& rng, const Leaf& leaf, Aim aim, float size, RayRecord& ray) {
  std::uniform_real_distribution<float> u(-1.0f, 1.0f), f(0.0f, 1.0f);
  std::uniform_int_distribution<size_t> pick(0, leaf.faces.size() - 1);
  std::uniform_int_distribution<int> corner(0, 2);
  const SimpleStaticTriangle& t = leaf.faces[pick(rng)];
  const int i = corner(rng), j = (i + 1) % 3;
  const Vector pi = t.vertex(i), pj = t.vertex(j);
  Vector target = pi, dir;
  Vector origin = pi + Vector(u(rng), u(rng), u(rng)) * (4 * size);
  const float fractions[] = {0.5f, 1.0f / 3.0f, 0.25f, f(rng)};
  switch (aim) {
    case Aim::vertex:
      break;
    case Aim::edge:
      target = pi + (pj - pi) * fractions[corner(rng)];
      break;
    case Aim::inPlane:
      // Along an edge from a point on its line: det is 0 or a rounding.
      origin = pi - (pj - pi) * (1 + f(rng));
      target = pj;
      break;
    case Aim::axis: {
      dir = Vector(f(rng) < 0.5f ? 0.0f : -0.0f, f(rng) < 0.5f ? 0.0f : -0.0f, f(rng) < 0.5f ? 0.0f : -0.0f);
      const int a = corner(rng);
      dir[a] = f(rng) < 0.5f ? 1.0f : -1.0f;
      origin = target - dir * (2 * size);
      break;
    }
    case Aim::anywhere:
      target = t.vertex(0) + Vector(u(rng), u(rng), u(rng)) * size;
      break;
    case Aim::fromFace: {
      const float a = f(rng), b = f(rng) * (1 - a);
      origin = corner(rng) == 0 ? pi : pi + (pj - pi) * a + (t.vertex((j + 1) % 3) - pi) * b;
      target = origin + Vector(u(rng), u(rng), u(rng)) * size;
      break;
    }
  }
  if (aim != Aim::axis) {
    dir = target - origin;
    // Scaled first, so that the length of a huge difference does not overflow.
    const float m = std::max(std::fabs(dir.x), std::max(std::fabs(dir.y), std::fabs(dir.z)));
    if (m > 0 && std::isfinite(m)) dir = dir * (1.0f / m);
  }
  const double o[3] = {origin.x, origin.y, origin.z};
  ray.setRay(o, dir.length() > 0 ? normalize(dir) : Vector(0, 0, 1), 0.0, 1e300);
  ray.testStart = ray.minDistance;
  ray.testEnd = ray.maxDistance;
}

TEST_P(LeafFaceBlock, SameAnswersAsTheFaceByFaceTest) {
  const Form& form = GetParam();
  struct Case {
    const char* name;
    Vector centre;
    float size;
    Aim aim;
  } cases[] = {
      {"unit faces, rays at corners", Vector(0, 0, 0), 1.0f, Aim::vertex},
      {"unit faces, rays at edges", Vector(0, 0, 0), 1.0f, Aim::edge},
      {"unit faces, rays in the face planes", Vector(0, 0, 0), 1.0f, Aim::inPlane},
      {"unit faces, rays along the axes", Vector(0, 0, 0), 1.0f, Aim::axis},
      {"far off, rays at corners", Vector(3e6f, -2e6f, 1e7f), 2.0f, Aim::vertex},
      {"far off, rays at edges", Vector(3e6f, -2e6f, 1e7f), 2.0f, Aim::edge},
      {"far off, rays in the face planes", Vector(1e7f, 1e7f, -1e7f), 2.0f, Aim::inPlane},
      {"tiny faces, rays at edges", Vector(0, 0, 0), 1e-30f, Aim::edge},
      {"subnormal faces", Vector(0, 0, 0), 1e-39f, Aim::anywhere},
      {"huge faces, rays at edges", Vector(0, 0, 0), 1e30f, Aim::edge},
      {"faces whose edges overflow", Vector(0, 0, 0), 3e38f, Aim::anywhere},
      {"unit faces, rays leaving a face", Vector(0, 0, 0), 1.0f, Aim::fromFace},
      {"far off, rays leaving a face", Vector(3e6f, -2e6f, 1e7f), 2.0f, Aim::fromFace},
      {"tiny faces, rays leaving a face", Vector(0, 0, 0), 1e-30f, Aim::fromFace},
      {"huge faces, rays leaving a face", Vector(0, 0, 0), 1e30f, Aim::fromFace},
  };
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> faces(1, 13);
  const int leaves = slowBuild ? 150 : 1500;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tally tally;
    for (int l = 0; l < leaves; l++) {
      const Leaf leaf = randomLeaf(rng, c.centre, c.size, faces(rng));
      RayRecord ray;
      aimRay(rng, leaf, c.aim, c.size, ray);
      for (int culling = 0; culling < 4; culling++) compare(leaf, ray, culling, form.test, form.name, tally);
      RayRecord unbounded = ray;
      unbounded.testEnd = HUGE_VAL;
      compare(leaf, unbounded, 0, form.test, form.name, tally, ", interval to infinity");
      // The nearest face skipped; then the interval ending exactly at the
      // hit, and starting exactly at it.
      RayRecord probe = ray;
      const int nearest = faceByFace(leaf, probe, 0);
      if (nearest < 0) continue;
      RayRecord skipped = ray;
      skipped.skipTag = leaf.faces[size_t(nearest)].id;
      compare(leaf, skipped, 0, form.test, form.name, tally);
      // A tag beyond 32 bits whose low half is that face's identifier skips nothing.
      RayRecord wide = ray;
      wide.skipTag = leaf.faces[size_t(nearest)].id + (int64_t(1) << 32);
      compare(leaf, wide, 0, form.test, form.name, tally);
      // The interval ending or starting at the hit, or a few doubles before
      // or past it, and the hit alone in an interval a double either side.
      for (int steps : {0, -1, 1, -3, 3}) {
        const double at = stepped(probe.hit.distance, steps);
        RayRecord ending = ray;
        ending.testEnd = at;
        compare(leaf, ending, 0, form.test, form.name, tally, ", interval ending near the hit");
        RayRecord starting = ray;
        starting.testStart = at;
        compare(leaf, starting, 0, form.test, form.name, tally, ", interval starting near the hit");
      }
      RayRecord around = ray;
      around.testStart = stepped(probe.hit.distance, -1);
      around.testEnd = stepped(probe.hit.distance, 1);
      compare(leaf, around, 0, form.test, form.name, tally, ", interval of the hit alone");
    }
    EXPECT_EQ(tally.mismatches, 0);
    if (c.size > 1e-35f && c.size < 1e35f) {
      EXPECT_GT(tally.hits, 0) << "no ray hit: the case tests nothing";
    }
  }
}

// Two faces sharing an edge, and the first one again: at equal distances the
// face earlier in the leaf keeps the hit, across the lanes of a block and
// across blocks.
TEST_P(LeafFaceBlock, EqualDistancesKeepTheEarlierFace) {
  const Form& form = GetParam();
  for (int filler : {0, 3, 6}) {
    SCOPED_TRACE("faces before the pair: " + std::to_string(filler));
    Leaf leaf;
    for (int i = 0; i < filler; i++) leaf.add(Vector(5, 5, 5), Vector(6, 5, 5), Vector(5, 6, 5));
    leaf.add(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0));
    leaf.add(Vector(1, 0, 0), Vector(0, 1, 0), Vector(1, 1, 0));
    leaf.add(Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0));
    leaf.seal();
    for (float x : {0.5f, 0.25f, 0.75f}) {
      RayRecord ray;
      const double o[3] = {x, 1.0 - x, 2.0};
      ray.setRay(o, Vector(0, 0, -1), 0.0, 1e30);
      RayRecord got = ray;
      const int have = form.test(leaf.blocks.data(), uint32_t(leaf.faces.size()), got, 0);
      RayRecord expected = ray;
      EXPECT_EQ(have, faceByFace(leaf, expected, 0));
      EXPECT_EQ(have, filler);  // every point of the ray's line (x, 1 - x) lies on the shared edge
      EXPECT_EQ(got.hit.distance, 2.0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, LeafFaceBlock,
                         ::testing::Values(Form{"SSE2", testLeafFaceBlocksSse2, anywhere},
                                           Form{"AVX2", testLeafFaceBlocksAvx2, haveAvx2}),
                         [](const ::testing::TestParamInfo<Form>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace TeskRaycast
