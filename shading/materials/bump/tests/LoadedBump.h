// The built tesk_BRDFBump (or tesk_MtlBump) loaded into a test as the render
// program loads it (platform/testing/LoadedPlugin.h), one bump plug-in over a recording base that answers
// EXT_BSDF (and EXT_MATERIAL): its BSDFs keep the shading normal and hit
// point the context held when they were made and traced. Also the test
// textures, a uvw generator with a fixed frame and a channel writer that
// keeps what it was given.
#pragma once
#include "framework/base/PluginBase.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskTexture.h"
#include "platform/testing/LoadedPlugin.h"

#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace TUtils::BumpTest {

// A texture whose colour (and value: the red channel) is a function of the
// context's current point.
struct FieldTexture : PluginBase, TextureInterface, TextureFloatInterface {
  using Field = std::function<Color(const TracePoint&)>;
  explicit FieldTexture(Field f) : field(std::move(f)) {}
  explicit FieldTexture(const Color& c) : field([c](const TracePoint&) { return c; }) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
    if (id == EXT_TEXTURE_FLOAT) return static_cast<TextureFloatInterface*>(this);
    return nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  AColor getTexColor(TeskContext& rc) override { return AColor(field(rc.currentPoint), 1); }
  float getTexFloat(TeskContext& rc) override { return field(rc.currentPoint).r; }
  Field field;
};

// A uvw generator whose transform at every point is `frame`.
struct FrameUVWGen : PluginBase, UVWGenInterface {
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_UVWGEN ? static_cast<UVWGenInterface*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  Vector getUVW(TeskContext&, bool*) override { return Vector(0, 0, 0); }
  Vector getUVWFootprint(TeskContext&, bool*) override { return Vector(0, 0, 0); }
  Transform getUVWTransform(TeskContext& rc, bool* valid) override {
    flagsSeen = rc.rayFlags;
    *valid = true;
    return Transform(frame, Vector(0, 0, 0));
  }
  Matrix frame = Matrix::identity();
  unsigned flagsSeen = 0;
};

// The base's BSDF: it keeps the context's normal and point at its making
// and at its traceForward, and a transparency.
struct RecordingBSDF final : BRDFSampler, BSDFSampler {
  Color getDiffuseColor(Color&) override { return Color(1.0f); }
  Color getLightMult(Color&) override { return Color(1.0f); }
  Color eval(const TeskContext&, const Vector&, Color&, Color&, float, int) override { return Color(0.25f); }
  void traceForward(TeskContext& rc, int) override {
    tracedNormal = rc.rayresult.normal;
    tracedPoint = rc.rayresult.hitPoint;
    traces++;
  }
  Vector getDiffuseNormal(const TeskContext&) override { return madeNormal; }
  Color getTransparency(const TeskContext&) override { return transparency; }
  BRDFSampler* getBRDF(BSDFSide) override { return this; }
  Vector madeNormal, tracedNormal;
  TracePoint madePoint, tracedPoint;
  Color transparency{0.25f, 0.5f, 0.75f};
  int traces = 0;
};

// The base plug-in: one RecordingBSDF per newBSDF (kept until the test ends).
struct RecordingBase : PluginBase, BSDFInterface, MaterialInterface {
  PluginInterface* getInterface(PluginInterfaceId id) override {
    if (id == EXT_BSDF && bsdf) return static_cast<BSDFInterface*>(this);
    if (id == EXT_MATERIAL && material) return static_cast<MaterialInterface*>(this);
    return nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  BSDFSampler* newBSDF(TeskContext& rc, int, void*) override {
    made.emplace_back();
    RecordingBSDF& b = made.back();
    b.madeNormal = rc.rayresult.normal;
    b.madePoint = rc.rayresult.hitPoint;
    return &b;
  }
  void deleteBSDF(TeskContext&, BSDFSampler* bsdf, void*) override { deleted.push_back(bsdf); }
  void shade(TeskContext& rc, Shadeable&) override {
    shaded++;
    rc.mtlresult.color = Color(0.5f);
  }
  bool material = false, bsdf = true;
  std::deque<RecordingBSDF> made;
  std::vector<BSDFSampler*> deleted;
  int shaded = 0;
};

// Keeps the last colour per channel.
struct KeptChannels : RenderChannelWriter {
  void writeChannel(int channel, const Color& value) override { values[channel] = value; }
  std::map<int, Color> values;
};

class LoadedBump : public Testing::LoadedPlugin {
public:
  explicit LoadedBump(const char* type = "BRDFBump") : LoadedPlugin("tesk_" + std::string(type), type, "bump1") {}
  ~LoadedBump() {
    if (framed) tesk->frameEnd(&renderer);
  }

  // Another built library of the plug-in folder, for bases of its plug-ins.
  void load(const char* library) { LoadedPlugin::load("tesk_" + std::string(library)); }

  // A frame: the last one ends first (no render begins).
  void frame() {
    if (framed) tesk->frameEnd(&renderer);
    tesk->frameBegin(&renderer);
    framed = true;
  }

private:
  bool framed = false;
};

}  // namespace TUtils::BumpTest
