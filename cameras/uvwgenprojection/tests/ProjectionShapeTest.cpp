// UVWGenProjection's shape projections through the built library: the uvw
// of chosen points against the closed forms (and where a shape divides by
// zero, a finite answer), every derivative matrix against central
// differences of the uvw through a turned, scaled mapping and a final
// transform, the footprint rule, the motion samples of uvw_transform and a
// transform texture in their place, and a hit with a reference mesh.
#include "framework/ReferencedSurface.h"
#include "framework/TeskShadeInstance.h"
#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskSequenceData.h"
#include "textures/framework/tests/TextureRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace textest;

namespace {

LoadedLibrary& projectionLibrary() {
  static LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_UVWGenProjection.so");
  return lib;
}

LoadedLibrary& mappedTextures() {
  static LoadedLibrary lib(testPluginPath("TestMappedTextures"));
  return lib;
}

// A rig with one projection of the given values, begun.
struct Projection {
  explicit Projection(const Params& params) {
    texture = &rig.make(projectionLibrary(), "UVWGenProjection", params);
    gen = texture->plugin ? uvwGenOf(texture->plugin) : nullptr;
  }
  // The context at a hit point with a normal.
  TeskContext& at(const Vector& p, const Vector& normal = Vector(0, 0, 1)) {
    TeskContext& rc = rig.next();
    rc.renderer = &rig.renderer;
    rc.rayresult.hitPoint = rc.currentPoint = rc.referencePoint = TracePoint(double(p.x), double(p.y), double(p.z));
    rc.rayresult.normal = normal;
    return rc;
  }
  TextureRig rig;
  TextureRig::Texture* texture = nullptr;
  UVWGenInterface* gen = nullptr;
};

Transform turned() {
  // Rotated, unevenly scaled and moved, so that every column of the local
  // derivative shows in the world's.
  return Transform(Matrix(Vector(0.6f, 0.8f, 0), Vector(-0.4f, 0.3f, 0.5f), Vector(0.2f, -0.15f, 0.9f)),
                   Vector(0.1f, -0.2f, 0.3f));
}

TEST(ProjectionShapes, ClosedFormsAndDegeneratePoints) {
  const float s525 = std::sqrt(5.25f);
  const Matrix half(0.5f), zero = Matrix::zero();
  struct Case {
    const char* label;
    int type;
    Vector point, normal;
    Vector uvw;
    bool checkJ;
    Matrix J;
  } cases[] = {
      {"planar (1, -1, 0)", 1, Vector(1, -1, 0), Vector(0, 0, 1), Vector(1, 0, 0.5f), true, half},
      {"spherical +z", 2, Vector(0, 0, 1), Vector(0, 0, 1), Vector(0.5f, 0.5f, 1), false, zero},
      {"spherical +x", 2, Vector(1, 0, 0), Vector(0, 0, 1), Vector(0.75f, 0.5f, 1), false, zero},
      {"spherical top pole", 2, Vector(0, 1, 0), Vector(0, 0, 1), Vector(0.5f, 1, 1), false, zero},
      {"cylindrical -x", 3, Vector(-1, 0, 0), Vector(0, 0, 1), Vector(0, 0.5f, 1), false, zero},
      {"cylindrical -z", 3, Vector(0, 0, -1), Vector(0, 0, 1), Vector(1.5f, 0.5f, 0), false, zero},
      {"cylindrical (3, 4, 0)", 3, Vector(3, 4, 0), Vector(0, 0, 1), Vector(1, 2.5f, 5), false, zero},
      {"ball +x", 4, Vector(1, 0, 0), Vector(0, 0, 1), Vector(0.75f, 0.5f, 0), false, zero},
      {"cubic x face", 5, Vector(2, 1, 0.5f), Vector(0, 0, 1), Vector(0.625f, 0.75f, s525), false, zero},
      {"cubic -x face", 5, Vector(-2, 1, 0.5f), Vector(0, 0, 1), Vector(0.625f, 0.75f, -s525), false, zero},
      {"cubic x-y tie goes to the z face", 5, Vector(1, 1, 0.5f), Vector(0, 0, 1), Vector(1.5f, 1.5f, 1.5f), false,
       zero},
      {"triplanar normal along z", 6, Vector(0.4f, -0.2f, 0.6f), Vector(0, 0, 1), Vector(0.7f, 0.4f, 0.3f), true,
       half},
      {"triplanar normal along x", 6, Vector(0.4f, -0.2f, 0.6f), Vector(-1, 0.2f, 0.1f), Vector(0.8f, 0.4f, 0.2f),
       true, Matrix(Vector(0, 0, 0.5f), Vector(0, 0.5f, 0), Vector(0.5f, 0, 0))},
      {"triplanar normal along y", 6, Vector(0.4f, -0.2f, 0.6f), Vector(0, 2, 1), Vector(0.7f, 0.8f, -0.1f), true,
       Matrix(Vector(0.5f, 0, 0), Vector(0, 0, 0.5f), Vector(0, 0.5f, 0))},
      // The points where a shape divides by zero: finite, the centre or a rim point.
      {"ball on +z", 4, Vector(0, 0, 2), Vector(0, 0, 1), Vector(0.5f, 0.5f, 0), false, zero},
      {"ball on -z", 4, Vector(0, 0, -2), Vector(0, 0, 1), Vector(1, 0.5f, 0), true, zero},
      {"ball at the origin", 4, Vector(0, 0, 0), Vector(0, 0, 1), Vector(0.5f, 0.5f, 0), true, zero},
      {"cubic tie on z = 0", 5, Vector(1, 1, 0), Vector(0, 0, 1), Vector(0.5f, 0.5f, -std::sqrt(2.0f)), false, zero},
      {"cubic at the origin", 5, Vector(0, 0, 0), Vector(0, 0, 1), Vector(0.5f, 0.5f, 0), true, zero},
      {"spherical at the origin", 2, Vector(0, 0, 0), Vector(0, 0, 1), Vector(0.5f, 0.5f, 0), true, zero},
      {"cylindrical on the y axis", 3, Vector(0, 2, 0), Vector(0, 0, 1), Vector(0.5f, 1.5f, 2), false, zero},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Projection proj({{"type", I(c.type)}});
    ASSERT_NE(proj.gen, nullptr);
    proj.rig.begin();
    bool valid = false;
    const Transform t = proj.gen->getUVWTransform(proj.at(c.point, c.normal), &valid);
    EXPECT_TRUE(valid);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(t.offs[k], c.uvw[k], 1e-6f) << "uvw " << k;
    for (int col = 0; col < 3; col++)
      for (int row = 0; row < 3; row++) {
        EXPECT_TRUE(std::isfinite(t.m[col][row]));
        if (c.checkJ) {
          EXPECT_NEAR(t.m[col][row], c.J[col][row], 1e-6f) << "J column " << col << " row " << row;
        }
      }
  }
}

// Types 0, 7 and values off the list map to nothing: the final transform's
// offset, a zero matrix, and valid.
TEST(ProjectionShapes, NoMappingGivesTheFinalOffset) {
  const Transform texTransform(Matrix(Vector(2, 0, 0), Vector(0, 3, 0), Vector(0, 0, 4)), Vector(0.1f, 0.2f, 0.3f));
  for (int type : {0, 7, 42, -1}) {
    SCOPED_TRACE("type " + std::to_string(type));
    Projection proj({{"type", I(type)}, {"tex_transform", XF(texTransform)}});
    proj.rig.begin();
    bool valid = false;
    const Transform t = proj.gen->getUVWTransform(proj.at(Vector(0.3f, 0.4f, 0.5f)), &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(t.offs, texTransform.offs);
    EXPECT_EQ(t.m, Matrix::zero());
  }
}

// The world-space derivative matrix of every shape, through a turned
// mapping transform and a final transform, against central differences of
// getUVW along each world axis, away from the shapes' seams and faces' edges.
TEST(ProjectionShapes, DerivativesMatchCentralDifferences) {
  const Transform texTransform(Matrix(Vector(1.5f, 0.2f, 0), Vector(-0.1f, 0.8f, 0.3f), Vector(0, 0.4f, 1.2f)),
                               Vector(0.05f, 0.1f, -0.2f));
  struct Case {
    const char* label;
    int type;
    Params params;
    Vector point;
  } cases[] = {
      {"planar", 1, {}, Vector(0.3f, -0.7f, 0.4f)},
      {"spherical", 2, {}, Vector(0.3f, -0.4f, 0.9f)},
      {"spherical, narrow sweeps", 2, {{"u_angle", F(1.2)}, {"v_angle", F(0.7)}}, Vector(-0.6f, 0.5f, 0.7f)},
      {"cylindrical", 3, {}, Vector(0.8f, 0.35f, -0.5f)},
      {"cylindrical, narrow sweep", 3, {{"u_angle", F(2.0)}}, Vector(0.2f, -0.6f, 0.9f)},
      {"ball", 4, {}, Vector(0.5f, -0.3f, 0.6f)},
      {"ball, far hemisphere", 4, {}, Vector(-0.2f, 0.45f, -0.8f)},
      {"cubic", 5, {}, Vector(0.4f, 0.3f, 1.1f)},
      {"cubic, -y face", 5, {}, Vector(0.2f, -1.3f, 0.5f)},
      {"triplanar", 6, {}, Vector(0.3f, 0.2f, -0.4f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Params params = c.params;
    params.push_back({"type", I(c.type)});
    params.push_back({"uvw_transform", XF(turned())});
    params.push_back({"tex_transform", XF(texTransform)});
    Projection proj(params);
    proj.rig.begin();
    // The world point whose local point is c.point.
    Transform inverse;
    ASSERT_TRUE(turned().tryInverse(inverse));
    const Vector p = inverse.transformPoint(c.point);
    const Vector normal(0.1f, 0.9f, 0.2f);
    bool valid = false;
    const Transform t = proj.gen->getUVWTransform(proj.at(p, normal), &valid);
    ASSERT_TRUE(valid);
    const float h = 1e-3f;
    float largest = 0;
    for (int col = 0; col < 3; col++)
      for (int row = 0; row < 3; row++) largest = std::max(largest, std::fabs(t.m[col][row]));
    ASSERT_GT(largest, 0.1f);
    for (int axis = 0; axis < 3; axis++) {
      Vector step(0, 0, 0);
      step[axis] = h;
      const Vector plus = proj.gen->getUVW(proj.at(p + step, normal), &valid);
      const Vector minus = proj.gen->getUVW(proj.at(p - step, normal), &valid);
      for (int row = 0; row < 3; row++) {
        const float difference = (plus[row] - minus[row]) / (2 * h);
        EXPECT_NEAR(t.m[axis][row], difference, 1e-3f * std::max(1.0f, largest))
            << "d uvw[" << row << "] / d world[" << axis << "]";
      }
    }
  }
}

// The footprint: per uvw component with world gradient g, the spread of
// 0, dPdx . g and dPdy . g.
TEST(ProjectionShapes, FootprintSpansZeroAndBothPixelSteps) {
  Projection proj({{"type", I(2)}, {"uvw_transform", XF(turned())}});
  proj.rig.begin();
  const Vector p(0.3f, -0.5f, 0.8f);
  struct Case {
    const char* label;
    Vector dx, dy;
  } cases[] = {
      {"both steps one way", Vector(0.01f, 0, 0), Vector(0.02f, 0.005f, 0)},
      {"steps of opposite signs", Vector(0.01f, -0.02f, 0.003f), Vector(-0.015f, 0.01f, 0.02f)},
      {"no step", Vector(0, 0, 0), Vector(0, 0, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TeskContext& rc = proj.at(p);
    rc.rayresult.dPdx = c.dx;
    rc.rayresult.dPdy = c.dy;
    bool valid = false;
    const Transform t = proj.gen->getUVWTransform(rc, &valid);
    const Vector f = proj.gen->getUVWFootprint(rc, &valid);
    EXPECT_TRUE(valid);
    for (int k = 0; k < 3; k++) {
      const float a = dotf(c.dx, t.m.row(k)), b = dotf(c.dy, t.m.row(k));
      EXPECT_NEAR(f[k], std::max({0.0f, a, b}) - std::min({0.0f, a, b}), 1e-7f) << "component " << k;
      EXPECT_GE(f[k], 0);
    }
  }
}

Transform offsetBy(float x) { return Transform(Matrix::identity(), Vector(x, 0, 0)); }

// uvw_transform's motion samples over the frame's motion interval, blended
// by the sample's time; one sample (motion blur off) at the frame time; a
// transform texture in their place.
TEST(ProjectionShapes, MappingTransformFollowsTimeOrTheTransformTexture) {
  struct Case {
    const char* label;
    bool motionBlur;
    bool transformTexture;
    double frameTime, rayTime;
    float u;  // planar u at the origin: 0.5 + offset / 2
  } cases[] = {
      // Keys 0 -> 0, 0.5 -> 1, 1 -> 0: three samples 0, 1, 0.
      {"first sample", true, false, 0, 0, 0.5f},
      {"blend of the first two", true, false, 0, 0.25, 0.75f},
      {"the middle sample", true, false, 0, 0.5, 1.0f},
      {"blend of the last two", true, false, 0, 0.875, 0.625f},
      {"the last sample", true, false, 0, 1, 0.5f},
      {"motion blur off: the frame time", false, false, 0.5, 0.9, 1.0f},
      {"transform texture wins", true, true, 0, 0.5, 0.6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Projection proj({{"type", I(1)}});
    TeskSequenceData& s = proj.rig.renderer.getSequenceData();
    s.motionBlur.on = c.motionBlur ? 1 : 0;
    s.motionBlur.geomSamples = 3;
    TeskFrameData& f = proj.rig.renderer.getFrameData();
    f.t = c.frameTime;
    f.mbIntervalStart = 0;
    f.mbIntervalEnd = 1;
    proj.texture->setKeys("uvw_transform", {{0, XF(offsetBy(0))}, {0.5, XF(offsetBy(1))}, {1, XF(offsetBy(0))}});
    if (c.transformTexture) {
      TextureRig::Texture& tt =
          proj.rig.make(mappedTextures(), "TestTransformTexture", {{"transform", XF(offsetBy(0.2f))}});
      ASSERT_NE(tt.plugin, nullptr);
      proj.texture->set("uvw_transform_tex", P(tt.plugin));
    }
    proj.rig.begin();
    TeskContext& rc = proj.at(Vector(0, 0, 0));
    rc.rayTime = c.rayTime;
    bool valid = false;
    EXPECT_NEAR(proj.gen->getUVW(rc, &valid).x, c.u, 1e-6f);
    EXPECT_TRUE(valid);
  }
}

// A shade instance with a reference point.
class ReferencedInstance : public TeskShadeInstance, public ReferencedSurface {
public:
  explicit ReferencedInstance(const Vector& point) : point(point) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_REFERENCED_SURFACE) return static_cast<ReferencedSurface*>(this);
    return TeskShadeInstance::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskShadeInstance*>(this); }
  Vector getReferencePoint(const TeskContext&) override { return point; }
  Vector point;
};

// The shapes project the world point (the hit plus the scene offset), or a
// mesh's reference point as it comes.
TEST(ProjectionShapes, ProjectsTheWorldOrReferencePoint) {
  ReferencedInstance referenced(Vector(0.2f, 0.4f, 0.6f));
  struct Case {
    const char* label;
    TeskShadeInstance* instance;
    Vector uvw;
  } cases[] = {
      {"hit plus scene offset", nullptr, Vector(0.75f, 0.25f, 1.25f)},
      {"reference point", &referenced, Vector(0.6f, 0.7f, 0.8f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Projection proj({{"type", I(1)}});
    proj.rig.renderer.getFrameData().pointOffset = TracePoint(10, -20, 0.5);
    proj.rig.begin();
    TeskContext& rc = proj.at(Vector(-9.5f, 19.5f, 1.0f));
    rc.rayresult.shadeInstance = c.instance;
    bool valid = false;
    const Vector uvw = proj.gen->getUVW(rc, &valid);
    for (int k = 0; k < 3; k++) EXPECT_NEAR(uvw[k], c.uvw[k], 1e-5f);
  }
}

}  // namespace
