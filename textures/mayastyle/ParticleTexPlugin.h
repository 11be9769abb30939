// ParticleTex: the particles of one or more particle systems as a 3D
// texture. Each particle is a soft blob (weight (1 - d^2/r^2)^2 inside its
// radius r) with its own radius, amplitude and colour, taken from the
// particles' channels or from the parameters, which the age switches make
// curves over each particle's age. A lookup blends the blobs that reach the
// mapped point: Equal (sum, alpha 1 - prod(1 - w alpha)), Proportional
// (weighted by the falloff) or Biggest (per-channel maximum). In shift mode
// the blobs produce no colour: they push the uvw and reference point that
// `map` reads away from the particles.
//
// Every frameBegin gathers the particles of `particle_systems` (nodes whose
// "geometry" is a particle source), moves them into the uvw space by
// `source_transform` times the node's "transform", and builds a point tree
// over them; every lookup is one radius query. A particle whose position is
// not finite is left out; lists shorter than the positions fall back per
// particle; a source whose particle count and positions disagree gives the
// smaller number. A frame without particles keeps no tree of an earlier one.
//
// Ownership: the per-particle arrays live from frameBegin to frameEnd, the
// tree until the next build. Threads: frameBegin and frameEnd run alone;
// colorAt, the bounds and the bump run on every render thread at once,
// reading the frame's arrays and tree; the shift changes only the calling
// thread's context while `map` is evaluated, and restores it exactly.
#pragma once
#include "framework/ParamBlock.h"
#include "geometry/treekit/iKDTree.h"
#include "platform/core/TeskPluginList.h"
#include "textures/framework/MappedTexture.h"

#include <memory>

namespace TUtils {

class TeskPluginParameter;

class ParticleTexPlugin : public MappedTexture {
public:
  // blend_method values.
  static constexpr int blendEqual = 0;
  static constexpr int blendProportional = 1;
  static constexpr int blendBiggest = 2;
  // color_mode 1..6 and radius_mode 1..6 name channels; 0 or less none.
  static constexpr int lastChannelMode = 6;
  static constexpr int radiusFromSource = 1;
  // The particles' plain colour is "color", the common output's name: the
  // texture leaves that output out (other plug-ins name the texture itself).
  static constexpr int mappedFlags = hasUse3dMapping | ownColorParam;

  // The tree over the frame's particles: each is a box of zero size at its
  // position.
  class KDTree : public iKDTree {
  public:
    explicit KDTree(const ParticleTexPlugin& owner) : owner(owner) {}
    void getItemBox(int item, StaticBox& box) const override;

  private:
    const ParticleTexPlugin& owner;
  };
  class Collector;
  class ShiftedSurface;

  explicit ParticleTexPlugin(TeskPluginDesc* desc) : MappedTexture(desc, mappedFlags), tree(*this) {}
  ~ParticleTexPlugin() override;
  static void declareParams(ParamBlock<ParticleTexPlugin> p);

  AColor colorAt(TeskContext& rc, const Vector& uvw) override;
  AColor colorAtFiltered(TeskContext& rc, const Vector& uvw, const Vector&) override { return colorAt(rc, uvw); }
  void colorBoundsAt(AColor& lo, AColor& hi) override;
  Vector bumpAt(TeskContext& rc, const Vector& uvw, const Vector& footprint) override {
    return getBumpByDifferences3D(rc, uvw, footprint);
  }
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;
  // The library's mapped textures describe nothing to the real-time renderer.
  int writeRTSource(const char*, const char*, const char*, ShaderSource&, OCLData*) override { return 0; }

  // The frame's particles (null outside a frame with particles).
  int particleCount() const { return collected; }
  const Vector* positions() const { return particlePositions.get(); }
  const float* radii() const { return particleRadii.get(); }
  const AColor* colors() const { return particleColors.get(); }
  float getMaxRadius() const { return maxRadius; }
  const KDTree& getTree() const { return tree; }

  // Parameters, in the order they bind.
  int blendAlpha = 0;
  int blendMethod = blendProportional;
  int colorMode = 1;
  Color color{1, 1, 1};
  TextureInterface* map = nullptr;
  int radiusMode = radiusFromSource;
  float radius = 1;
  float amplitude = 1;
  int shiftMode = 0;
  float shift = 1;
  int radiusScale = 1;  // accepted; changes nothing
  int paColor = 0, paRadius = 0, paAmplitude = 0, paShift = 0;
  TeskPluginList particleSystems;
  TraceTransform sourceTransform;

private:
  void freeArrays();
  void collect(TeskRenderer* renderer, size_t total);
  AColor shifted(TeskContext& rc, const Vector& offset);

  std::unique_ptr<Vector[]> particlePositions;
  std::unique_ptr<float[]> particleRadii, particleAmplitudes, particleShifts;
  std::unique_ptr<AColor[]> particleColors;
  int collected = 0;
  float maxRadius = 0;
  Color constantColor{1, 1, 1};
  TeskRenderer* frameRenderer = nullptr;
  KDTree tree;
};

}  // namespace TUtils
