// Where a host fur hair grows and which way its direction maps turn it:
// the seeded root sampler (a pure function of the face index plus 82093
// times the hair index, so fur regrown after a collapse lands in the same
// place; the preview uses it too), a face's texture-space directions and
// the default frame about a root normal. Pure functions; any thread.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {
class StaticMeshInfo;
class StaticTransformedMesh;
}  // namespace TUtils

// The root's barycentric coordinates (u, v, w) of hair h on face f.
TUtils::Vector furRootPosition(int f, int h);

// The directions of increasing u and v over a face (corners p, texture
// vertices t), each unit unless too short to normalise.
void furTextureDirections(const TUtils::Vector p[3], const TUtils::Vector t[3], TUtils::Vector& U,
                          TUtils::Vector& V);

// Two unit vectors perpendicular to the unit normal N and to each other:
// N x z and N x that, or, when N lies along z (where N x z vanishes), the
// renderer's usual tangent pair of N.
void furDefaultFrame(const TUtils::Vector& N, TUtils::Vector& T, TUtils::Vector& B);

// The direction map's answer for colour (r, g, b) about N: the frame T, B
// (the face's texture directions of `channel` when the mesh has it, else
// the default frame) weighted by r - 0.5 and g - 0.5, plus b times N.
TUtils::Vector furMapDirection(const TUtils::StaticTransformedMesh& mesh, int face, int channel,
                               const TUtils::Vector& N, float r, float g, float b);
