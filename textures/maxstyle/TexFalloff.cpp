/*
 * Computes how far to blend from one colour to another by viewing angle, Fresnel reflectance or
 * camera distance, and writes the same choice as text for the real-time renderer. On the host
 * getBlend takes the amount from blend_input or from the falloff record, whose getTexFloat asks
 * direction() for the vector to compare with the normal. For OpenCL, writeColorCode and
 * writeBumpCode both begin with writeFalloffAmount, which leaves the amount in a generated
 * variable, res, that they then clamp and use.
 */
#include "textures/maxstyle/TexFalloff.h"

#include "framework/ObjectShadeInstance.h"
#include "framework/TeskShadeInstance.h"
#include "platform/core/ShaderSource.h"
#include "platform/core/TeskRenderer.h"
#include "textures/framework/RTDescription.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace TUtils {

namespace {

// The bitmap slot that binds the two colours' descriptions to a falloff.
constexpr int rtSlotFalloff = -996;

// Summed in double, rounded to single.
float dot(const Vector& a, const Vector& b) { return float(dotd(a, b)); }

// The unpolarised reflectance of a dielectric boundary of relative index
// ior, seen along dir (on the normal's side) over the normal n.
float fresnelAmount(Vector dir, const Vector& n, float ior) {
  // Turning dir to the normal's side gives both faces of a surface the same reflectance.
  if (dot(dir, n) < 0) dir = -dir;
  Vector u = n * (2.0f * dot(n, dir));
  const float len = u.length();
  // Dividing by the length brings u back to the unit normal. At grazing angles u is too short to
  // divide by and stays near zero, which leaves c near zero too.
  if (len >= 1e-6f) u = u / len;
  const float c = dot(dir, u);
  // With an index below 1 the root can go negative: ior 0.5 and c 0.5 give -0.5, cut to 0. Then a
  // and b are both -1 and the result is 1, total reflection.
  const float g = std::sqrt(std::max(0.0f, ior * ior - 1.0f + c * c));
  // Neither g nor c is negative here, so this holds only when both are 0, where the next line
  // would divide by zero.
  if (g == -c) return 0.0f;
  const float a = (g - c) / (g + c);
  const float b = (c * (g + c) - 1.0f) / (c * (g - c) + 1.0f);
  // Seen head on with ior 1.5, c is 1 and g is 1.5, so a = 0.2, b = 1 and the reflectance is 0.04.
  return 0.5f * a * a * (1.0f + b * b);
}

}  // namespace

// --- blend_output ---

Vector TexFalloffFloat::direction(TeskContext& rc) const {
  switch (directionType) {
    // Negated, so that it points from the surface back along the ray.
    case viewZ: return -rc.rayDir;
    // The change of the ray direction from pixel to pixel serves as the image axis. It is tiny, so
    // it has to be normalized before it meets the normal.
    case viewX: return normalize(rc.rayDirDx);
    case viewY: return -normalize(rc.rayDirDy);
    case explicitDirection: return normalize(explicitDir);
    case localX:
    case localY:
    case localZ: {
      TeskShadeInstance* instance = rc.rayresult.shadeInstance;
      // An instance need not offer the object interface. Without one the local axes give a zero
      // vector, so towards/away becomes 0.5 and perpendicular/parallel becomes 1.
      auto* object = instance ? static_cast<ObjectShadeInstance*>(instance->getInterface(EXT_OBJECT_SHADE_INSTANCE))
                              : nullptr;
      if (!object) return Vector(0, 0, 0);
      Vector axis(0, 0, 0);
      // Relies on localX, localY and localZ having consecutive values: localY less localX is 1,
      // the y component.
      axis[directionType - localX] = 1.0f;
      return normalize(object->objectToWorldVector(rc, axis));
    }
    case worldX: return Vector(1, 0, 0);
    case worldY: return Vector(0, 1, 0);
    case worldZ: return Vector(0, 0, 1);
    default: return Vector(0, 0, 0);
  }
}

