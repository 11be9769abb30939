/*
 * Works out where a hair is rooted on its face and turns a direction map's colour into a vector
 * there. furMapDirection starts from a frame built on the normal alone and replaces its tangents
 * with the texture directions when the face has coordinates in the channel.
 */
#include "host/hair/fur/FurRoots.h"

#include "geometry/hair/FurGenerator.h"
#include "platform/host/trender/StaticMeshInfo.h"
#include "shading/brdflib/LobeFrame.h"

#include <cmath>
#include <cstdint>

using TUtils::Vector;

namespace {

constexpr uint32_t rootSeedScale = 82093;
constexpr float detEpsilon = 1e-12f;
constexpr float texEpsilon = 1e-6f;
// Compared with a length in rootUnit but with a squared length in furDefaultFrame, where it stands
// for a length of 1e-6.
constexpr float frameEpsilon = 1e-12f;

Vector rootUnit(const Vector& v) {
  const float len = v.length();
  return len > frameEpsilon ? v / len : v;
}

Vector rootVector(const Point3& p) { return Vector(p.x, p.y, p.z); }

}  // namespace

// The root depends on the face and hair numbers alone, so it stays put between frames. Face 5,
// hair 2 gives seed 5 + 2 * 82093 = 164191.
Vector furRootPosition(int f, int h) {
  // The seed wraps as a 32-bit int; the stream is the renderer fur's, whose
  // seed with hair 0 is the face value itself.
  const auto seed = int32_t(uint32_t(f) + rootSeedScale * uint32_t(h));
  return TUtils::getRootBarycentrics(seed, 0);
}

// Solves e1 = du1 U + dv1 V and e2 = du2 U + dv2 V for the directions in which u and v grow. When
// the texture triangle has no usable area, each direction follows an edge along which its
// coordinate changes, or is zero if there is none.
void furTextureDirections(const Vector p[3], const Vector t[3], Vector& U, Vector& V) {
  const float du1 = t[1].x - t[0].x, dv1 = t[1].y - t[0].y;
  const float du2 = t[2].x - t[0].x, dv2 = t[2].y - t[0].y;
  const Vector e1 = p[1] - p[0], e2 = p[2] - p[0];
  const float det = du1 * dv2 - du2 * dv1;
  if (std::fabs(det) >= detEpsilon) {
    U = (e1 * dv2 - e2 * dv1) / det;
    V = (e2 * du1 - e1 * du2) / det;
  } else {
    U = std::fabs(du1) > texEpsilon ? e1 / du1 : std::fabs(du2) > texEpsilon ? e2 / du2 : Vector(0, 0, 0);
    V = std::fabs(dv1) > texEpsilon ? e1 / dv1 : std::fabs(dv2) > texEpsilon ? e2 / dv2 : Vector(0, 0, 0);
  }
  U = rootUnit(U);
  V = rootUnit(V);
}

void furDefaultFrame(const Vector& N, Vector& T, Vector& B) {
  const Vector c = TUtils::crossf(N, Vector(0, 0, 1));
  // A normal close to the z axis leaves the cross product too short to divide by.
  if (c.lengthSqr() < frameEpsilon) {
    TUtils::computeTangentVectors(N, T, B);
    return;
  }
  T = c / c.length();
  B = rootUnit(TUtils::crossf(N, T));
}

Vector furMapDirection(const TUtils::StaticTransformedMesh& mesh, int face, int channel, const Vector& N, float r,
                       float g, float b) {
  Vector T, B;
  furDefaultFrame(N, T, B);
  Point3 tv[3];
  if (mesh.info && mesh.info->getTexCoords(tv, channel, face, 0)) {
    const Vector p[3] = {rootVector(mesh.getPoint(face, Point3(1, 0, 0))), rootVector(mesh.getPoint(face, Point3(0, 1, 0))),
                         rootVector(mesh.getPoint(face, Point3(0, 0, 1)))};
    const Vector t[3] = {rootVector(tv[0]), rootVector(tv[1]), rootVector(tv[2])};
    furTextureDirections(p, t, T, B);
  }
  // Red and green are centred on 0.5 but blue is not, so the colour (0.5, 0.5, 1) gives N itself.
  // The result is not normalised.
  return T * (r - 0.5f) + B * (g - 0.5f) + N * b;
}
