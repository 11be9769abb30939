// The core's material for hits whose node has none: a grey Lambert surface
// that shades whichever side the ray arrives from (the shared library's
// TwoSidedDiffuseBRDF, from per-thread pools) and weights its
// light samples against its own cosine samples with the power heuristic.
// begin() sizes the pools for the render's threads; newBSDF and deleteBSDF
// then run on every render thread without a lock.
#pragma once
#include "platform/core/TeskMaterial.h"

#include <memory>

namespace TUtils {

class DefaultMaterial : public BSDFInterface {
public:
  DefaultMaterial();
  ~DefaultMaterial() override;
  PluginBase* getPlugin() override { return nullptr; }

  void begin(int threadCount);
  void end();

  BSDFSampler* newBSDF(TeskContext& context, int flags, void* b) override;
  void deleteBSDF(TeskContext& context, BSDFSampler* bsdf, void* b) override;
  // Its diffuse BSDFs let nothing through.
  bool opaqueToShadows() override { return true; }

  float albedo = 0.6f;
  bool powerHeuristic = true;

private:
  struct Pools;
  std::unique_ptr<Pools> pools;
};

}  // namespace TUtils