float TexFalloffFloat::getTexFloat(TeskContext& rc) {
  const Vector n = rc.rayresult.normal;
  switch (type) {
    // Maps the cosine from [-1, 1] to [1, 0]: 0 where the normal points along the direction, 0.5
    // at right angles, 1 where it points away.
    case towardsAway: return 0.5f - 0.5f * dot(direction(rc), n);
    // The absolute value treats both faces alike: 0 along the normal in either sense, 1 at right
    // angles to it.
    case perpendicularParallel: return 1.0f - std::fabs(dot(direction(rc), n));
    case fresnel: return fresnelAmount(direction(rc), n, fresnelIor);
    case distanceBlend: {
      const TracePoint camera = rc.renderer ? rc.renderer->getFrameData().camToWorld.offs : TracePoint();
      const TracePoint& p = rc.rayresult.hitPoint;
      // Subtracting before narrowing to float keeps small differences between large coordinates.
      const float dx = float(p.x - camera.x), dy = float(p.y - camera.y), dz = float(p.z - camera.z);
      const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
      // Equal distances make the blend a step (0/0 at the distance itself):
      // nearer than it is near, from it on far.
      if (distNear == distFar) return d < distFar ? 1.0f : 0.0f;
      // Runs from 1 at the near distance to 0 at the far one and goes on past both: with near 0
      // and far 100, a distance of 25 gives 0.75 and 150 gives -0.5. Any clamping is left to the
      // user of the amount.
      return (d - distFar) / (distNear - distFar);
    }
    default: return 0.0f;  // shadow/light and unknown types
  }
}

void TexFalloffFloat::getTexFloatBounds(float& lo, float& hi) {
  // Distance has no limit and the blend is not clamped here, so a huge range stands in for an
  // infinite one. The other types stay within 0 and 1.
  const bool unbounded = type == distanceBlend;
  lo = unbounded ? -1e18f : 0.0f;
  hi = unbounded ? 1e18f : 1.0f;
}

// --- TexFalloff ---

void TexFalloff::declareParams(ParamBlock<TexFalloff> p) {
  using T = TexFalloff;
  using F = TexFalloffFloat;
  Blending_Texture_3d::addBlending3dTextureParams(p);
  auto f = p.record(&T::falloff);
  // Parameters declared through f land in the nested falloff record, those through p in the
  // plug-in itself, so the choice must follow where the field lives.
  f.Int("type", 0,
        "Type (0 - towards/away, 1 - perpendicular/parallel, 2 - Fresnel, 3 - shadow/light, 4 - distance blend)")
      .bind(&F::type);
  f.Int("direction_type", 0,
        "Direction type (0 - viewZ, 1 - viewX, 2 - viewY, 3 - explicit, 4 - localX, 5 - localY, 6 - localZ, "
        "7 - worldX, 8 - worldY, 9 - worldZ)")
      .bind(&F::directionType);
  f.Float("fresnel_ior", 1.6f, "IOR for the Fresnel falloff type").bind(&F::fresnelIor);
  p.Bool("dist_extrapolate", false, "Extrapolate for the distance blend falloff type").bind(&T::distExtrapolate);
  f.Float("dist_near", 0.0f, "Near distance for the distance blend falloff type").bind(&F::distNear);
  f.Float("dist_far", 100.0f, "Far distance for the distance blend falloff type").bind(&F::distFar);
  f.Vector("explicit_dir", Vector(0, 0, 1), "Direction for the explicit direction type").bind(&F::explicitDir);
  // Publishes the falloff record itself, so what is read there is the computed amount, before
  // clamping and regardless of blend_input.
  p.OutputTextureFloat("blend_output", "The blending amount, based on the parameters").bind(&T::falloff);
  p.Bool("use_blend_input", false).bind(&T::useBlendInput);
  p.TextureFloat("blend_input", 0.5f,
                 "If specified and use_blend_input is true, the final blending amount will be taken from this texture")
      .bind(&T::blendInput);
}

PluginInterface* TexFalloff::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTTEX) return static_cast<RTTexInterface*>(this);
  return Blending_Texture_3d::getInterface(id);
}

float TexFalloff::getBlend(TeskContext& rc, bool* clamp) {
  *clamp = clamps();
  // The flag alone is not enough: without a connected texture the computed falloff is used. The
  // clamp answer is the same for both sources.
  if (useBlendInput && blendInput) return blendInput->getTexFloat(rc);
  return falloff.getTexFloat(rc);
}

// --- real time ---

int TexFalloff::writeRTSource(const char* output, const char* varName, const char* target, ShaderSource& source,
                              OCLData* data) {
  if (!varName) return 0;
  // Targets other than the material descriptor are handled as OpenCL, where only the colour and
  // bump outputs have code.
  if (isRTTarget(target, rtTargetMaterialDescriptor)) return writeMaterialDescriptor(output, varName, target, source, data);
  if (!output) return 0;
  if (std::strcmp(output, rtOutputColor) == 0) {
    writeColorCode(varName, source, data);
    return 1;
  }
  if (std::strcmp(output, rtOutputBump) == 0) {
    writeBumpCode(varName, source, data);
    return 1;
  }
  return 0;
}

