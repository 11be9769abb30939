/*
 * Computes fluid densities without stored voxels, either from a formula chosen by shape number or
 * as the product of two other fluids. The formulas work in a unit cube centred on the origin; a
 * point outside it has density 0, and results are clamped to the range 0 to 1. The product
 * resolves its two inputs at frameBegin and then passes each point on to both. Since an input may
 * itself be a product, its value and bounds queries carry a nesting guard.
 */
#include "textures/mayastyle/TexMayaFluidProcedural.h"

#include "framework/base/LayerNesting.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// The procedural shapes by their "type" numbers.
enum ProceduralShape {
  shapeConstant = 0,
  shapeXGradient = 1,
  shapeYGradient = 2,
  shapeZGradient = 3,
  shapeCenterGradient = 4,
  shapeMinusXGradient = 5,
  shapeMinusYGradient = 6,
  shapeMinusZGradient = 7,
  shapeSphere = 8,
  shapeCube = 9,
  shapeCone = 10,
  shapeDoubleCone = 11,
};

constexpr float halfSide = 0.5f;
// The slope is about 1 / radius, so the density falls from 1 at the centre to nearly 0 at r =
// 0.707. The cube's corners lie further out, at r = 0.866, and read 0.
constexpr float centerGradientRadius = 0.707f, centerGradientSlope = 1.4142135f;
constexpr float fadePi = 3.1415927f;
constexpr float coneHalfAngle = 0.46364799f;  // atan(0.5)
constexpr float coneGain = 2.5f;

bool insideContainer(const TracePoint& p) {
  // Written so that a NaN coordinate is outside too.
  return p.x >= -halfSide && p.x <= halfSide && p.y >= -halfSide && p.y <= halfSide && p.z >= -halfSide &&
         p.z <= halfSide;
}

// u is the distance from the centre along one axis, so s is 0 at the face and reaches 1 once the
// fade is over. The sine eases both ends: with edgeFadeOut 0.5, u = 0.4 gives s = 0.4 and a factor
// of about 0.35, while u = 0.25 or less gives 1.
float cubeFade(float u, float edgeFadeOut) {
  float s = (1 - 2 * u) / edgeFadeOut;
  s = s > 1 ? 1 : std::max(s, 0.0f);
  return 0.5f + 0.5f * std::sin(fadePi * (s - 0.5f));
}

// A cone of half-angle atan(0.5) about +w with its apex at the origin.
float coneDensity(float u, float v, float w, float gain) {
  const float d = std::sqrt(u * u + v * v + w * w);
  const float a = std::acos(w / d);
  // At the apex a is NaN, which fails this test and travels on to the caller's NaN check.
  if (a > coneHalfAngle) return 0;
  // d times the sine is the distance from the point to the cone's side, so the density is 0 on the
  // surface and grows towards the axis.
  return gain * d * std::sin(coneHalfAngle - a);
}

}  // namespace

float proceduralFluidDensity(int type, float edgeFadeOut, const TracePoint& p) {
  // This comes before the switch so that the constant shape, too, ends at the container's faces.
  if (!insideContainer(p)) return 0;
  const float x = float(p.x), y = float(p.y), z = float(p.z);
  const float r = float(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z));
  float v;
  switch (type) {
    case shapeConstant: return 1;
    case shapeXGradient: v = 0.5f - x; break;
    case shapeYGradient: v = 0.5f - y; break;
    case shapeZGradient: v = 0.5f - z; break;
    case shapeMinusXGradient: v = x + 0.5f; break;
    case shapeMinusYGradient: v = y + 0.5f; break;
    case shapeMinusZGradient: v = z + 0.5f; break;
    case shapeCenterGradient: v = r > centerGradientRadius ? 0 : 1 - r * centerGradientSlope; break;
    case shapeSphere: v = r > 0.5f ? 0 : 1 - 2 * r; break;
    case shapeCube:
      // A fade of 0 would divide by zero in cubeFade, so it means a cube of full density up to its
      // faces.
      v = edgeFadeOut == 0 ? 1
                           : cubeFade(std::fabs(x), edgeFadeOut) * cubeFade(std::fabs(y), edgeFadeOut) *
                                 cubeFade(std::fabs(z), edgeFadeOut);
      break;
    // Shifting z puts the apex at the middle of the -z face; at the +z face the cone has radius
    // 0.5 and just touches the sides.
    case shapeCone: v = coneDensity(x, y, z + 0.5f, 2 * coneGain); break;
    // Two cones meet at the centre and open towards both z faces, where their radius is 0.25. The
    // doubled coordinates make up for the halved gain.
    case shapeDoubleCone: v = coneDensity(2 * x, 2 * y, 2 * std::fabs(z), coneGain); break;
    default: return 0;
  }
  if (std::isnan(v)) return 0;  // the cones' apex (0 / 0)
  // The NaN check must stay ahead of this clamp, because std::max(v, 0.0f) returns v when v is
  // NaN.
  return v > 1 ? 1 : std::max(v, 0.0f);
}

