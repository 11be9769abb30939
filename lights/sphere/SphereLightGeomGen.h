// The visible body of a sphere light: the generator of its triangles in the
// ray server, which fills the hit records of rays that hit them and answers
// for those hits: it shades them through the light's shadeSurface and
// reports the light's render identifier, primary visibility (not
// `invisible`) and object identifier.
//
// Owned by the light (a member, bound to it for its whole life). Hits are
// set up and shaded from any render thread; they only read the light's
// frame state.
#pragma once
#include "framework/DefaultTeskShadeData.h"
#include "framework/Shadeable.h"
#include "framework/TeskShadeData.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskRayServer.h"

namespace TUtils {

class SphereLight;

class SphereLightGeomGen : public GeometryGenerator, public TeskShadeData, public DefaultTeskShadeData {
public:
  explicit SphereLightGeomGen(SphereLight& light) : light(light), shader(light) {}

  // GeometryGenerator.
  int setupHit(const RayRecord& hit, IntersectionData& info) override;
  int setupHits(IntersectionData* values, const RayRecord* rays, const int* indices, int count) override;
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

  // The triangles' identifiers: first + 1 + face, face = 2 (i n + j) + k
  // for cell (i, j) and its triangle k, per motion segment 2 n^2 more.
  int firstId = 0;
  int segments = 20;  // n of the frame's tessellation

private:
  class Shader : public Shadeable {
  public:
    explicit Shader(SphereLight& light) : light(light) {}
    void shade(TeskContext& rc) override;
    SphereLight& light;
  };
  SphereLight& light;
  Shader shader;
};

// The point P(i, j) of the unit sphere's grid of n segments: latitude
// i / n pi - pi / 2, longitude j / n 2 pi.
Vector sphereGridPoint(int i, int j, int n);
// The corners of triangle k (0: A B C, 1: A C D) of cell (i, j).
void sphereCellTriangle(int i, int j, int k, int n, Vector out[3]);

}  // namespace TUtils
