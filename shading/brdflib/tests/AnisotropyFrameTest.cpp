// The anisotropic lobe frame: isotropic fallback, anisotropy direction from
// the uvw generator or the fixed axis, rotation and stretch.
#include "shading/brdflib/AnisotropyFrame.h"
#include "shading/brdflib/LobeFrame.h"
#include "platform/core/TeskTexture.h"
#include "shading/brdflib/tests/ShadingTestContext.h"

#include <gtest/gtest.h>

#include <cmath>

namespace TUtils {
namespace {

void expectVector(const Vector& a, const Vector& e, float tol = 1e-5f) {
  EXPECT_NEAR(a.x, e.x, tol);
  EXPECT_NEAR(a.y, e.y, tol);
  EXPECT_NEAR(a.z, e.z, tol);
}

struct FixedFrameSource : UVWGenInterface {
  PluginBase* getPlugin() override { return nullptr; }
  Vector getUVW(TeskContext&, bool*) override { return Vector(0, 0, 0); }
  Vector getUVWFootprint(TeskContext&, bool*) override { return Vector(0, 0, 0); }
  Transform getUVWTransform(TeskContext& rc, bool* valid) override {
    calls++;
    flagsSeen = rc.rayFlags;
    *valid = answers;
    return Transform(frame, Vector(7, 8, 9));
  }
  bool answers = true;
  Matrix frame = Matrix::identity();
  int calls = 0;
  unsigned flagsSeen = 0;
};

TEST(AnisotropyFrame, IsotropicIsTheLobeFrame) {
  ShadingTestContext rc;
  FixedFrameSource gen;
  const Vector n = normalize(Vector(0.2f, -0.3f, 0.9f));
  Vector u, v, w;
  computeAnisotropyFrame(rc, n, 0, 1.0f, &gen, Vector(1, 0, 0), u, v, w);
  const LobeFrame f(n);
  expectVector(u, f.u);
  expectVector(v, f.v);
  expectVector(w, n);
  EXPECT_EQ(gen.calls, 0);  // an isotropic lobe needs no direction
}

// Anisotropy 0.5 stretches u by 2 and squeezes v by 0.5; -0.5 the reverse.
// The direction comes from the fixed axis (x): u = n x x, v = u x n.
TEST(AnisotropyFrame, StretchAndDirection) {
  struct {
    float a, uLength, vLength;
  } cases[] = {{0.5f, 2, 0.5f}, {-0.5f, 0.5f, 2}, {0.999999f, 1000, 0.001f}, {-1, 0.001f, 1000}};
  for (const auto& c : cases) {
    ShadingTestContext rc;
    Vector u, v, w;
    computeAnisotropyFrame(rc, Vector(0, 0, 1), c.a, 0, nullptr, Vector(1, 0, 0), u, v, w);
    EXPECT_NEAR(u.length(), c.uLength, 1e-3f * c.uLength) << c.a;
    EXPECT_NEAR(v.length(), c.vLength, 1e-3f * c.vLength) << c.a;
    expectVector(normalize(u), Vector(0, 1, 0));   // z x x
    expectVector(normalize(v), Vector(1, 0, 0));   // u x n = y x z
    EXPECT_TRUE(std::isfinite(u.x) && std::isfinite(v.y));
  }
}

// The generator's frame: d is the second column of its inverse; the ray flag
// rayFlagSmoothDerivs is set for the call only. A generator without an answer falls
// back to the fixed axis; a singular frame gives no direction, and the
// isotropic pair is used.
TEST(AnisotropyFrame, DirectionFromTheUVWGenerator) {
  ShadingTestContext rc;
  rc.rayFlags = rayFlagRefraction;
  FixedFrameSource gen;
  // Inverse of diag(1, 0.5, 1) has second column (0, 2, 0): d along y.
  gen.frame = Matrix(Vector(1, 0, 0), Vector(0, 0.5f, 0), Vector(0, 0, 1));
  Vector u, v, w;
  computeAnisotropyFrame(rc, Vector(0, 0, 1), 0.5f, 0, &gen, Vector(1, 0, 0), u, v, w);
  EXPECT_EQ(gen.flagsSeen, rayFlagSmoothDerivs | rayFlagRefraction);
  EXPECT_EQ(rc.rayFlags, unsigned(rayFlagRefraction));
  expectVector(normalize(u), Vector(-1, 0, 0));  // z x y

  gen.answers = false;
  computeAnisotropyFrame(rc, Vector(0, 0, 1), 0.5f, 0, &gen, Vector(1, 0, 0), u, v, w);
  expectVector(normalize(u), Vector(0, 1, 0));  // z x x

  gen.answers = true;
  gen.frame = Matrix::zero();
  computeAnisotropyFrame(rc, Vector(0, 0, 1), 0.5f, 0, &gen, Vector(1, 0, 0), u, v, w);
  const LobeFrame f(Vector(0, 0, 1));
  expectVector(normalize(u), f.u);
  expectVector(normalize(v), f.v);
}

// A quarter turn takes u to -v and v to u (before the stretch).
TEST(AnisotropyFrame, Rotation) {
  ShadingTestContext rc;
  Vector u0, v0, w, u, v;
  computeAnisotropyFrame(rc, Vector(0, 0, 1), 0.5f, 0, nullptr, Vector(1, 0, 0), u0, v0, w);
  computeAnisotropyFrame(rc, Vector(0, 0, 1), 0.5f, float(M_PI / 2), nullptr, Vector(1, 0, 0), u, v, w);
  expectVector(normalize(u), -normalize(v0));
  expectVector(normalize(v), normalize(u0));
}

}  // namespace
}  // namespace TUtils
