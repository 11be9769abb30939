// The fur generator: one hair of a mesh face as a polyline of knots with two
// side vectors per knot, a pure function of the face's geometry, the hair's
// index within the face, the fur's parameters (HairGenerator) and the maps. The same
// (face, hair) always gives the same hair, so fur primitives can generate a
// face's hairs on demand, drop them and generate them again.
//
// Reentrant and allocation-free: it writes into the caller's arrays of
// getKnotCount() vectors each and keeps no state; the map lookups go through
// the calling thread's context. Any render thread may call it.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

class HairGenerator;
class HairMapper;

// The root's barycentrics (b0, b1, b2) of hair `hair` on mesh face `face`.
Vector getRootBarycentrics(int face, int hair);

// Builds hair `hair` of mesh face `face` (world-space vertices P and unit
// vertex normals N): 1 with knots (and, when both are given, side1 and
// side2) filled, 0 for a culled hair or fur without knots (the outputs then
// hold nothing usable). The arrays hold params.getKnotCount() vectors.
int generateHair(const HairGenerator& params, HairMapper& mapper, int face, int hair, const Vector P[3],
                 const Vector N[3], Vector* knots, Vector* side1, Vector* side2);

}  // namespace TUtils
