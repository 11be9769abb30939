// The mesh light (LightMesh): any mesh geometry plug-in with EXT_MESH_INFO
// (GeomStaticMesh) as an area light that emits from the e1 x e2 side of its
// triangles (both sides when doubleSided). Direct light samples points by
// area (MeshLightInfo.h); an optional texture colours the light, evaluated
// on the light's own mesh instance or read from a per-frame grid
// (CachedLightTexture.h), and its mean becomes the light's colour. The
// light's own MeshInstance of the geometry, rendered with MeshLightMtl,
// makes the surface visible; its hits run the area-light shading.
//
// Ownership: the light holds one use of the geometry's compiled mesh per
// motion sample (from frame set-up or addGeometry to removeGeometry), its
// mesh instance (to removeGeometry), the sampling records, grids, normal
// tables and one shading context per render thread (to frameEnd), and its
// sampler pools (renderBegin to renderEnd).
//
// Threads: as PhotoAreaLight. The records, grids and tables are built in
// frameBegin and only read while shading; the live texture evaluation
// writes only the shading context of its own thread.
#pragma once
#include "lights/mesh/CachedLightTexture.h"
#include "lights/mesh/MeshLightInfo.h"
#include "lights/plugins/arealight/PhotoAreaLight.h"
#include "lights/plugins/arealight/PhotoAreaLightSampler.h"
#include "platform/core/TeskMaterial.h"

namespace TUtils {

class BaseInstance;
class MeshInfo;
class MeshInfoInterface;
class MeshLight;
class QueryShadeDataInterface;
class StaticGeomSourceInterface;
struct IntersectionData;

// The surface sampler of a mesh light: points by area over the triangles.
class MeshLightPhotoSampler : public PhotoAreaLightSampler {
public:
  float init(TeskContext& rc, float& mult, BRDFSampler* brdf) override;
  bool sampleSurface(TeskContext& rc, float u, float v, AreaLightSample& out) override;

  MeshLight* meshLight = nullptr;
  int areaSampling = 1;
};

// The material of the light's mesh instance: its hits are the light's
// surface.
class MeshLightMtl : public MaterialInterface {
public:
  explicit MeshLightMtl(MeshLight& light) : light(light) {}
  void shade(TeskContext& rc, Shadeable& shadeData) override;
  PluginBase* getPlugin() override;

private:
  MeshLight& light;
};

class MeshLight : public PhotoAreaLight, public MeshLightInfo, public RTLightInterface,
                  public InfiniteGeomGenInterface {
public:
  static constexpr int meshAreaFlags = areaNoDecay | areaLightPortal | areaDoubleSided;
  // Meshes of this many faces or more get no normal tables.
  static constexpr int normalTableFaceLimit = 10000;

  explicit MeshLight(TeskPluginDesc* desc);
  ~MeshLight() override;
  static void declareParams(ParamBlock<MeshLight> p);
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  void renderBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;

  // LightInterface.
  Color illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) override;
  void emitPhoton(TeskPhotonContext& pc, int second, float energy) override;
  void getEmissionPdfs(TeskContext& rc, float& positionPdf, float& directionPdf) override;
  void getEmissionDirPdf(TeskContext& rc, const Vector& dir, float& directionPdf) override;
  int getLightKind() override { return 1; }

  // GeomGenInterface.
  void addGeometry(TeskRenderer* renderer) override;
  void removeGeometry(TeskRenderer* renderer) override;

  // The area-light contract.
  float getPowerDivisor(bool atTime, double time) override;
  void prepareEmitter(TeskRenderer* renderer) override;
  float getPdfForRay(TeskContext& rc) override;
  float getPdf(double time, const Vector& point, const Vector& dir, TeskContext& rc) override;
  Vector getNormal(TeskContext& rc) override { return rc.rayresult.gnormal; }
  bool isOwnSurfaceHit(const TeskContext& rc) const override;
  Color getEmission(TeskContext& rc, Color& transparency) override;
  PhotoAreaLightSampler* newSurfaceSampler(TeskContext& rc) override;
  void releaseSurfaceSampler(TeskContext& rc, PhotoAreaLightSampler* sampler) override;
  bool isBelowCutoff(TeskContext& rc, float value) override;
  void getSamplePdfs(TeskContext& rc, float& positionPdf, float& directionPdf) override;