PluginInterface* FluidPlugin::getInterface(PluginInterfaceId id) {
  if (id == EXT_MAYA_FLUID_TEXTURE) return static_cast<MayaFluidTextureInterface*>(this);
  return TeskPlugin::getInterface(id);
}

void TexMayaFluidProcedural::declareParams(ParamBlock<TexMayaFluidProcedural> p) {
  p.Int("type", 1,
        "0 : constant(1.0); 1 : X gradient; 2 : Y gradient; 3 : Z gradient; 4 : center gradient; 5 : -X gradient; "
        "6 : -Y gradient; 7 : -Z gradient; 8 : sphere; 9 : cube; 10 : cone; 11 : double cone;")
      .bind(&TexMayaFluidProcedural::type);
  p.Float("edge_fade_out", 0.0f,
          "Since the cube drop-off shape is computed a little differently, we need this here for this particular "
          "case.")
      .bind(&TexMayaFluidProcedural::edgeFadeOut);
}

void TexMayaFluidCombined::declareParams(ParamBlock<TexMayaFluidCombined> p) {
  p.Plugin("tex1", EXT_MAYA_FLUID_TEXTURE, "The first texture. Should support the EXT_MAYA_FLUID_TEXTURE interface.")
      .bind(&TexMayaFluidCombined::tex1);
  p.Plugin("tex2", EXT_MAYA_FLUID_TEXTURE, "The second texture. Should support the EXT_MAYA_FLUID_TEXTURE interface.")
      .bind(&TexMayaFluidCombined::tex2);
}

void TexMayaFluidCombined::frameBegin(TeskRenderer* renderer) {
  FluidPlugin::frameBegin(renderer);
  fluid1 = fluidPartOf(tex1);
  fluid2 = fluidPartOf(tex2);
}

float TexMayaFluidCombined::getFluidValue(const TracePoint& p) {
  // A product that names itself, directly or through others, ends here.
  const LayerNesting nesting;
  if (nesting.tooDeep()) return 0;
  // A missing input counts as 1, so the other fluid's density comes through unchanged.
  return (fluid1 ? fluid1->getFluidValue(p) : 1.0f) * (fluid2 ? fluid2->getFluidValue(p) : 1.0f);
}

void TexMayaFluidCombined::getFluidValueBounds(float& lo, float& hi) {
  float lo1 = 0, hi1 = 1, lo2 = 0, hi2 = 1;
  const LayerNesting nesting;
  if (nesting.tooDeep()) {
    lo = 0;
    hi = 1;
    return;
  }
  if (fluid1) fluid1->getFluidValueBounds(lo1, hi1);
  if (fluid2) fluid2->getFluidValueBounds(lo2, hi2);
  // For densities of 0 and up, the products of the ends enclose the product: 0.2 to 0.5 and 0.5 to
  // 1 give 0.1 to 0.5.
  lo = lo1 * lo2;
  hi = hi1 * hi2;
}

}  // namespace TUtils