int TexFalloff::writeMaterialDescriptor(const char* output, const char* varName, const char* target, ShaderSource& s,
                                        OCLData* data) {
  // The colours go first, color1 before color2, each closed as a subtexture, because the slot
  // written after them binds the two.
  const int first = getRTTexInterfaceSource(colors.color1, output, varName, target, s, data);
  writeRTSubtex(s);
  const int second = getRTTexInterfaceSource(colors.color2, output, varName, target, s, data);
  writeRTSubtex(s);
  writeRTBitmap(s, rtSlotFalloff);
  s.append("blend_globaltype 1\n");
  s.printf("blend_dir %d\n", falloff.directionType);
  s.printf("blend_type %d\n", falloff.type);
  s.printf("blend_fresnel_ior %f\n", falloff.fresnelIor);
  s.printf("blend_explicit_dir %f %f %f\n", falloff.explicitDir.x, falloff.explicitDir.y, falloff.explicitDir.z);
  s.printf("blend_near_dist %f\n", falloff.distNear);
  s.printf("blend_far_dist %f\n", falloff.distFar);
  // Non-zero as soon as one of the colours could be described.
  return first | second;
}

// The device has no object axes and no explicit direction: those types
// leave dir zero, and viewY is the derivative as it stands.
void TexFalloff::writeFalloffAmount(ShaderSource& s) const {
  // The generated names dir and res are fixed, so the caller must open a brace before this text;
  // two copies in one scope would declare them twice.
  s.append("float4 dir = (float4)(0.0f, 0.0f, 0.0f, 0.0f);\n");
  switch (falloff.directionType) {
    case TexFalloffFloat::viewZ: s.append("dir = -rayState->rayViewDir;\n"); break;
    case TexFalloffFloat::viewX: s.append("dir = normalize( rayState->dDdx );\n"); break;
    case TexFalloffFloat::viewY: s.append("dir = normalize( rayState->dDdy );\n"); break;
    case TexFalloffFloat::worldX: s.append("dir = (float4)(1.0f, 0.0f, 0.0f, 0.0f);\n"); break;
    case TexFalloffFloat::worldY: s.append("dir = (float4)(0.0f, 1.0f, 0.0f, 0.0f);\n"); break;
    case TexFalloffFloat::worldZ: s.append("dir = (float4)(0.0f, 0.0f, 1.0f, 0.0f);\n"); break;
    default: break;
  }
  // Declared outside any inner block so that the text the caller adds next can read it.
  // Shadow/light and unknown types leave it 0, as on the host.
  s.append("float res=0.0f;\n");
  switch (falloff.type) {
    case TexFalloffFloat::towardsAway: s.append("res=0.5f-0.5f*dot(dir,rayState->rayHitNormal);\n"); break;
    case TexFalloffFloat::perpendicularParallel:
      s.append("res=1.0f-fabs( dot(dir,rayState->rayHitNormal) );\n");
      break;
    case TexFalloffFloat::fresnel:
      s.printf("float fresnel_ior = %ff;\n", falloff.fresnelIor);
      // The helpers take the incoming direction, hence -dir, after dir has been turned to the
      // normal's side.
      s.append("if( dot(dir,rayState->rayHitNormal) < 0.0f ) { dir=-dir; }\nint internal=false;\n"
               "float4 refractDir=getRefractDir( -dir, rayState->rayHitNormal, fresnel_ior, &internal );\n"
               "res = getFresnelCoeff(-dir, rayState->rayHitNormal, refractDir, fresnel_ior, fresnel_ior);\n");
      break;
    case TexFalloffFloat::distanceBlend:
      s.printf("float nearDist = %f;\nfloat farDist = %f;\n"
               "float4 camPos = (float4)( renderData->camPos[0], renderData->camPos[1], renderData->camPos[2], "
               "0.0f );\nres = length( rayState->rayHitPoint - camPos );\n",
               falloff.distNear, falloff.distFar);
      // Equal distances make the blend a step, as on the host (no 0 / 0).
      s.append(falloff.distNear == falloff.distFar ? "res=(res<farDist) ? 1.0f : 0.0f;\n"
                                                   : "res=(res-farDist)/(nearDist-farDist);\n");
      break;
    default: break;
  }
}

