// The rectangle light (LightRectangle): the rectangle [-u_size, u_size] x
// [-v_size, v_size] of its transform's XY plane, emitting along local -Z
// (both ways when doubleSided), optionally coloured by a texture over its
// surface, or a portal that lets the environment in.
//
// Untextured, direct light is sampled uniformly in the solid angle the
// rectangle subtends, as two spherical triangles (RectSampler); textured,
// by points of the texture importance table (LightTexture), built once per
// frame. The visible quad goes into the ray server as two triangles
// (RectangleLightGeomGen.h); the real-time record carries the whole table.
//
// Surface coordinates (u, v) in [0, 1]^2 map to C + (2u - 1) U + (2v - 1) V
// (U, V the world half axes); a texture sees (1 - u, v, 0).
//
// Threads: as PooledAreaLight (its pools hold the RectSamplers); the table is built in frameBegin and read without a lock.
#pragma once
#include "lights/plugins/arealight/LightTexture.h"
#include "lights/plugins/arealight/PooledAreaLight.h"
#include "lights/rectangle/RectangleLightGeomGen.h"

namespace TUtils {

class RectangleLight;

// The light at one time: unit axes, half sizes, centre, emitting normal.
struct RectFrame {
  Vector U, V;        // unit first and second axes
  Vector Z;           // the transform's third column as it holds it
  Vector N;           // -normalise(Z)
  TracePoint C;
  float hu = 1, hv = 1;
  Vector corners[4];  // c0 .. c3
  TraceTransform inverse;
  // (u, v) in [0, 1]^2 of a world point (through the inverse frame).
  void uvOf(const TracePoint& x, float& u, float& v) const;
};

// One motion sample of the light.
struct RectMotionRecord {
  float hu = 1, hv = 1;
  Vector corners[4];
  TraceTransform transform;  // unit first and second columns
  TraceTransform inverse;
};

// A spherical triangle from three unit directions (Arvo's stratified
// sampling: a direction uniform in its solid angle from two numbers).
struct SphericalTriangle {
  double cosAlpha = 0, cosBeta = 0, cosGamma = 0;
  Vector cPerp;  // unit vector of C - (C . A) A
  double sinAlpha = 0, sinAlphaCosC = 0, sinGamma = 0;
  Vector A, B, C;
  double alpha = 0, beta = 0, gamma = 0;
  double area = 0;
  bool setup(const Vector& a, const Vector& b, const Vector& c);
  Vector sample(double xi, double u1) const;
};

class RectSampler : public PhotoAreaLightSampler {
public:
  float init(TeskContext& rc, float& mult, BRDFSampler* brdf) override;
  bool sampleSurface(TeskContext& rc, float u, float v, AreaLightSample& out) override;
  double getMaxDist(TeskContext&) override { return 1e18; }

  SphericalTriangle tri1, tri2;
  float minDiagCos = 1;
  double solidAngle = 0;
  double tri1Fraction = 0.5;
  RectFrame frame;
  Color color;
  float intensityFactor = 1;
  bool behind = false;
};

// The texture's colour source: the rectangle at (u, v), as the transform
// parameter places it with the parameter half sizes.
class RectTexSampler : public TexSampler, public TeskShadeData, public MappedSurface {
public:
  Color evalTexture(TeskContext& context, TextureInterface* texture, float u, float v) override;
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskShadeData*>(this); }
  Transform getLocalUVWTransform(const TeskContext& context, int channel) override;

  Transform transform = Transform::identity();
  float uSize = 1, vSize = 1;
};

// The toon part (EXT_TESKTOON_INTERFACE): the light has no toon outline.
class RectToonPart : public PluginInterface {
public:
  explicit RectToonPart(PluginBase* owner) : owner(owner) {}
  PluginInterfaceId getId() override { return EXT_TESKTOON_INTERFACE; }
  const char* getName() override { return "EXT_TESKTOON_INTERFACE"; }
  PluginBase* getPlugin() override { return owner; }
  virtual int getToonFlags() { return 0; }

private:
  PluginBase* owner;
};

class RectangleLight : public PooledAreaLight<RectSampler, 1> {
public:
  explicit RectangleLight(TeskPluginDesc* desc);
  static void declareParams(ParamBlock<RectangleLight> p);
  PluginInterface* getInterface(PluginInterfaceId id) override;

  void renderBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;

  // LightInterface.
  Color illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) override;
  void emitPhoton(TeskPhotonContext& pc, int second, float energy) override;
  void getEmissionPdfs(TeskContext& rc, float& positionPdf, float& directionPdf) override {
    getSamplePdfs(rc, positionPdf, directionPdf);
  }
  void getEmissionDirPdf(TeskContext& rc, const Vector& dir, float& directionPdf) override;
  int getLightKind() override { return 1; }

  // GeomGenInterface.
  void addGeometry(TeskRenderer* renderer) override;

  // The area-light contract.
  float getPowerDivisor(bool atTime, double time) override;
  void prepareEmitter(TeskRenderer* renderer) override;
  float getPdf(double time, const Vector& point, const Vector& dir, TeskContext& rc) override;
  Vector getNormal(TeskContext& rc) override { return frameAt(rc.rayTime).N; }
  Color getEmission(TeskContext& rc, Color& transparency) override;
  void getSamplePdfs(TeskContext& rc, float& positionPdf, float& directionPdf) override;

  // RTLightInterface.
  int getRTLightKind() override { return 64; }
  RTLightData* getRTLightData() override;
  int writeRTTextureSource(OCLData* realtimeData) override;

  // The light's frame at the ray time tau in [0, 1].
  RectFrame frameAt(double tau) const;
  // The photometric multiplier at tau.
  float intensityAt(double tau) const;
  bool textured() const { return lightTexture.texture != nullptr; }
  // The direction factor of a unit direction d arriving at the light.
  float directionFactor(const Vector& d, double tau) const;

  RectToonPart toonPart{static_cast<TeskPlugin*>(this)};
  float uSize = 1, vSize = 1;
  int ignoreLightNormals = 1;
  int motionBlurOn = 0;
  Vector corners[4];
  Vector center;
  Table<RectMotionRecord> motionRecords{100};
  RectangleLightGeomGen geomGen;
  LightTexture lightTexture;
};

}  // namespace TUtils
