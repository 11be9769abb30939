// FurHairAnswers: what the fur generator asks while it grows the hairs of
// one host fur, answered from a FurParams copy and the transformed source
// mesh the hairs grow on: the shape parameters and the seeded roots
// (HairGenerator) and the host maps at a root, each evaluated through a
// FurSCTex on that mesh (HairMapper). The render primitives and the
// viewport preview's generator both answer through it, so a preview hair
// is the hair the render grows on the same face; a render primitive adds
// its level of detail through detailFactor.
//
// Ownership: holds the record by value; the mesh and the record's maps
// outlive it. Threads: the answers only read, so the core's threads ask
// at once (each map lookup uses its own stack context).
#pragma once
#include "geometry/hair/FurFace.h"
#include "geometry/hair/HairGenerator.h"
#include "geometry/hair/HairMapper.h"
#include "host/hair/fur/FurParams.h"

class Texmap;

namespace TUtils {
class StaticTransformedMesh;
}

class FurHairAnswers : public TUtils::HairGenerator, public TUtils::HairMapper {
public:
  using Vector = TUtils::Vector;
  // The fur always grows four-sided hairs, whatever `numSides` holds.
  static constexpr int sideCount = 4;

  // HairGenerator: the record's values.
  int getSideCount() const override { return sideCount; }
  int getKnotCount() const override { return knots; }
  int getFlatNormals() const override { return params.flatNormals; }
  float getThickness() const override { return params.thickness; }
  Vector getGravity() const override { return Vector(params.gravity[0], params.gravity[1], params.gravity[2]); }
  float getLength() const override { return params.length; }
  float getBend() const override { return params.bend; }
  float getTaper() const override { return params.taper; }
  float getLengthVar() const override { return params.lengthVar; }
  float getDirVar() const override { return params.directionVar; }
  float getThicknessVar() const override { return params.thicknessVar; }
  float getGravityVar() const override { return params.gravityVar; }
  Vector getRootPosition(int face, int hair) const override;

  // HairMapper: the host maps at a root of face f (barycentrics b); density
  // is divided and thickness multiplied by detailFactor at the root R.
  float getLength(int f, const Vector& b, const Vector& R, const Vector& n) override;
  Vector getBendDirection(int f, const Vector& b, const Vector& R, const Vector& n, const Vector vertices[3]) override;
  Vector getInitialDirection(int f, const Vector& b, const Vector& R, const Vector& n,
                             const Vector vertices[3]) override;
  float getBend(int f, const Vector& b, const Vector& R, const Vector& n) override;
  float getGravity(int f, const Vector& b, const Vector& R, const Vector& n) override;
  float getDensity(int f, const Vector& b, const Vector& R, const Vector& n) override;
  float getThickness(int f, const Vector& b, const Vector& R, const Vector& n) override;

  // Face f of mesh m as the generator takes it: the world corners less
  // `offset` and the unit corner normals.
  static void faceCorners(const TUtils::StaticTransformedMesh& m, int f, const Vector& offset,
                          TUtils::FurFaceData& out);

  FurParams params;
  // `numKnots` as grown: 0 (no fur) below 2, at most the renderer fur's bound.
  int knots = 0;
  // The mesh the maps are evaluated on.
  const TUtils::StaticTransformedMesh* rootMesh = nullptr;

protected:
  // Takes the record and the mesh; holds the knot count to its bounds.
  void answerFrom(const FurParams& p, const TUtils::StaticTransformedMesh* mesh);
  // What density is divided and thickness multiplied by at root R: 1 here.
  virtual float detailFactor(const Vector& R) const;

private:
  float mono(Texmap* map, int f, const Vector& b) const;
  Vector direction(Texmap* map, int f, const Vector& b, const Vector& n) const;
};
