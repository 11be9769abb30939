// The core's shading operation sets, as BSDF plug-ins fill them: a BSDF object
// per shading point derives from BRDFSampler first and BSDFSampler second, so
// one object carries both tables; the core holds the BSDFSampler part.
// Also the sampler interfaces through which a BSDF lets the core's adaptive
// sampler trace its own child rays, the render-channel records and writer,
// and the glossy interpolation map.
//
// Probabilities of sampled directions are in units where uniform hemisphere
// sampling has probability 1; 1e18 stands for an unlimited distance and for
// the probability of a mirror direction.
#pragma once
#include "framework/base/Vector.h"
#include "framework/base/TeskCoreApi.h"

#include <cstdint>

namespace TUtils {

class TeskContext;
class TeskVolume;

// Which side of a surface a BRDF view is asked for. The core asks for the
// front first, then, for a back-side hit that the front gave no BRDF, the
// back; a two-sided BSDF answers the back for back-side hits.
enum BSDFSide : int { bsdfSideFront = 0, bsdfSideBack = 1 };

// Flags of BRDFSampler::eval: which parts of the BSDF a light sample feeds.
constexpr int evalFlagDiffuse = 1;
constexpr int evalFlagSpecular = 2;

// Render channels the core reserves for BSDF outputs.
constexpr int channelReflection = 102;         // the reflection layer's shaded colour
constexpr int channelRefraction = 103;         // the refraction layer's shaded colour
constexpr int channelSelfIllumination = 104;
constexpr int channelReflectionFilter = 118;   // the reflection layer's colour
constexpr int channelReflectionRaw = 119;      // the traced reflection before its layer's colour
constexpr int channelRefractionFilter = 120;
constexpr int channelRefractionRaw = 121;
constexpr int channelScreenNormal = 131;       // the shading normal in the screen's frame
constexpr int channelReflectionAlpha = 139;    // the alpha of the traced reflection
constexpr int channelReflectGlossiness = 135;
constexpr int channelReflectHilightGlossiness = 136;
constexpr int channelRefractGlossiness = 137;
constexpr int channelSSS = 133;                // the subsurface scattering's multiple and single scattering
constexpr int channelSSSLight = 107;           // its single scattering of the lights, negated
// The core's own velocity channel: the motion of the camera ray's first hit
// over the shutter, world space (ObjectShadeInstance::getVelocity). Asking
// for it makes geometry keep its velocities also without motion blur.
constexpr int channelVelocity = 113;

// Three render-channel identifiers: shaded result, filter colour and raw
// traced colour; -1 is a channel that is not wanted.
struct RenderChannelsInfo {
  int resultChannel = -1;
  int filterChannel = -1;
  int rawChannel = -1;
};
TESK_CORE_API extern RenderChannelsInfo reflectChannels;
TESK_CORE_API extern RenderChannelsInfo refractChannels;

// What the core's render channels receive from one context. The stand-in
// render loop collects the channels a scene asks for (collectsChannel);
// tests record through their own writer.
class TESK_CORE_API RenderChannelWriter {
public:
  virtual ~RenderChannelWriter();
  // Writes a colour to a channel (first and second output operation).
  virtual void writeChannel(int channel, const Color& value) {}
  virtual void writeChannelExtra(int channel, const Color& value) {}
  virtual void writeChannelFloat(int channel, float value) {}
  // The colour last written to a channel for this context; false (and value
  // untouched) when the channel holds nothing.
  virtual bool readChannel(int channel, Color& value) const { return false; }
  // The colour buffer of a channel by identifier, for a BSDF to write into
  // while it shades; null when the channel is not rendered.
  virtual Color* getColorBuffer(int channel) { return nullptr; }
  virtual void reset(int mode) {}
  // Adds another writer's data, weighted.
  virtual void merge(const RenderChannelWriter& other, const Color& weight) {}
  virtual void scale(float x) {}
  // Scales the data per colour component.
  virtual void scaleColor(const Color& x) {}
  // Whether the writer holds channel data to merge.
  virtual bool hasData() const { return false; }

