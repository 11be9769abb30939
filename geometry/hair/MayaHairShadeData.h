// The shade data and shade instance of a hair object primitive: the node's
// material, BSDFs and lights as any instance's, plus the hair interfaces a
// hit answers (colour, incandescence, transparency and direction of the
// strand at the hit, the position along the strand, the raw indices). The
// hit's strand index comes in rayresult.faceIndex, the parameter along the
// hit segment in bary.x and the segment's vertex index in bary.y.
// Values blend the segment's two vertices (the parameter not clamped).
// Owned by its primitive; read-only at render time.
#pragma once
#include "framework/BaseShadeData.h"
#include "framework/BaseShadeInstance.h"
#include "framework/HairInterfaces.h"
#include "geometry/hair/GeomMayaHair.h"

namespace TUtils {

// What the shade data asks its primitive: world-space strand points and
// their velocities at a time, from the hair records (never from the arrays
// of an expansion, which a collapse may free under a render thread).
class MayaHairPointSource {
public:
  virtual ~MayaHairPointSource() = default;
  virtual Vector worldPoint(int g, float time) const = 0;
  virtual Vector pointVelocity(int g) const = 0;
};

// Where a hit lies on the hair; valid false when the context's indices name
// no segment of this hair.
struct HairHitLocation {
  bool valid = false;
  int strand = 0, vertex = 0, global = 0, count = 0;
  float parameter = 0;
};
HairHitLocation locateHairHit(const HairData& data, const TeskContext& context);

class MayaHairShadeData : public BaseShadeData,
                          public TeskMayaHairDataInterface,
                          public TeskFurSamplingInterface,
                          public TeskGenericHairSamplingInterface {
public:
  MayaHairShadeData(BaseInstance* owner, const HairData& data, const MayaHairPointSource* points)
      : BaseShadeData(owner), hairData(data), points(points) {}

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return nullptr; }

  Color getColor(const TeskContext& context) override;
  Color getIncandescence(const TeskContext& context) override;
  Color getTransparency(const TeskContext& context) override;
  void getHairData(const TeskContext& context, MayaHairRecord& record) override;
  float getStrandPosition(const TeskContext& context) override;
  void getStrandIndex(const TeskContext& context, int& strand) override;
  void getVertexIndex(const TeskContext& context, int& vertex) override;
  void getSampleLocation(const TeskContext& context, int& vertex, float& parameter) override;

  // The hair direction at the hit: from the incoming to the outgoing segment.
  Vector direction(const TeskContext& context) const;

  HairData hairData;
  const MayaHairPointSource* points;
};

template <int Moving>
class MayaHairShadeInstance : public BaseShadeInstance<Moving> {
public:
  MayaHairShadeInstance(const HairData& data, const MayaHairPointSource* points, int sampleIndex,
                        BaseInstance* owner)
      : BaseShadeInstance<Moving>(sampleIndex, owner), hairData(data), points(points) {}
  // The blended point velocity of the hit segment; zero at rest.
  Vector getVelocity(const TeskContext& context) override;

  HairData hairData;
  const MayaHairPointSource* points;
};

}  // namespace TUtils
