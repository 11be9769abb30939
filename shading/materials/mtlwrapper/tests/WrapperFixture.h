// What the wrapper tests share: the built tesk_MtlWrapper loaded with one
// wrapper (MtlWrapper or MtlWrapperMaya) over a base material of the test's
// own (FixedMaterial: a fixed result, reflection and refraction channels it
// writes, a BSDF it lends, and counts of its calls), and a shading context
// (MatteContext) whose background, direct light samples and GI the test sets.
#pragma once
#include "framework/Shadeable.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskSurfaceProperties.h"
#include "platform/testing/LoadedPlugin.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace TUtils::Testing {

// A BSDF that answers nothing: what FixedMaterial lends.
struct PlainBSDF : BRDFSampler, BSDFSampler {
  Color getDiffuseColor(Color&) override { return Color(0.0f); }
  Color getLightMult(Color&) override { return Color(0.0f); }
  Color eval(const TeskContext&, const Vector&, Color&, Color&, float, int) override { return Color(0.0f); }
  BRDFSampler* getBRDF(BSDFSide) override { return this; }
};

// A real-time description that writes one line and counts its calls.
struct FixedRT : RTMtlInterface {
  PluginBase* getPlugin() override { return nullptr; }
  int writeRTSource(const char*, const char*, const char* mode, ShaderSource& source, OCLData*) override {
    calls++;
    source.append(mode);
    return 1;
  }
  int calls = 0;
};

class FixedMaterial : public PluginBase, public MaterialInterface, public BSDFInterface {
public:
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_RTMTL) return &rt;
    if (id == EXT_MATERIAL) return static_cast<MaterialInterface*>(this);
    if (id == EXT_BSDF) return static_cast<BSDFInterface*>(this);
    return PluginBase::getInterface(id);
  }
  PluginBase* getPlugin() override { return this; }
  void shade(TeskContext& rc, Shadeable&) override {
    shades++;
    rc.mtlresult = result;
    if (rc.channels) {
      rc.channels->writeChannel(channelReflection, reflection);
      rc.channels->writeChannel(channelRefraction, refraction);
      rc.channels->writeChannel(channelReflectionAlpha, reflectionAlpha);
    }
  }
  BSDFSampler* newBSDF(TeskContext& rc, int, void*) override {
    lent++;
    seenProperties = rc.surfaceProperties;
    return &bsdf;
  }
  void deleteBSDF(TeskContext&, BSDFSampler* b, void*) override {
    if (b == &bsdf) lent--;
  }

  ShadeResult result = opaque(Color(0.2f, 0.4f, 0.6f));
  Color reflection{0, 0, 0}, refraction{0, 0, 0}, reflectionAlpha{0, 0, 0};
  int shades = 0, lent = 0;
  PluginBase* seenProperties = nullptr;
  PlainBSDF bsdf;
  FixedRT rt;

  static ShadeResult opaque(const Color& c) {
    ShadeResult r;
    r.color = c;
    r.transparency = r.alphaTransparency = Color(0.0f);
    r.alpha = Color(1.0f);
    return r;
  }
};

// The render channels a shading call wrote, added up per channel.
struct ChannelSums : RenderChannelWriter {
  void writeChannel(int id, const Color& c) override { sums[id] = c; }
  bool readChannel(int id, Color& c) const override {
    auto it = sums.find(id);
    if (it == sums.end()) return false;
    c = it->second;
    return true;
  }
  void reset(int) override { sums.clear(); resets++; }
  Color at(int id) const {
    auto it = sums.find(id);
    return it == sums.end() ? Color(0.0f) : it->second;
  }
  std::map<int, Color> sums;
  int resets = 0;
};

// One light sample handed to the BRDF the matte evaluates lights through.
struct LightSampleIn {
  Vector dir;
  Color shadowed, unshadowed;
};

class MatteContext : public TeskContext {
public:
  // A camera ray's hit at the origin on a surface of normal +z, seen from above.
  MatteContext() {
    rayresult.normal = rayresult.gnormal = rayresult.diffuseNormal = Vector(0, 0, 1);
    rayresult.distance = 1;
    hitFlags = hitFlagSurface;
    rayDir = Vector(0, 0, -1);
    rayFlags = rayFlagAllChannels;
    channelFlags = channelFlagAllChannels;
  }
  Color getEnvironment() override { return background; }
  // The scene's lights only, as the matte asks for them.
  Color evalLight(BSDFSampler& bsdf, LightScope scope) override {
    BRDFSampler* brdf = bsdf.sideBRDF(*this);
    if (!brdf || scope != LightScope::sceneLights) return Color(0.0f);
    Color sum;
    for (LightSampleIn s : lights) {
      sum += brdf->eval(*this, s.dir, s.shadowed, s.unshadowed, 1e18f, evalFlagDiffuse);
      brdf->lightFinished(1);
    }
    return sum;
  }
  void evalMatte(Color& unshadowed, Color& shadowed) override {
    unshadowed = giUnshadowed;
    shadowed = giShadowed;
  }

  Color background{0.5f, 0.5f, 0.5f};
  std::vector<LightSampleIn> lights;
  Color giUnshadowed{0, 0, 0}, giShadowed{0, 0, 0};
};

// The loaded wrapper over a FixedMaterial.
struct LoadedWrapper : LoadedPlugin {
  explicit LoadedWrapper(const char* type = "MtlWrapper") : LoadedPlugin("tesk_MtlWrapper", type, "wrap") {
    set("base_material", static_cast<PluginBase*>(&base));
  }
  // Shades rc through the wrapper's material part.
  ShadeResult shade(TeskContext& rc) {
    struct NoShadeData : Shadeable {
      void shade(TeskContext&) override {}
    } none;
    material->shade(rc, none);
    return rc.mtlresult;
  }
  // The record the wrapper put into the context (null for none).
  static const SurfacePropertiesRecord* recordOf(const TeskContext& rc) {
    DefaultTeskSurfaceProperties* p = surfacePropertiesOf(rc.surfaceProperties);
    return p ? &p->properties : nullptr;
  }

  FixedMaterial base;
};

}  // namespace TUtils::Testing