  // The operations of the core's Fragment (a writer is the fragment a
  // shading call collects into, see TeskFragment.h): adds a colour to what
  // the channel holds, and empties every channel (flag as reset's mode; 0).
  virtual void addToChannel(int channel, const Color& value) {
    Color held(0.0f);
    readChannel(channel, held);
    writeChannel(channel, held + value);
  }
  virtual int clear(int flag) {
    reset(flag);
    return 0;
  }
  // The next fragment of the FragmentList that holds this one, or null.
  RenderChannelWriter* nextFragment = nullptr;

  // Whether writes to a channel are kept: a BSDF computes a value only for
  // a channel that is collected. A writer that records everything says yes.
  virtual bool collectsChannel(int channel) const { return true; }
};

// A material's result at a hit: four colours, in this order.
struct ShadeResult {
  Color color;
  Color transparency;
  Color alpha;
  Color alphaTransparency;

  // Black colour and alpha, white transparency: nothing shaded yet.
  void clear() {
    color = Color(0.0f);
    transparency = Color(1.0f);
    alpha = Color(0.0f);
    alphaTransparency = Color(1.0f);
  }
  // Black colour, opaque: what a surface without a material to shade shows.
  void setOpaqueBlack() {
    color = transparency = alphaTransparency = Color(0.0f);
    alpha = Color(1.0f);
  }
  ShadeResult& operator+=(const ShadeResult& o) {
    color += o.color;
    transparency += o.transparency;
    alpha += o.alpha;
    alphaTransparency += o.alphaTransparency;
    return *this;
  }
  ShadeResult& operator*=(float x) {
    color *= x;
    transparency *= x;
    alpha *= x;
    alphaTransparency *= x;
    return *this;
  }
};

// Where a BSDF that integrates its own children collects their results: the
// result block of four colours followed by the channel writer (may be null).
struct ShadeAccumulation {
  ShadeResult result;
  RenderChannelWriter* channels = nullptr;
};

class BRDFSampler;

// One shading point's BRDF as the core lights and traces it. Operations
// marked "the core's" run the stand-in core's own shading.
class TESK_CORE_API BRDFSampler {
public:
  virtual Color getDiffuseColor(Color& lightMult) = 0;
  // The context's diffuse normal.
  virtual Vector getDiffuseNormal(const TeskContext& rc);
  virtual Color getLightMult(Color& lightMult) = 0;
  // A light sample from `direction` (unit, towards the light): lightColor is
  // the light's colour over its sample density (see the file comment), both
  // light colours may be multiplied by what passes to the layers below.
  virtual Color eval(const TeskContext& rc, const Vector& direction, Color& lightColor, Color& origLightColor,
                     float probLight, int flags) = 0;
  virtual void multiplyLight(float) {}
  virtual void lightFinished(int) {}
  virtual int useIrradianceMap() { return 1; }
  // The core's: lights, diffuse lighting and traced children of this BRDF.
  virtual void traceForward(TeskContext& rc, int doDiffuse);
  virtual int getSubdivs(const TeskContext&) { return 0; }
  virtual Color getTransparency(const TeskContext&) { return Color(0.0f); }
  virtual Color filterTracedColor(const TeskContext&, const Color& traced) { return traced; }
  // Per component max(0, 1 - t), t from getTransparency.
  virtual Color getAlphaContribution(const TeskContext& rc, const Color& c);
  // A child context for this BRDF's secondary rays, or null; `streamId`
  // names the sample stream, `pass` is the integer traceForward received
  // (0 traced reflections and refractions, 1 diffuse lighting, 2 none).
  virtual TeskContext* getNewContext(TeskContext& rc, int& streamId, int pass) { return nullptr; }
  // Aims the child for the sample number u (0..1); returns the sample's
  // weight, 0 for a sample that is not traced.
  virtual float setupContext(const TeskContext& parent, TeskContext& child, float u, int pass) { return 0; }
  virtual RenderChannelsInfo* getRenderChannels() { return nullptr; }
  virtual int getNumSubBRDFs() { return 0; }
  virtual BRDFSampler* getSubBRDF(int, Color&) { return nullptr; }
  virtual Color getSelfIllumination(const TeskContext&) { return Color(0.0f); }

protected:
  ~BRDFSampler() = default;
};

class BSDFInterface;

class TESK_CORE_API BSDFSampler {
public:
  // The BRDF view of this object for a side, or null.
  virtual BRDFSampler* getBRDF(BSDFSide side) = 0;
  // The core's: runs traceForward of the side's BRDF (sideBRDF; the one
  // shadeThroughBSDF already chose when it calls this).
  virtual void traceBSDFForward(TeskContext& rc, int doDiffuse);
  // The BRDF that shades the context's hit: the front one, else on a hit from
  // the back the back one; null for none. The one rule of the side, for the
  // core's trace and for its shading BRDF.
  BRDFSampler* sideBRDF(const TeskContext& rc);
  // The volume inside the surface, or null (the core's: null).
  virtual TeskVolume* getVolume(const TeskContext& rc);
  // The core's: what the BSDF lets through at the context's hit, the
  // transparency of the side's BRDF (black without one).
  Color getBSDFTransparency(const TeskContext& rc);

protected:
  ~BSDFSampler() = default;

private:
  friend void shadeThroughBSDF(TeskContext& context, BSDFInterface* provider);
  // The side's BRDF while shadeThroughBSDF traces this BSDF, so that the
  // side is chosen once per hit; null otherwise.
  BRDFSampler* chosenBRDF = nullptr;
};

// One sample at a time for the core's adaptive sampler.
class TESK_CORE_API AdaptiveColorSampler {
public:
  // Traces one sample through `child` for the number u; `weight` receives
  // the sample's weight (0: not traced).
  virtual Color sample(TeskContext& parent, TeskContext& child, float u, float& weight) = 0;
  virtual void scaleResult(float x) = 0;

protected:
  ~AdaptiveColorSampler() = default;
};

// The record an interpolation map keeps per estimate: the colour in shared
// exponent form, three floats and a distance.
struct IrradianceSampleRecord {
  uint8_t rgbe[4] = {0, 0, 0, 0};
  float values[3] = {0, 0, 0};
  float distance = 0;
};

struct IrradianceMapSample;

// Fresh estimates for an interpolation map.
class TESK_CORE_API IrradianceSampler {
public:
  // A glossy map's estimate: the value, packed into the record.
  virtual Color estimate(Color& result, TeskContext& rc, IrradianceSampleRecord& record) = 0;
  // A stored map's estimate (TeskIrradianceMap.h): the value at the context,
  // packed into the sample's colour when one is given. The default packs
  // what estimate answers.
  virtual Color estimateSample(TeskContext& rc, IrradianceMapSample* record);
  // The radius a stored map's look-up interpolates its samples over; 0: no
  // interpolation, every look-up outside a pre-pass takes a fresh estimate.
  virtual float getLookupRadius() { return 0; }

protected:
  ~IrradianceSampler() = default;
};

// A glossy interpolation map: answers a glossy lobe's traced colour at a
// point, asking the sampler for fresh estimates where it has none.
class TESK_CORE_API GlossyInterpolationMap {
public:
  virtual ~GlossyInterpolationMap();
  virtual Color interpolate(TeskContext& rc, IrradianceSampler& sampler, float exponent, const Color& filter) = 0;
};

// Sets the child's ray differentials for a reflected direction `dir` from
// the parent's (mirror reflection of the parent's direction differentials).
TESK_CORE_API void setReflectDerivs(const TeskContext& parent, TeskContext& child, const Vector& dir, float a,
                                    double b);

}  // namespace TUtils
