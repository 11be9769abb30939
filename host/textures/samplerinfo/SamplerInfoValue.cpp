/*
 * Turns one property of the shading point, such as its position, normal, reflection or UVW, into
 * three numbers a texture can return as a colour. The settings are read from the parameter block
 * first, including the inverse matrix of a reference node. samplerInfoValue then picks the vector,
 * takes it from shading space to the chosen frame, and scales or remaps it. The rule at the end
 * enables in the rollout only the controls that this path uses for the chosen type.
 */
#include "host/textures/samplerinfo/SamplerInfoValue.h"

#include "platform/host/sdk/INode.h"

#include <algorithm>
#include <cmath>

namespace {

// The cosine the refraction takes when the view enters past the critical
// angle: a fixed direction below the surface rather than none.
constexpr double kEnteringTotalCosine = -0.31224993;

// Products are worked out in double and go back to float only through rounded() or a cast at the
// end.
struct Dir {
  double x, y, z;
};
Dir dir(const Point3& p) { return {p.x, p.y, p.z}; }
double dot(const Dir& a, const Dir& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Dir cross(const Dir& a, const Dir& b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Point3 rounded(const Dir& d) { return Point3(float(d.x), float(d.y), float(d.z)); }

Point3 normalised(const Point3& p) {
  // A zero vector is returned as it is, which avoids dividing by 0.
  const float l = p.Length();
  return l > 0.0f ? p / l : p;
}

// x - floor(x) for x above 1, 1 - (-x - floor(-x)) for a negative x.
float tile(float x) {
  // 2.25 gives 0.25 and -0.25 gives 0.75. Exactly 1 stays 1, but 2 gives 0 and -1 gives 1.
  if (x > 1.0f) return x - std::floor(x);
  if (x < 0.0f) return 1.0f - (-x - std::floor(-x));
  return x;
}

float clamp01(float x) { return std::min(1.0f, std::max(0.0f, x)); }

// Relative maps to World here; the node's matrix is applied afterwards by samplerInfoValue.
RefFrame targetFrame(int coordSystem) {
  return coordSystem == frameObject ? REF_OBJECT : coordSystem == frameCamera ? REF_CAMERA : REF_WORLD;
}

}  // namespace

void SamplerInfoSettings::read(IParamBlock2* pb, TimeValue t, Interval* valid) {
  // Cleared first, so a matrix from an earlier read can't survive a change of frame or a removed
  // node. With a null block the other settings keep their values.
  relative.IdentityMatrix();
  if (!pb) return;
  type = pb->GetInt(si_type);
  coordSystem = pb->GetInt(si_coord_system);
  refractIor = pb->GetFloat(si_refract_ior);
  output = pb->GetInt(si_output);
  pointMultiplier = pb->GetFloat(si_point_multiplier);
  uvwChannel = pb->GetInt(si_uvw_channel);
  uvwMode = pb->GetInt(si_uvw_mode);
  if (coordSystem != frameRelative) return;
  // Without a node Relative is World.
  if (INode* node = pb->GetINode(si_relative_node, t)) relative = Inverse(node->GetNodeTM(t, valid));
}

Point3 treatUVW(const Point3& uvw, int mode) {
  if (mode == uvwClamp) return Point3(clamp01(uvw.x), clamp01(uvw.y), clamp01(uvw.z));
  if (mode == uvwTile) return Point3(tile(uvw.x), tile(uvw.y), tile(uvw.z));
  return uvw;
}

Point3 reflectionDirection(const Point3& v, const Point3& n) {
  const float d = float(dot(dir(v), dir(n)));
  return normalised(v - n * (2.0f * d));
}

Point3 refractionDirection(const Point3& v, const Point3& n, float ior) {
  const Dir V = dir(v), N = dir(n);
  const double d = dot(V, N);
  const Dir X = cross(N, V);
  const double s = std::sqrt(dot(X, X)), eta = ior;
  // v points along the view ray, so a negative product with the normal means it goes into the
  // surface.
  const bool entering = d < 0;
  // The sine after refraction. Entering with sine 0.6 and IOR 1.5 gives 0.4, and c becomes -0.917,
  // pointing below the surface. An IOR below 1 can push it past 1 on entry too: 0.6 / 0.5 = 1.2.
  const double sOut = entering ? s / eta : s * eta;
  double k = entering ? 1.0 / eta : eta, c;
  if (sOut < 1.0) {
    c = std::sqrt(std::max(0.0, 1.0 - sOut * sOut));
    if (entering) c = -c;
  } else if (entering) {
    c = kEnteringTotalCosine;
    k = 1.0 / eta;
  } else {
    return reflectionDirection(v, n);
  }
  // N x (N x V) is the reversed part of V along the surface, so the minus restores its direction.
  // The final normalising matters for the fixed cosine, where the two parts don't make a unit
  // vector.
  const Point3 tangent = -rounded(cross(N, X));
  return normalised(tangent * float(k) + n * float(c));
}

Point3 samplerInfoValue(ShadeContext& sc, const SamplerInfoSettings& s, const Point3& bumped) {
  Point3 v;
  bool point = false;
  switch (s.type) {
    case samplerInfoPoint: v = sc.P(), point = true; break;
    case samplerInfoNormal: v = sc.Normal(); break;
    case samplerInfoReflection: v = reflectionDirection(sc.V(), sc.Normal()); break;
    case samplerInfoRefraction: v = refractionDirection(sc.V(), sc.Normal(), s.refractIor); break;
    // Returns at once: UVW takes no frame, multiplier or output remapping.
    case samplerInfoUVW: return treatUVW(sc.UVW(s.uvwChannel), s.uvwMode);
    // The bumped normal arrives in world space and is brought to shading space, so the shared
    // VectorTo below applies to it as to the others.
    case samplerInfoBumpedNormal: v = sc.VectorFrom(bumped, REF_WORLD); break;
    default: return Point3(0, 0, 0);  // a type outside the list: black
  }
  const RefFrame frame = targetFrame(s.coordSystem);
  if (point) {
    // Points are moved as well as turned by the frame's matrix, directions only turned and scaled,
    // hence the separate branch.
    Point3 p = sc.PointTo(v, frame);
    if (s.coordSystem == frameRelative) p = s.relative.PointTransform(p);
    return p * s.pointMultiplier;
  }
  v = sc.VectorTo(v, frame);
  if (s.coordSystem == frameRelative) v = s.relative.VectorTransform(v);
  // Moves -1..1 to 0..1, so -0.5 becomes 0.25.
  if (s.output == outputUnsigned) v = v * 0.5f + Point3(0.5f, 0.5f, 0.5f);
  return v;
}

void applySamplerInfoEnableRule(IParamMap2* map, IParamBlock2* pb, TimeValue t) {
  if (!map || !pb) return;
  const int type = pb->GetInt(si_type, t), frame = pb->GetInt(si_coord_system, t);
  map->Enable(si_refract_ior, type == samplerInfoRefraction);
  map->Enable(si_output, type != samplerInfoPoint && type != samplerInfoUVW);
  map->Enable(si_point_multiplier, type == samplerInfoPoint);
  map->Enable(si_uvw_channel, type == samplerInfoUVW);
  map->Enable(si_uvw_mode, type == samplerInfoUVW);
  // Needs both conditions, so this rule has to be applied again when either the type or the frame
  // changes.
  map->Enable(si_relative_node, type != samplerInfoUVW && frame == frameRelative);
  map->Enable(si_coord_system, type != samplerInfoUVW);
}
