// The shade instance and shade data of a host fur hit. The instance answers
// the hit in the source mesh's spaces: object space is the source object's
// (the transformed mesh's transform, blended between the interval's two
// meshes by the ray's time for moving fur), velocity the mesh's at the
// hair's root, the base point the hit's own point on the hair. The data
// answer the root's texture vertices (with W along the hair in `wChannel`
// when the fur generates W), mark the hit as fur, and EXT_MAYA_HAIR_DATA:
// black colour, incandescence and transparency and the hair's tangent at
// the hit, which hair materials read.
//
// Moving 0: the static fur's (members of TeskFurInstance); 1: one moving
// primitive's. Ownership: the render instance holds them and points them
// at its meshes each frame (place). Threads: read-only while the frame
// renders, from every shading thread.
#pragma once
#include "framework/HairInterfaces.h"
#include "platform/host/trender/HostShadeData.h"

namespace TUtils {
class StaticTransformedMesh;
}

template <int Moving>
class FurShadeInstance : public TUtils::ShadeInstance<Moving> {
public:
  using Vector = TUtils::Vector;
  using TeskContext = TUtils::TeskContext;

  // The frame's meshes: a (and b for moving fur: the interval's ends, at
  // normalised times ta and tb), the mesh whose transform the moving base
  // point is taken back through (the frame's first), the scene offset the
  // core traces relative to.
  void place(const TUtils::StaticTransformedMesh* a, const TUtils::StaticTransformedMesh* b,
             const TUtils::StaticTransformedMesh* reference, float ta, float tb, const TUtils::TracePoint& offset);

  Vector getLocalHitPoint(const TeskContext& context) override;
  Vector worldToObjectVector(const TeskContext& context, const Vector& v) override;
  Vector worldToObjectPoint(const TeskContext& context, const Vector& p) override;
  Vector objectToWorldVector(const TeskContext& context, const Vector& v) override;
  Vector objectToWorldPoint(const TeskContext& context, const Vector& p) override;
  Vector getVelocity(const TeskContext& context) override;
  Vector getBasePoint(const TeskContext& context, int inWorld) override;

  // Where between the interval's meshes the ray's time lies (0 static).
  float weight(const TeskContext& context) const;

  const TUtils::StaticTransformedMesh* meshA = nullptr;
  const TUtils::StaticTransformedMesh* meshB = nullptr;
  float timeA = 0, timeB = 1;

private:
  TUtils::TraceTransform toWorld[2], toObject[2], referenceToWorld, base;
};

template <int Moving>
class FurShadeData : public TUtils::DefaultShadeData, public TUtils::TeskMayaHairDataInterface {
public:
  using Vector = TUtils::Vector;
  using TeskContext = TUtils::TeskContext;

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return nullptr; }
  void shade(TeskContext& context) override;
  bool getFaceTexVerts(const TeskContext& context, int channel, Vector tv[3]) override;

  TUtils::Color getColor(const TeskContext&) override { return TUtils::Color(0, 0, 0); }
  TUtils::Color getIncandescence(const TeskContext&) override { return TUtils::Color(0, 0, 0); }
  TUtils::Color getTransparency(const TeskContext&) override { return TUtils::Color(0, 0, 0); }
  // Only the direction is written: the hair's tangent at the hit.
  void getHairData(const TeskContext& context, TUtils::MayaHairRecord& record) override;

  const TUtils::StaticTransformedMesh* mesh = nullptr;  // the root's mesh (moving: the interval's start)
  int generateW = 0;
  int wChannel = 0;
};

// The hair tangent at parameter t along segment k of the hair p[0 .. n-1]:
// the blend of the two knots' central differences (one-sided at the ends),
// each normalised when not vanishing; the blend itself is not normalised.
TUtils::Vector furHairTangent(const TUtils::Vector* p, int n, int k, float t);

extern template class FurShadeInstance<0>;
extern template class FurShadeInstance<1>;
extern template class FurShadeData<0>;
extern template class FurShadeData<1>;
