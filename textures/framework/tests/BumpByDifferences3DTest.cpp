// MappedTexture::getBumpByDifferences3D on a mapped texture of the test's
// own whose colour is a field written here: the edge cases of the steps as
// a table, the difference of a smooth field against its analytic gradient,
// and the look-ups it makes (filtered with the steps as footprint when the
// context asks for filtering).
#include "platform/core/TeskContext.h"
#include "textures/framework/MappedTexture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace TUtils;

namespace {

// A mapped texture whose colour at uvw is `field` in r, g and b (so the
// intensity is the field), recording its look-ups.
class FieldTexture : public MappedTexture {
public:
  explicit FieldTexture(std::function<float(const Vector&)> f) : MappedTexture(nullptr, 0), field(std::move(f)) {}
  AColor colorAt(TeskContext&, const Vector& uvw) override {
    plain++;
    const float v = field(uvw);
    return AColor(v, v, v, 1);
  }
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector& fp) override {
    footprints.push_back(fp);
    plain--;
    return colorAt(rc, uvw);
  }
  void colorBoundsAt(AColor& lo, AColor& hi) override { lo = hi = AColor(0, 0, 0, 1); }
  Vector bumpAt(TeskContext&, const Vector&, const Vector&) override { return Vector(0, 0, 0); }
  std::function<float(const Vector&)> field;
  int plain = 0;
  std::vector<Vector> footprints;
};

void expectVector(const Vector& a, const Vector& e, float tol) {
  EXPECT_NEAR(a.x, e.x, tol);
  EXPECT_NEAR(a.y, e.y, tol);
  EXPECT_NEAR(a.z, e.z, tol);
}

TEST(BumpByDifferences3D, StepCases) {
  auto constant = [](const Vector&) { return 0.4f; };
  auto alongU = [](const Vector& p) { return p.x; };
  auto mixed = [](const Vector& p) { return 2 * p.x - 3 * p.y + 0.5f * p.z; };
  struct Case {
    const char* label;
    std::function<float(const Vector&)> field;
    Vector step, expected;
    float tolerance;
  } cases[] = {
      {"a constant colour: no gradient", constant, Vector(0.01f, 0.01f, 0.01f), Vector(0, 0, 0), 0},
      {"intensity u, steps 0.01", alongU, Vector(0.01f, 0.01f, 0.01f), Vector(1, 0, 0), 1e-4f},
      {"steps (0, 0.5, 0.5): u did not move, its difference is 0", alongU, Vector(0, 0.5f, 0.5f), Vector(0, 0, 0), 0},
      {"a linear field, not negated nor scaled", mixed, Vector(0.01f, 0.02f, 0.04f), Vector(2, -3, 0.5f), 1e-4f},
      {"a zero step leaves its difference undivided", mixed, Vector(0.01f, 0, 0.04f), Vector(2, 0, 0.5f), 1e-4f},
      {"a negative step is a difference backwards", mixed, Vector(-0.01f, 0.02f, -0.04f), Vector(2, -3, 0.5f), 1e-4f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FieldTexture tex(c.field);
    TeskContext rc;
    expectVector(tex.getBumpByDifferences3D(rc, Vector(0.3f, 0.2f, 0.1f), c.step), c.expected, c.tolerance);
    EXPECT_EQ(tex.plain, 4) << "four plain look-ups";
  }
}

// A smooth field's forward differences 1e-4 apart give its gradient.
TEST(BumpByDifferences3D, SmoothFieldGivesItsGradient) {
  auto field = [](const Vector& p) {
    return float(0.1 * std::sin(2.0 * p.x) + 0.05 * p.y * p.y * std::cos(p.z) + 0.02 * p.x * p.z);
  };
  auto gradient = [](const Vector& p) {
    return Vector(float(0.2 * std::cos(2.0 * p.x) + 0.02 * p.z), float(0.1 * p.y * std::cos(p.z)),
                  float(-0.05 * p.y * p.y * std::sin(p.z) + 0.02 * p.x));
  };
  FieldTexture tex(field);
  TeskContext rc;
  const Vector step(1e-4f, 1e-4f, 1e-4f);
  for (int i = 0; i < 50; i++) {
    const Vector p(0.1f + 0.013f * i, 0.4f - 0.007f * i, 0.2f + 0.011f * i);
    SCOPED_TRACE(i);
    expectVector(tex.getBumpByDifferences3D(rc, p, step), gradient(p), 1e-3f);
  }
}

// With ray differentials the context filters: every look-up is the filtered
// one, given the steps as its footprint.
TEST(BumpByDifferences3D, FilteredLookUpsTakeTheStepsAsFootprint) {
  FieldTexture tex([](const Vector& p) { return p.x + p.y + p.z; });
  TeskContext rc;
  rc.rayDirDx = Vector(0.001f, 0, 0);
  ASSERT_TRUE(rc.filteredTextureLookups());
  const Vector step(0.01f, 0.02f, 0.03f);
  expectVector(tex.getBumpByDifferences3D(rc, Vector(0.5f, 0.5f, 0.5f), step), Vector(1, 1, 1), 1e-4f);
  EXPECT_EQ(tex.plain, 0);
  ASSERT_EQ(tex.footprints.size(), 4u);
  for (const Vector& f : tex.footprints) expectVector(f, step, 0);
}

}  // namespace
