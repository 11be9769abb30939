// Instancer: places instances of scene nodes, one group per particle. Its
// `instances` list gives, per particle, an id, a transform, a transform
// velocity and the nodes to instance; at each frame it reads the list at
// every motion-blur sample, follows each particle id across the samples,
// asks each listed node (EXT_NODE_INSTANCING) for an instance with the
// particle's transforms at the sample times, and attaches the particle's
// sixteen per-particle channels of its last sample.
//
// The instances belong to the nodes; the plug-in keeps their numbers, their
// nodes and the per-sample channel records they point into until
// removeGeometry. Runs on the render loop's thread.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/PerParticleData.h"
#include "framework/TeskGeomGen.h"
#include "platform/core/TeskNodeInstancing.h"

#include <memory>
#include <vector>

namespace TUtils {

class Instancer : public TeskGeomGen {
public:
  explicit Instancer(TeskPluginDesc* desc) : TeskGeomGen(desc) {}
  ~Instancer() override;
  static void declareParams(ParamBlock<Instancer> p);

  // generate and clear.
  void addGeometry(TeskRenderer* renderer) override;
  void removeGeometry(TeskRenderer* renderer) override;

  int nsamples = 0;
  std::vector<int> instanceIds;                         // the nodes' instance numbers
  std::vector<NodeInstancingInterface*> instanceOwners;  // that made them, index-aligned
  std::unique_ptr<PerParticleData[]> sampleData;        // one record per time sample, or null
};

}  // namespace TUtils