  // RTLightInterface.
  int getRTLightKind() override { return 64; }
  RTLightData* getRTLightData() override;
  void freeRTLightData(RTLightData* record) override { deleteRTLightData(record); }

  // MeshLightInfo.
  int getSampleCount() override { return motionSamples; }
  int getSubdivs() override { return subdivs; }
  int getStoreWithIrradianceMap() override { return storeWithIrradianceMap; }
  float getShadowBias() override { return shadowBias; }
  int getLightFlags() override { return affectFlags; }
  int getShadows() override { return shadows; }
  int getLightPortal() override { return lightPortal; }
  int isDoubleSided() override { return doubleSided; }
  int getIgnoreLightNormals() override { return ignoreLightNormals; }
  int getVertexCount(int sample) override;
  Vector getWorldVertex(int vertex, int sample) override;
  int getFaceCount(int sample) override;
  void getFaceVertices(int face, int sample, int out[3]) override;
  void textureHook() override {}
  AColor lookupCachedColor(double time, float u, float v) override;
  AColor evalTextureColor(double time, int face, const Vector& weights, int threadIndex) override;
  float getDiffuseContribution() override { return diffuse_contribution; }
  float getSpecularContribution() override { return specular_contribution; }
  double drawPhotonTime(TeskPhotonContext& pc) override;

  // Whether the light is textured this frame (for sampling and caching).
  bool textured() const { return tex && use_tex && lightPortal == normalLight; }
  // The light's colour without its texture at a time (alpha 1).
  AColor plainColorAt(double time) const;
  // The intensity multiplier at a time (1 while the grids are built).
  float intensityAt(double time) const;
  // The transform of motion sample i (the frame's with one sample).
  const TraceTransform& sampleTransform(int i) const;
  // The grid resolution the cache is built with: tex_resolution, brought
  // into [1, 8192] (reported once a frame when outside).
  int cacheResolution();

  // Parameters.
  PluginBase* geometry = nullptr;
  int ignoreLightNormals = 1;
  TextureInterface* tex = nullptr;
  int use_tex = 0;
  int tex_resolution = 256;
  int cache_tex = 1;

  // Frame state.
  int buildingCache = 0;
  Table<CachedLightTexture*> cachedTextures{100};
  PerThreadPools<MeshLightPhotoSampler> surfaceSamplerPools;
  StaticGeomSourceInterface* geomSource = nullptr;
  BaseInstance* meshInstance = nullptr;
  QueryShadeDataInterface* shadeQuery = nullptr;
  MeshInfoInterface* meshInfoSource = nullptr;
  Table<MeshInfo*> meshData{100};
  TeskShadeData* frameShadeData = nullptr;
  Table<TeskShadeData*> segmentShadeData{100};
  Table<Matrix> normalMatrices{100};
  Table<Vector*> faceNormals{100}, cornerNormals{100};
  int threadCount = 1;
  TeskContext** threadContexts = nullptr;
  MeshLightMtl material{*this};
  bool warnedNoArea = false;

private:
  bool acquireMeshData(TeskRenderer* renderer);
  void releaseMeshData();
  void createMeshInstance(TeskRenderer* renderer);
  void deleteMeshInstance();
  // The instance's transforms and times for the frame (count: n).
  void instanceSamples(TeskRenderer* renderer, Table<TraceTransform>& transforms, Table<double>& times) const;
  void computeSampleNormals(int sample);
  void freeNormalTables();
  void fillHitRecord(int sample, int face, const Vector& w, IntersectionData& out);
  void prepareTexture(TeskRenderer* renderer);
  void freeCachedTextures();
  void releaseThreadContexts();
  void reportError(TeskRenderer* renderer, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
};

}  // namespace TUtils
