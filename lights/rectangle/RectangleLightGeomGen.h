// The visible quad of a rectangle light: the generator of its two triangles
// in the ray server (per motion segment two more when it moves), which fills
// the hit records of rays that hit them, shades them through the light's
// shadeSurface, reports the light's render identifier, primary visibility
// and object identifier, and gives textures on the quad their uvw
// (1 - u, v, 0). RectangleMesh is the unit quad the ray server is told of
// as the light's mesh instance.
//
// Owned by the light (a member, bound to it for its whole life). Hits are
// set up and shaded from any render thread; they only read the light's
// frame state.
#pragma once
#include "framework/DefaultTeskShadeData.h"
#include "framework/MappedSurface.h"
#include "framework/Shadeable.h"
#include "framework/TeskShadeData.h"
#include "geometry/staticmesh/MeshInfo.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskRayServer.h"

namespace TUtils {

class RectangleLight;

// The unit quad (0, 0, 0) (1, 0, 0) (1, 1, 0) (0, 1, 0) as faces (0 1 2)
// and (0 2 3) with the one normal (0, 0, 1); its map channel is itself.
class RectangleMesh : public MeshInfoBase {
public:
  RectangleMesh();
  int getNumVertices() override { return 4; }
  int getNumFaces() override { return 2; }
  int getNumNormals() override { return 1; }
  Vector* getVertices() override { return vertices; }
  Vector* getNormals() override { return &normal; }
  int* getFaces() override { return faces; }
  int* getFaceNormals() override { return faceNormals; }
  int getNumMapChannels() override { return 1; }
  MapChannel* getMapChannel(int i) override;
  void makeFaceNormals() override {}
  static RectangleMesh& instance();

private:
  Vector vertices[4];
  Vector normal;
  int faces[6];
  int faceNormals[6];
};

class RectangleLightGeomGen : public GeometryGenerator, public TeskShadeData, public DefaultTeskShadeData,
                              public MappedSurface {
public:
  explicit RectangleLightGeomGen(RectangleLight& light) : light(light), shader(light) {}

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

  // MappedSurface: uvw (1 - u, v, 0) of the hit point.
  Transform getLocalUVWTransform(const TeskContext& context, int channel) override;

  int firstPrimitiveId = 0;

private:
  class Shader : public Shadeable {
  public:
    explicit Shader(RectangleLight& light) : light(light) {}
    void shade(TeskContext& rc) override;
    RectangleLight& light;
  };
  RectangleLight& light;
  Shader shader;
};

}  // namespace TUtils
