// xsiUVWGenEnvironment through the built library: each mapping at known
// directions (the sphere's poles and seam, the cylinder's band, the cube
// faces in the strip and the two crosses), the direction matrix and the
// transform's offset, the footprint against the mapping worked out here,
// the unknown mapping types and their one message per frame, and the
// identity transform.
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskSequenceData.h"
#include "textures/xsistyle/tests/XSITestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace textest;

namespace {

const char* const unknownText = "[xsiUVWGenEnvironment] Unknown mapping type";

// Routes the renderer's progress messages into log so that a test can count what the plugin
// reports. Tests use it in a fixed order: make, a null check, begin, then look-ups.
struct EnvRig : TextureRig {
  EnvRig() { renderer.getSequenceData().progress = &log; }
  // Runs a pending end() while log still exists and is attached. Members are destroyed before the
  // base class, so leaving this to TextureRig would let a late message reach a dead log.
  ~EnvRig() {
    if (begun) end();
    renderer.getSequenceData().progress = nullptr;
  }
  UVWGenInterface* make(const Params& params) {
    Texture& t = TextureRig::make(xsiLibrary(), "xsiUVWGenEnvironment", params);
    return t.plugin ? uvwGenOf(t.plugin) : nullptr;
  }
  // Flips the caller's flag before the look-up, so a test that passes in the value it expects gets
  // it back only if getUVW really writes the flag.
  Vector at(UVWGenInterface* gen, const Vector& d, bool& valid) {
    TeskContext& c = next();
    c.rayDir = d;
    valid = !valid;
    return gen->getUVW(c, &valid);
  }
  int unknownMessages() const {
    int n = 0;
    for (const RecordingProgress::Entry& e : log.entries())
      if (e.entry == RecordingProgress::entryLine && e.text.find(unknownText) != std::string::npos) n++;
    return n;
  }
  RecordingProgress log;
};

TEST(xsiUVWGenEnvironment, MappingsAtKnownDirections) {
  const Transform raised(Matrix::identity(), Vector(0, 0.5f, 0));
  // Exchanges x and y, so straight up becomes +x and must map to (0.75, 0.5), as the plain +x case
  // does.
  const Matrix swapXY(Vector(0, 1, 0), Vector(1, 0, 0), Vector(0, 0, 1));
  // The expected values can be worked out by hand. Sphere, +x: -atan2(1, 0) / (2 pi) = -0.25,
  // wrapped to 0.75. The strip has six faces side by side, so the centre of face 1 is at 1.5 / 6 =
  // 0.25. The sideways cross is 4 by 3 cells, which puts -z at u = 3.5 / 4; the upright one is 3
  // by 4, which puts +y at v = 3.5 / 4.
  struct Case {
    const char* label;
    int type;
    Vector d;
    Vector uvw;
    bool valid;
    Params extra;
  } cases[] = {
      {"sphere: up is v 1", 0, Vector(0, 1, 0), Vector(0, 1, 0), true, {}},
      {"sphere: a longer up", 0, Vector(0, 3, 0), Vector(0, 1, 0), true, {}},
      {"sphere: down is v 0", 0, Vector(0, -1, 0), Vector(0, 0, 0), true, {}},
      {"sphere: +z is u 0", 0, Vector(0, 0, 1), Vector(0, 0.5f, 0), true, {}},
      {"sphere: +x is u 0.75", 0, Vector(1, 0, 0), Vector(0.75f, 0.5f, 0), true, {}},
      {"sphere: -z is u 0.5", 0, Vector(0, 0, -1), Vector(0.5f, 0.5f, 0), true, {}},
      {"sphere: -x is u 0.25", 0, Vector(-1, 0, 0), Vector(0.25f, 0.5f, 0), true, {}},
      {"sphere: the offset past the pole clamps", 0, Vector(0, 1, 0), Vector(0, 1, 0), true,
       {{"uvw_transform", XF(raised)}}},
      {"sphere: the direction matrix turns first", 0, Vector(0, 1, 0), Vector(0.75f, 0.5f, 0), true,
       {{"uvw_matrix", TeskParamValue::ofMatrix(swapXY)}}},
      {"cylinder: +x horizontal", 1, Vector(1, 0, 0), Vector(0, 0.5f, 0), true, {}},
      {"cylinder: -z horizontal", 1, Vector(0, 0, -1), Vector(0.25f, 0.5f, 0), true, {}},
      {"cylinder: -x horizontal", 1, Vector(-1, 0, 0), Vector(0.5f, 0.5f, 0), true, {}},
      {"cylinder: +z horizontal", 1, Vector(0, 0, 1), Vector(0.75f, 0.5f, 0), true, {}},
      {"cylinder: 45 degrees up is the band's top", 1, Vector(1, 1, 0), Vector(0, 1, 0), true, {}},
      {"cylinder: steeper than 45 up", 1, Vector(1, 1.5f, 0), Vector(0, 0, 0), false, {}},
      {"cylinder: steeper than 45 down", 1, Vector(0, -2, 1), Vector(0, 0, 0), false, {}},
      {"cylinder: straight up", 1, Vector(0, 1, 0), Vector(0, 0, 0), false, {}},
      {"strip: +x is face 1", 2, Vector(1, 0, 0), Vector(0.25f, 0.5f, 0), true, {}},
      {"strip: -x is face 0", 2, Vector(-1, 0, 0), Vector(0.5f / 6, 0.5f, 0), true, {}},
      {"strip: -z is face 3", 2, Vector(0, 0, -1), Vector(3.5f / 6, 0.5f, 0), true, {}},
      {"strip: -y is face 5", 2, Vector(0, -1, 0), Vector(5.5f / 6, 0.5f, 0), true, {}},
      {"strip: a point on face 2 off centre", 2, Vector(0.25f, 0.125f, 0.5f), Vector((3 - 0.25f) / 6, 0.625f, 0), true,
       {}},
      {"sideways cross: -z is face 3", 3, Vector(0, 0, -1), Vector(0.875f, 0.5f, 0), true, {}},
      {"sideways cross: +y is face 4", 3, Vector(0, 1, 0), Vector(0.375f, 5.0f / 6, 0), true, {}},
      {"sideways cross: -y is face 5", 3, Vector(0, -1, 0), Vector(0.375f, 1.0f / 6, 0), true, {}},
      {"cross: -z is face 3, flipped", 4, Vector(0, 0, -1), Vector(0.5f, 0.125f, 0), true, {}},
      {"cross: +y is face 4", 4, Vector(0, 1, 0), Vector(0.5f, 0.875f, 0), true, {}},
      {"cross: -x is face 0", 4, Vector(-1, 0, 0), Vector(5.0f / 6, 0.625f, 0), true, {}},
      {"zero direction", 0, Vector(0, 0, 0), Vector(0, 0, 0), false, {}},
      {"type 5: nothing", 5, Vector(1, 0, 0), Vector(0, 0, 0), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EnvRig rig;
    Params params = c.extra;
    params.push_back({"mapping_type", I(c.type)});
    UVWGenInterface* gen = rig.make(params);
    ASSERT_NE(gen, nullptr);
    rig.begin();
    bool valid = c.valid;
    expectUVW(rig.at(gen, c.d, valid), c.uvw, 2e-6f);
    EXPECT_EQ(valid, c.valid);
    EXPECT_EQ(rig.unknownMessages(), 0);
  }
}

// A cube whose origin the transform moves: from (0.25, 0, 0) the +x face
// is met at (0.5, 0, 0.25 * dz / dx) of a direction (1, 0, dz).
TEST(xsiUVWGenEnvironment, CubeFromAMovedOrigin) {
  EnvRig rig;
  // s runs across the face from z = -0.5 and u falls as z grows, so u is counted back from the
  // face's far edge at 2 / 6: (2 - 0.75) / 6, about 0.208. From an unmoved origin this direction
  // would meet the cube's edge, where s is 1.
  UVWGenInterface* gen =
      rig.make({{"mapping_type", I(2)}, {"uvw_transform", XF(Transform(Matrix::identity(), Vector(0.25f, 0, 0)))}});
  ASSERT_NE(gen, nullptr);
  rig.begin();
  bool valid = false;
  // (0.25, 0, 0) + t (1, 0, 1) / sqrt 2 meets x = 0.5 at z = 0.25: s = 0.75.
  expectUVW(rig.at(gen, Vector(1, 0, 1), valid), Vector((2 - 0.75f) / 6, 0.5f, 0), 1e-5f);
  EXPECT_TRUE(valid);
}

// The spherical (u, v) of a direction, worked out in double precision.
Vector sphereUV(const Vector& d) {
  // atan2 stays within pi of zero, so f lies in [-0.5, 0.5]; subtracting its floor wraps the
  // negative half, as -0.204 to 0.796 for the direction (1, 0.2, 0.3).
  const double f = -std::atan2(double(d.x), double(d.z)) / (2 * M_PI);
  const double len = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
  return Vector(float(f - std::floor(f)), float(std::asin(d.y / len) / M_PI + 0.5), 0);
}

TEST(xsiUVWGenEnvironment, FootprintSpansTheDifferentials) {
  EnvRig rig;
  UVWGenInterface* gen = rig.make({{"mapping_type", I(0)}});
  ASSERT_NE(gen, nullptr);
  rig.begin();
  // Keeps all four shifted directions near u = 0.8, well away from the seam at +z and from the
  // poles, so plain differences of u hold no wrap-around jump.
  const Vector d(1, 0.2f, 0.3f), a(0, 0, 0.01f), b(0, -0.03f, 0.02f);
  TeskContext& c = rig.next();
  c.rayDir = d;
  c.rayDirDx = a;
  c.rayDirDy = b;
  bool valid = false;
  const Vector f = gen->getUVWFootprint(c, &valid);
  EXPECT_TRUE(valid);
  const Vector da = sphereUV(d + a) - sphereUV(d - a), db = sphereUV(d + b) - sphereUV(d - b);
  for (int k = 0; k < 2; k++) {
    SCOPED_TRACE(k);
    // Zero is part of the range. Both u differences are positive here, about 0.003 and 0.006, so
    // the footprint is the larger one and not the gap between them.
    EXPECT_NEAR(f[k], std::max({0.0f, da[k], db[k]}) - std::min({0.0f, da[k], db[k]}), 1e-5f);
    EXPECT_GT(f[k], 1e-3f);
  }
  EXPECT_EQ(f.z, 0);
}

// The footprint's validity is the last look-up's, d - b.
TEST(xsiUVWGenEnvironment, FootprintValidityIsTheLastLookups) {
  struct Case {
    const char* label;
    Vector b;
    bool valid;
  } cases[] = {{"d - b leaves the band", Vector(0, 0.2f, 0), false}, {"d + b leaves it", Vector(0, -0.2f, 0), true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    EnvRig rig;
    UVWGenInterface* gen = rig.make({{"mapping_type", I(1)}});
    ASSERT_NE(gen, nullptr);
    rig.begin();
    TeskContext& c = rig.next();
    // The band ends at a slope of 1 and this direction sits at -0.9. With b.y = 0.2, d - b has
    // slope -1.1 and falls outside while d + b has -0.7; with b.y = -0.2 the two swap.
    c.rayDir = Vector(1, -0.9f, 0);
    c.rayDirDx = Vector(0, 0, 0.01f);
    c.rayDirDy = k.b;
    bool valid = !k.valid;
    gen->getUVWFootprint(c, &valid);
    EXPECT_EQ(valid, k.valid);
  }
}

// A type below 0 or above 5 is logged at each frame's start and maps
// nothing; 5 passes silently.
TEST(xsiUVWGenEnvironment, UnknownMappingTypeOneMessagePerFrame) {
  struct Case {
    int type;
    int messages;
  } cases[] = {{7, 1}, {-1, 1}, {6, 1}, {5, 0}, {4, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EnvRig rig;
    UVWGenInterface* gen = rig.make({{"mapping_type", I(c.type)}});
    ASSERT_NE(gen, nullptr);
    rig.begin();
    // Counted before any look-up, so the message must come from the start of the frame.
    EXPECT_EQ(rig.unknownMessages(), c.messages);
    bool valid = true;
    const Vector uvw = rig.at(gen, Vector(0, 0, -1), valid);
    // Type 4 is a working mapping, listed to show that it logs nothing; its values are checked in
    // MappingsAtKnownDirections.
    if (c.type != 4) {
      expectUVW(uvw, Vector(0, 0, 0), 2e-6f);
      EXPECT_FALSE(valid);
    }
    rig.frame();
    // The look-up in between must add nothing: type 7 goes from 1 message to 2, type 5 stays at 0.
    EXPECT_EQ(rig.unknownMessages(), 2 * c.messages);
  }
}

TEST(xsiUVWGenEnvironment, TransformIsTheIdentity) {
  // Type 7 is unknown and its look-ups are invalid, yet its transform must still be reported as
  // valid.
  for (int type : {0, 1, 2, 7}) {
    SCOPED_TRACE(type);
    EnvRig rig;
    // The scale of 2 and the offset are there to show that uvw_transform does not reach the
    // returned transform.
    UVWGenInterface* gen = rig.make({{"mapping_type", I(type)},
                                     {"uvw_transform", XF(Transform(Matrix(2.0f), Vector(1, 2, 3)))}});
    ASSERT_NE(gen, nullptr);
    rig.begin();
    TeskContext& c = rig.next();
    c.rayDir = Vector(0.3f, 0.1f, 0.9f);
    bool valid = false;
    const Transform t = gen->getUVWTransform(c, &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(t.m, Matrix::identity());
    EXPECT_EQ(t.offs, Vector(0, 0, 0));
    EXPECT_EQ(gen->queryChannel(1, nullptr, 2, 3), 0);
  }
}

}  // namespace
