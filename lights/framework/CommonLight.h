// The light with the parameters every light has: on/off, transform, colour
// and shadow colour (each with an optional texture), shadows, photon
// subdivisions and multipliers, the cut-off threshold, the diffuse and
// specular switches and contributions, the motion-blur sample count, the
// global light level switch and four lists of render channels.
//
// frameBegin (one thread, nothing shading) refreshes every parameter and
// derives the frame state: the inverse transform, the affect and split
// flags and the per-motion-sample transforms. Shading reads only that state.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/RenderChannelIds.h"
#include "framework/base/Matrix.h"
#include "framework/base/Subdivisions.h"
#include "framework/base/Table.h"
#include "lights/framework/TeskLight.h"

namespace TUtils {

class TextureInterface;
class TeskPhotonContext;

class CommonLight : public TeskLight {
public:
  explicit CommonLight(TeskPluginDesc* desc) : TeskLight(desc) {}
  static void declareParams(ParamBlock<CommonLight> p);

  void renderBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;

  int getDiffusePhotonCount() override { return enabled ? squaredSubdivs(photonSubdivs) : 0; }
  int getCausticPhotonCount() override { return enabled ? squaredSubdivs(causticSubdivs) : 0; }
  void addRenderChannel(int id) override { channels.append(id); }
  int getRenderChannelCount() override { return channels.count(); }
  int getRenderChannel(int index) override { return channels[index]; }

  // The light's position (n = 1: the transform's offset; else the motion
  // samples interpolated at the ray time tau in [0, 1]).
  TracePoint positionAt(double tau) const;
  // The weights of the motion samples at tau: samples i and i+1, weight f on i+1.
  void motionSampleAt(double tau, int& i, float& f) const;
  // The light-to-world and world-to-light transforms at tau: the frame's
  // (n = 1), else the two motion samples around tau blended entry by entry
  // (not made orthogonal again).
  TraceTransform transformAt(double tau) const;
  TraceTransform inverseAt(double tau) const;
  // Whether the render's shadows switch and the light's are both on.
  bool shadowsOn() const;
  // The shading point, and the origin its shadow rays leave from (moved off
  // the surface by shadowBias, unless the point lies on no side).
  static TracePoint shadingPoint(const TeskContext& rc);
  TracePoint shadowOrigin(const TeskContext& rc) const;
  // The flags of a sample: the affect flags, without specular light where
  // the context takes no specular light (a GI ray under the caustics rule).
  int sampleFlags(const TeskContext& rc, int flags) const;
  // The render's brightness factor of light cut-offs (1 without a render).
  float brightnessFactor() const;
  // The BRDF's answer to one light sample from `dir` of colour `lit`
  // (`unshadowed` before shadows) and density `density`: with the split
  // flag one eval per part the sample flags name, scaled by its
  // contribution and added to `diffuseSum` or `specularSum` where that
  // channel list is not empty; else one eval with the flags.
  Color evalSampleThroughBRDF(BRDFSampler& brdf, const TeskContext& rc, const Vector& dir, const Color& lit,
                              const Color& unshadowed, float density, int flags, Color& diffuseSum,
                              Color& specularSum) const;
  // Writes a light's result and its raw, diffuse and specular parts to the
  // context's render channels of the four lists (nothing without a writer).
  void writeChannels(TeskContext& rc, const Color& result, const Color& raw, const Color& diffuse,
                     const Color& specular) const;
  // A photon's time in [0, 1]: 0 with motion blur off; else one number of
  // the photon's stream, uniform at shutter efficiency 1, drawn towards the
  // tent 4 min(t, 1 - t) as the efficiency falls to 0.5 and below.
  double photonTime(TeskPhotonContext& pc) const;

  // Parameters.
  int enabled = 1;
  Transform transformParam = Transform::identity();  // "transform"
  Color color{1, 1, 1};
  TextureInterface* color_tex = nullptr;
  int shadows = 1;
  Color shadowColor{0, 0, 0};
  TextureInterface* shadowColor_tex = nullptr;
  float shadowBias = 0;
  int photonSubdivs = 500, causticSubdivs = 1000;
  float diffuseMult = 1, causticMult = 1, cutoffThreshold = 0.001f;
  int affectDiffuse = 1, affectSpecular = 1, bumped_below_surface_check = 0;
  int nsamples = 0;
  float diffuse_contribution = 1, specular_contribution = 1;
  int use_global_light_level = 1;

  // Frame state.
  TraceTransform transform;     // light to world
  TraceTransform itransform;    // world to light
  int affectFlags = 0;          // lightFlagDiffuse, lightFlagSpecular
  int splitFlag = 0;            // diffuse and specular are evaluated apart
  int motionSamples = 1;        // n
  double shutterOpen = 0, shutterClose = 1;
  TeskRenderer* renderer = nullptr;  // of the current render

  // Render-channel ids.
  Table<int> channels{100}, channels_raw{100}, channels_diffuse{100}, channels_specular{100};
  // Per motion sample (n >= 2).
  Table<TracePoint> positions{100};
  Table<TraceTransform> transforms{100}, itransforms{100};

protected:
  // The time of motion sample k of n.
  double sampleTime(int k) const;
};

// The motion samples around tau in [0, 1] of n >= 2: samples i and i + 1,
// weight f on i + 1 (at tau 1: the last pair, f = 1).
void motionSampleWeights(int n, double tau, int& i, float& f);
// (1 - w) a + w b, entry by entry.
TraceTransform blendLightTransforms(const TraceTransform& a, const TraceTransform& b, float w);

// The inverse of a light transform (zero matrix and offset for a singular one).
TraceTransform invertLightTransform(const TraceTransform& t);

}  // namespace TUtils
