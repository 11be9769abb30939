// The shade data and shade instance of a hair bridge's hits, one of each
// per render instance (the moving instance's shade instances one per
// interval): the node's material, BSDFs and lights as the renderer for
// the host's shade classes give them, plus the strand's answers at the hit
// read from the record of the primitive the hit strand belongs to: texture
// coordinates (uvw; with generateW, w runs 0 at the root to 1 at the tip;
// of the record's first channel whatever channel is asked, or, for a bridge
// whose records hold several, of the channel asked),
// the hair data interface (grey colour, no incandescence or transparency,
// the strand's tangent as the hair direction), the strand's material id
// (EXT_SURFACE_INFO), the base point on the strand. The records are world space, so the object-space answers are the
// world ones. Shading threads only read.
#pragma once
#include "framework/HairInterfaces.h"
#include "framework/SurfaceInfoInterface.h"
#include "host/hair/bridge/HairBridgePrimitive.h"
#include "platform/host/trender/HostShadeData.h"

namespace TUtils {

// Where the context's hit lies on its strand (faceIndex, bary.y, bary.x).
HairStrandHit hairHitOf(const TeskContext& context);

template <class Motion>
class HairBridgeShadeData : public DefaultShadeData,
                            public TeskMayaHairDataInterface,
                            public SurfaceInfoInterface {
public:
  using Primitive = HairBridgePrimitive<Motion>;
  using Record = typename Primitive::Record;

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return nullptr; }
  Vector getUVWcoords(const TeskContext& context, int channel) override;
  Transform getLocalUVWTransform(const TeskContext& context, int channel) override;

  Color getColor(const TeskContext& context) override { return Color(0.5f, 0.5f, 0.5f); }
  Color getIncandescence(const TeskContext& context) override { return Color(0, 0, 0); }
  Color getTransparency(const TeskContext& context) override { return Color(0, 0, 0); }
  // Only the direction is written: the strand's tangent at the hit.
  void getHairData(const TeskContext& context, MayaHairRecord& record) override;
  // The hit strand's material id; no face tag.
  int getMaterialID(const TeskContext& context) override { return int(materialIdAt(context)); }
  int getFaceTag(const TeskContext& context) override { return 0; }

  // The strand answers at the context's hit.
  static Vector tangentAt(const TeskContext& context);
  static Vector pointAt(const TeskContext& context);
  static unsigned materialIdAt(const TeskContext& context);
  // The neutral tangent: (0, 0, 1) at rest, (0, 0, 0) moving.
  static Vector neutralTangent() { return Motion::moving ? Vector(0, 0, 0) : Vector(0, 0, 1); }

  // Whether the texture-coordinate query reads the channel it is asked for
  // (else the first). Set with the binding, read by the shading threads.
  bool channelSelects = false;
};

// The shade instance: the base point is the point on the strand at the hit
// (world space whatever space is asked), the object space the world, the
// velocity none.
template <class Motion>
class HairBridgeShadeInstance : public ShadeInstance<Motion::moving ? 1 : 0> {
public:
  using ShadeInstance<Motion::moving ? 1 : 0>::ShadeInstance;
  Vector getBasePoint(const TeskContext& context, int inWorld) override;
  Vector getLocalHitPoint(const TeskContext& context) override { return getBasePoint(context, 1); }
  Vector worldToObjectVector(const TeskContext&, const Vector& v) override { return v; }
  Vector worldToObjectPoint(const TeskContext&, const Vector& p) override { return p; }
  Vector objectToWorldVector(const TeskContext&, const Vector& v) override { return v; }
  Vector objectToWorldPoint(const TeskContext&, const Vector& p) override { return p; }
  Vector getVelocity(const TeskContext& context) override { return Vector(0, 0, 0); }
};

extern template class HairBridgeShadeData<StaticHairMotion>;
extern template class HairBridgeShadeData<MovingHairMotion>;
extern template class HairBridgeShadeInstance<StaticHairMotion>;
extern template class HairBridgeShadeInstance<MovingHairMotion>;

}  // namespace TUtils
