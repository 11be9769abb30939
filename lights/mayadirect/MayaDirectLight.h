// The Maya-style directional light (MayaLightDirect): parallel light from
// the light's local +z axis, with soft shadows that spread the direction
// over a cone (shadowRadius as the tangent of its half angle, or in degrees
// with shadowRadiusMode 1), colour, intensity, shadow colour and shadow
// radius each replaceable by a texture evaluated in the light's own frame
// (LightDirectSurface: a texture sees the shading point's x and y there),
// render channels and irradiance-map storage. Built on TeskLight alone: it
// carries its own parameters, channel lists, motion samples and per-thread
// samplers (MayaShadowSampler). It emits no photons: its photon counts are 0.
// Real-time record kind 1.
//
// Threads: illuminate, newSampler/releaseSampler and the samplers run on any
// render thread at once, each thread on its own pool; they read only the
// frame state.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/Table.h"
#include "lights/framework/LightSurface.h"
#include "lights/framework/TeskLight.h"
#include "shading/brdflib/BRDFPool.h"

namespace TUtils {

class MayaDirectLight;
class TextureInterface;
class TextureFloatInterface;

// A shading point seen in the light's frame: uvw (x, y, 0), the inverse
// frame as the mapping's basis.
class LightDirectSurface : public LightSurface {
public:
  Transform getLocalUVWTransform(const TeskContext& rc, int channel) override;
  TraceTransform inverse;  // world to light at the shading time
};

// One shading point's light: the frame, colours and shadow-ray origin are
// fixed by setUp; then either illuminate's integration (evalSample, scale)
// or the core's sample by sample (init, sample, result).
class MayaShadowSampler : public LightSampleCallback, public LightSampler {
public:
  // Evaluates the light's textures at the point (in the light's frame).
  void setUp(TeskContext& rc, MayaDirectLight& light, IrradSample* irradiance);

  Color evalSample(TeskContext& rc, TeskContext& shadowContext, float u) override;
  void scale(float factor) override;

  int getSubdivs() override;
  TeskContext* init(TeskContext& rc, BRDFSampler& brdf, int& samplerId, int& flags) override;
  float sample(TeskContext& rc, TeskContext& shadowContext, float u) override;
  void result(TeskContext& shadowContext, LightSample& out) override;
  float getLightPdf(TeskContext&) override { return 1e18f; }
  void getSamplePdfs(TeskContext&, float&, float&) override {}

  TracePoint origin;  // of the shadow rays
  MayaDirectLight* light = nullptr;
  BRDFSampler* brdf = nullptr;
  TraceTransform frame;  // the light's at the shading time
  Color lightColor, shadowColor;
  Vector baseDirection;  // unit, towards the light
  int flags = 0;         // lightFlag bits
  LightDirectSurface surface;
  bool splitChannels = false;
  Color raw, diffuse, specular;
  IrradSample* irradiance = nullptr;
  Vector gradient[3];
  Vector direction;  // of the last sample, unit
  bool noSoftSamples = false;  // the point takes no soft-shadow samples (an interpolation map's ray)
};

class MayaShadowSamplerPools : public PerThreadPools<MayaShadowSampler> {};

class MayaDirectLight : public TeskLight, public RTLightInterface {
public:
  // The id it hands the core's sampling (it registers no sampler of its own).
  static constexpr int samplerIdentifier = int(0x975821A2u);

  explicit MayaDirectLight(TeskPluginDesc* desc) : TeskLight(desc) {}
  ~MayaDirectLight() override;
  static void declareParams(ParamBlock<MayaDirectLight> p);
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  void renderBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;

  Color illuminate(TeskContext& rc, BRDFSampler& brdf, IrradSample* irradiance) override;
  // No photons of its own: none are asked for.
  int getDiffusePhotonCount() override { return 0; }
  int getCausticPhotonCount() override { return 0; }
  LightSampler* newSampler(TeskContext& rc) override;
  void releaseSampler(TeskContext& rc, LightSampler* sampler) override;
  int getLightKind() override { return 0; }
  void addRenderChannel(int id) override { channels.append(id); }
  int getRenderChannelCount() override { return channels.count(); }
  int getRenderChannel(int index) override { return channels[index]; }

  RTLightData* getRTLightData() override;
  void freeRTLightData(RTLightData* record) override { deleteRTLightData(record); }

  // The frame, colour (times intensity) and shadow colour at the point.
  void evalAtContext(TeskContext& rc, MayaShadowSampler& s);
  // Whether shadows are traced (the light's and the render's switch).
  bool shadowsOn() const;
  // The radius of the sample cone (its half angle's tangent) at the point.
  float radiusAt(TeskContext& rc) const;

  // Parameters.
  Color color{1, 1, 1}, shadowColor{0, 0, 0};
  TextureInterface* color_tex = nullptr;
  TextureInterface* shadowColor_tex = nullptr;
  float intensity = 1;
  TextureFloatInterface* intensity_tex = nullptr;
  Transform transformParam = Transform::identity();
  float shadowBias = 0;
  int photonSubdivs = 500, causticSubdivs = 1000;
  int shadows = 1;
  float shadowRadius = 0;
  int shadowRadiusMode = 0;
  TextureFloatInterface* shadowRadius_tex = nullptr;
  int shadowSubdivs = 8;
  int enabled = 1;
  int nsamples = 0;
  int storeWithIrradianceMap = 0;
  int affectDiffuse = 1, affectSpecular = 1;

  // Frame state.
  TraceTransform transform;
  Vector lightDirection{0, 0, 1};
  int softShadows = 0;
  int affectFlags = 0;
  int motionSamples = 1;
  TeskRenderer* renderer = nullptr;
  Table<TraceTransform> motionTransforms{100};
  Table<Color> motionColors{100}, motionShadowColors{100};
  Table<float> motionIntensities{100};
  MayaShadowSamplerPools* pools = nullptr;
  Table<int> channels{100}, channelsRaw{100}, channelsDiffuse{100}, channelsSpecular{100};
};

}  // namespace TUtils
