/*
 * Supplies the hair generator with per-root values by evaluating the host's maps on the source
 * mesh. answerFrom sets the parameters, mesh and knot count first; the queries then read them.
 * Scalar maps go through mono and direction maps through direction, both building a local shading
 * context for the root. faceCorners stands apart and needs no stored state.
 */
#include "host/hair/fur/FurHairAnswers.h"

#include "geometry/hair/GeomHair.h"
#include "host/hair/fur/FurRoots.h"
#include "host/hair/fur/FurSCTex.h"
#include "platform/host/sdk/Texmap.h"
#include "platform/host/trender/StaticMeshInfo.h"

#include <algorithm>

using TUtils::FurFaceData;
using TUtils::StaticTransformedMesh;
using TUtils::Vector;

namespace {

constexpr float furNormalEpsilon = 1e-12f;

Vector furVector(const Point3& p) { return Vector(p.x, p.y, p.z); }
Point3 furPoint(const Vector& v) { return Point3(v.x, v.y, v.z); }

// Barycentric coordinates of a face's three corners, used to read corner values through the mesh's
// interpolating getters.
const Point3 furCorner[3] = {Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)};

}  // namespace

// Keeps the mesh pointer without copying the mesh. Before this call rootMesh is null, so mono
// answers 1 and direction the given normal.
void FurHairAnswers::answerFrom(const FurParams& p, const StaticTransformedMesh* mesh) {
  params = p;
  rootMesh = mesh;
  // Knots size every hair's buffer: below 2 there is no fur, above the
  // renderer fur's bound they are held at it.
  knots = p.numKnots < 2 ? 0 : std::min(p.numKnots, TUtils::GeomHairPlugin::maxKnots);
}

void FurHairAnswers::faceCorners(const StaticTransformedMesh& m, int f, const Vector& offset, FurFaceData& out) {
  for (int c = 0; c < 3; c++) {
    // The offset moves positions only; normals are directions and stay as they are.
    out.P[c] = furVector(m.getPoint(f, furCorner[c])) - offset;
    const Vector n = furVector(m.getNormal(f, furCorner[c]));
    const float len = n.length();
    // A normal too short to divide by is passed on unchanged.
    out.N[c] = len > furNormalEpsilon ? n / len : n;
  }
}

Vector FurHairAnswers::getRootPosition(int face, int hair) const { return furRootPosition(face, hair); }

float FurHairAnswers::detailFactor(const Vector&) const { return 1.0f; }

float FurHairAnswers::mono(Texmap* map, int f, const Vector& b) const {
  if (!map || !rootMesh) return 1.0f;
  FurSCTex sc(*rootMesh, f, furPoint(b));
  return map->EvalMono(sc);
}

Vector FurHairAnswers::direction(Texmap* map, int f, const Vector& b, const Vector& n) const {
  if (!map || !rootMesh) return n;
  FurSCTex sc(*rootMesh, f, furPoint(b));
  const AColor c = map->EvalColor(sc);
  // The colour's three channels give the direction, interpreted on this face with the base map
  // channel; without a map the hair follows the normal.
  return furMapDirection(*rootMesh, f, params.baseMapChannel, n, c.r, c.g, c.b);
}

float FurHairAnswers::getLength(int f, const Vector& b, const Vector&, const Vector&) {
  return mono(params.lengthMap, f, b);
}

Vector FurHairAnswers::getBendDirection(int f, const Vector& b, const Vector&, const Vector& n, const Vector*) {
  return direction(params.directionMap, f, b, n);
}

Vector FurHairAnswers::getInitialDirection(int f, const Vector& b, const Vector&, const Vector& n, const Vector*) {
  return direction(params.initialDirectionMap, f, b, n);
}

float FurHairAnswers::getBend(int f, const Vector& b, const Vector&, const Vector&) {
  return mono(params.bendMap, f, b);
}

float FurHairAnswers::getGravity(int f, const Vector& b, const Vector&, const Vector&) {
  return mono(params.gravityMap, f, b);
}

// Density is divided by the factor that getThickness multiplies by, so their product stays the
// same. At factor 2, density 0.8 and thickness 0.5 become 0.4 and 1.0.
float FurHairAnswers::getDensity(int f, const Vector& b, const Vector& R, const Vector&) {
  return mono(params.densityMap, f, b) / detailFactor(R);
}

float FurHairAnswers::getThickness(int f, const Vector& b, const Vector& R, const Vector&) {
  return mono(params.thicknessMap, f, b) * detailFactor(R);
}
