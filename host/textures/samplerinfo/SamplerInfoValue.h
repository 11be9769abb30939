// What the sampler-info map and the sampler-info render element compute of a
// shading point: a geometric quantity (position, normal, reflection or
// refraction direction, mapping coordinate) taken from the host's shade
// context, brought into a chosen frame and encoded as a signed vector or an
// unsigned colour. Both read their parameters into a SamplerInfoSettings
// (the map at Update, the element at each frame start) and evaluate it
// without locks from any render thread; the enabling rule of their rollouts
// lives here too, since both blocks share the parameter ids.
#pragma once
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/sdk/Matrix3.h"
#include "platform/host/sdk/ShadeContext.h"

// The parameters both blocks share (the element's block adds the base's).
enum SamplerInfoParam : ParamID {
  si_type = 100,
  si_coord_system = 101,
  si_refract_ior = 102,
  si_output = 103,
  si_point_multiplier = 104,
  si_relative_node = 105,
  si_uvw_channel = 106,
  si_uvw_mode = 107,
};

// The quantity returned (type); the element alone offers the bumped normal.
enum SamplerInfoType : int {
  samplerInfoPoint = 0,
  samplerInfoNormal = 1,
  samplerInfoReflection = 2,
  samplerInfoRefraction = 3,
  samplerInfoUVW = 4,
  samplerInfoBumpedNormal = 5,
};
// The frame of the non-UVW outputs (coord_system).
enum SamplerInfoFrame : int { frameWorld = 0, frameObject = 1, frameCamera = 2, frameRelative = 3 };
// The treatment of the UVW output (uvw_mode).
enum SamplerInfoUVWMode : int { uvwNormal = 0, uvwClamp = 1, uvwTile = 2 };
// The encoding of the vector outputs (output).
enum SamplerInfoOutput : int { outputSigned = 0, outputUnsigned = 1 };

struct SamplerInfoSettings {
  int type = samplerInfoPoint;
  int coordSystem = frameWorld;
  float refractIor = 1.6f;
  int output = outputSigned;
  float pointMultiplier = 1.0f;
  Matrix3 relative;  // the inverse of the relative node's transform; the identity without one
  int uvwChannel = 1;
  int uvwMode = uvwNormal;

  // The cached members from `pb` at time 0; the relative transform the
  // inverse of relative_node's transform at t (narrowing `valid`) when the
  // frame is Relative, else the identity.
  void read(IParamBlock2* pb, TimeValue t, Interval* valid);
};

// The mapping coordinate treated by `mode`: Clamp into [0, 1]; Tile keeps a
// component in (1, inf) by its fraction and a negative one by 1 minus the
// fraction of its negation, so that 1 stays 1 and -0.25 becomes 0.75.
Point3 treatUVW(const Point3& uvw, int mode);
// R = v - 2 (v.n) n, normalised (the dot product in double precision).
Point3 reflectionDirection(const Point3& v, const Point3& n);
// The refraction of view v at normal n with index `ior` (the mirror
// direction past the critical angle when the view leaves the surface).
Point3 refractionDirection(const Point3& v, const Point3& n, float ior);

// The settings' value at sc. `bumped` (world space) is the bumped normal's
// input of type 5, ignored by the other types.
Point3 samplerInfoValue(ShadeContext& sc, const SamplerInfoSettings& s, const Point3& bumped = Point3(0, 0, 0));

// The rollout's enabling rule on `map` for the type and frame of `pb` at t.
void applySamplerInfoEnableRule(IParamMap2* map, IParamBlock2* pb, TimeValue t);
