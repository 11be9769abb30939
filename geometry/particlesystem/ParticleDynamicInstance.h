// The render instance of a GeomParticleSystem node drawn as spheres, points,
// multipoints, streaks or multistreaks. At each frame's set-up it reads the
// particle lists of every time sample, builds the shade data and the
// particle shade instances the hits report, and hands the ray server one
// top primitive per sample (static: sample 0) or per interval between
// consecutive samples (motion blur on); the tops read the lists through this
// instance (borrowed handles) when the server expands them, on any render
// thread. clearGeometry frees the tops, then the shading objects and lists.
// Set-up and clean-up run on the core's scene thread.
#pragma once
#include "framework/BaseInstance.h"
#include "framework/BaseShadeData.h"
#include "geometry/particles/ParticleChildGeneration.h"

#include <memory>
#include <vector>

namespace TUtils {

class GeomParticleSystem;
class GenericPrimitive;
class TeskShadeInstance;
class RayServerInterface;

class ParticleDynamicInstance : public BaseInstance, public ParticleListSource {
public:
  ParticleDynamicInstance(GeomParticleSystem* system, MaterialInterface* material, BSDFInterface* bsdf,
                          int instanceID, PluginBase* registry, LightListInterface* lightList,
                          const TraceTransform& transform, int objectID, const char* userAttributes,
                          int primaryVisibility);
  ~ParticleDynamicInstance() override;

  void compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                       int count) override;
  int clearGeometry() override;

  void getParticleData(int sample, int flags, ParticleLists& lists) override;

  GeomParticleSystem* system;
  std::vector<ParticleLists> sampleLists;  // per time sample
  BaseShadeData shadeData{this};
  std::vector<std::unique_ptr<TeskShadeInstance>> shadeInstances;
  std::vector<std::unique_ptr<GenericPrimitive>> tops;  // static: one; moving: one per interval
  int multiCount = 1;  // the system's multi_count, bounded for this frame's particle count

private:
  template <class StaticChild, class MovingChild>
  void addTops(TeskRenderer& renderer, RayServerInterface& server, bool moving);
  ParticleSampleView sampleView(int sample) const;
  void freeFrame();
};

}  // namespace TUtils
