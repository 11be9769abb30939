// The dome light's visible geometry. DomeLightPrimitive is listed in the ray
// server's primitives that every ray meets after the triangles; it accepts
// a ray that hit nothing else when the ray's kind may see the dome, once
// per trace and ray level. DomeLightGeomGen describes such a hit (at the
// ray's far end, facing back along it) and shades it through the light's
// shadeSurface; it reports the light's render identifier, its primary
// visibility and object identifier.
//
// Both are members of the light and live as long as it. intersect and
// setupHit run on all render threads at once; intersect writes only to the
// stamp table of the ray's own thread.
#pragma once
#include "framework/DefaultTeskShadeData.h"
#include "framework/Shadeable.h"
#include "framework/TeskShadeData.h"
#include "lights/plugins/arealight/PhotoAreaLight.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskRayServer.h"

namespace TUtils {

class DomeLight;

class DomeLightGeomGen : public GeometryGenerator, public TeskShadeData, public DefaultTeskShadeData {
public:
  explicit DomeLightGeomGen(DomeLight* light) : light(light), shader(light) {}

  // GeometryGenerator.
  int setupHit(const RayRecord& hit, IntersectionData& info) override;
  int setupHits(IntersectionData* values, const RayRecord* rays, const int* indices, int count) override;
  int getIndex() override { return -1; }
  TeskShadeData* getShadeData(const RayRecord&) override { return this; }
  DefaultTeskShadeData* getShadeDataBase(const RayRecord&) override { return this; }

  // TeskShadeData.
  PluginInterface* getInterface(PluginInterfaceId id) override;
  Shadeable* getShadeable() override { return &shader; }

  // DefaultTeskShadeData.
  PluginBase* getPlugin() override { return static_cast<TeskShadeData*>(this); }
  int getInstanceID() override;
  int queryMaterial(TeskContext&, void*, void*) override { return 0; }
  int getPrimaryVisibility() override;
  int getObjectID() override;

  GeometryGenerator* ownerLink = nullptr;  // null for the dome
  int primitiveId = 0;

private:
  class Shader : public Shadeable {
  public:
    explicit Shader(DomeLight* light) : light(light) {}
    void shade(TeskContext& rc) override;
    DomeLight* light;
  };
  DomeLight* light;
  Shader shader;
};

class DomeLightPrimitive : public GenericPrimitive {
public:
  // Primitives of no extent: the dome at infinity.
  static constexpr int typeCode = 65;

  int getRecordSize() const override { return int(sizeof(DomeLightPrimitive)); }
  Vector getGNormal(const RayRecord& ray) const override {
    return -Vector(ray.direction[0], ray.direction[1], ray.direction[2]);
  }
  // True (nonzero) when the ray sees the dome: the record's hit becomes
  // this primitive at the ray's far end.
  int intersect(RayRecord& ray) override;
  int getType() const override { return typeCode; }

  DomeLight* light = nullptr;
  PerThreadCache<LightStampEntry>* stamps = nullptr;
};

}  // namespace TUtils