void TexFalloff::writeColorCode(const char* var, ShaderSource& s, OCLData* data) {
  // The plug-in's id makes the names distinct, such as color1_7, so the code of a nested falloff
  // does not hide them.
  const std::string n = std::to_string(id());
  const std::string c1 = "color1_" + n, c2 = "color2_" + n;
  s.append("{\n");
  writeFalloffAmount(s);
  // The two flags are settled while writing: a distance blend with dist_extrapolate gives (0 || 0)
  // and stays unclamped, while the other types give 1 first and are clamped whatever that
  // parameter says.
  s.printf("float4 resAColor;\nfloat blend = res;\nint doClamp = (%d || %d);\n"
           "if (doClamp) blend=clamp(blend, 0.0f, 1.0f);\n",
           falloff.type != TexFalloffFloat::distanceBlend ? 1 : 0, distExtrapolate ? 0 : 1);
  // Set before the inputs' code, so each variable has a value, black or white, even if that code
  // leaves it alone.
  s.printf("float4 %s = (float4)(0.0f, 0.0f, 0.0f, 1.0f), %s = (float4)(1.0f, 1.0f, 1.0f, 1.0f);\n", c1.c_str(),
           c2.c_str());
  writeRTColorInputCode(*this, colors.color1, c1.c_str(), s, data);
  writeRTColorInputCode(*this, colors.color2, c2.c_str(), s, data);
  // At either end one colour is taken unmixed. The last branch also serves extrapolated amounts: a
  // blend of 1.5 gives -0.5 of color1 plus 1.5 of color2.
  s.append("if( fabs(blend)<1e-6f ) {\n");
  s.printf("\tresAColor = %s; }\nelse if( fabs(blend-1.0f)<1e-6f ) {\n", c1.c_str());
  s.printf("\tresAColor = %s; }\nelse {\n\tresAColor = %s*(1.0f-blend)+%s*blend; }\n", c2.c_str(), c1.c_str(),
           c2.c_str());
  // Written inside the braces, so the caller must have declared the variable outside them.
  s.printf("%s = resAColor;\n", var);
  s.append("}\n");
}

void TexFalloff::writeBumpCode(const char* var, ShaderSource& s, OCLData* data) {
  const std::string n = std::to_string(id());
  const std::string b = "bumpvec_" + n, b1 = "bumpvec1_" + n, b2 = "bumpvec2_" + n;
  s.append("{\n");
  writeFalloffAmount(s);
  // All three start as the surface normal, so an input that writes no bump code leaves the surface
  // unperturbed.
  s.printf("float4 %s = rayState->rayHitNormal;\nfloat4 %s = rayState->rayHitNormal;\n"
           "float4 %s = rayState->rayHitNormal;\n",
           b.c_str(), b1.c_str(), b2.c_str());
  // Each colour's bump code in a sub-source of its own, whose functions join
  // the source at the end.
  ShaderSource sub1(" "), sub2(" ");
  const struct {
    TextureInterface* input;
    const std::string& var;
    ShaderSource& sub;
  } inputs[] = {{colors.color1, b1, sub1}, {colors.color2, b2, sub2}};
  for (const auto& in : inputs) {
    // A block for each input keeps the local names of the two pieces of code from clashing.
    s.append("{\n");
    getRTTexInterfaceSource(in.input, rtOutputBump, in.var.c_str(), rtTargetOCL, in.sub, data);
    // The sub-source begins with a single space, so a size above 1 means that the input wrote
    // something.
    if (in.sub.getText().size() > 1) s.append(in.sub.getText().c_str());
    s.append("}\n");
  }
  // The same clamp rule as in writeColorCode; the two must agree or colour and bump would blend by
  // different amounts.
  s.printf("float blend = res;\nint doClamp = (%d || %d);\nif (doClamp) blend=clamp(blend, 0.0f, 1.0f);\n",
           falloff.type != TexFalloffFloat::distanceBlend ? 1 : 0, distExtrapolate ? 0 : 1);
  s.append("if( fabs(blend)<1e-6f ) {\n");
  s.printf("\t%s = %s; }\nelse if( fabs(blend-1.0f)<1e-6f ) {\n\t%s = %s; }\nelse {\n"
           "\t%s = %s*(1.0f-blend)+%s*blend; }\n",
           b.c_str(), b1.c_str(), b.c_str(), b2.c_str(), b.c_str(), b1.c_str(), b2.c_str());
  s.printf("%s = %s;\n", var, b.c_str());
  // Only the body text was copied above, so functions defined by the inputs must be carried over
  // too or the copied calls would have no definition.
  s.appendShaderSourceFunctions(sub1);
  s.appendShaderSourceFunctions(sub2);
  s.append("}\n");
}

}  // namespace TUtils
