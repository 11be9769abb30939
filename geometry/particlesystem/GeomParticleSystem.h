// GeomParticleSystem: a particle system handed over as per-particle lists,
// rendered as spheres (render type 7), points (6), multipoints (3), streaks
// (9) or multistreaks (4). The plug-in holds the parameters, normalises the
// render type and multi_count at frameBegin, makes one ParticleDynamicInstance
// per scene node, and answers EXT_PER_PARTICLE_SOURCE_DATA with its lists
// and the sixteen per-particle channels. The lists are read on demand from
// the parameters, on the scene thread; the plug-in keeps no per-frame data
// besides the renderer.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/PerParticleDataSourceInterface.h"
#include "framework/TeskStaticGeomSource.h"
#include "geometry/particles/ParticleLists.h"

namespace TUtils {

class GeomParticleSystem : public TeskStaticGeomSource, public PerParticleDataSourceInterface {
public:
  explicit GeomParticleSystem(TeskPluginDesc* desc) : TeskStaticGeomSource(desc) {}
  static void declareParams(ParamBlock<GeomParticleSystem> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  void frameBegin(TeskRenderer* renderer) override;
  BaseInstance* newInstance(MaterialInterface* material, BSDFInterface* bsdf, int renderID, PluginBase* registry,
                            LightListInterface* lightList, const Transform& tm, int objectID,
                            const char* userAttributes, int primaryVisibility) override;

  int getParticleCount(double time) override;
  void getPositions(SharedArray<Vector>& out, double time) override;
  void getVelocities(SharedArray<Vector>& out, double time) override;
  void getRadii(SharedArray<float>& out, double time) override;
  void getIds(SharedArray<int>& out, double time) override;
  void getSpriteScales(SharedArray<float>& x, SharedArray<float>& y, SharedArray<float>& rotate,
                       double time) override;
  void getParticleData(ParticleLists& out, double time, int flags) override;
  void getPerParticleData(PerParticleData& out, double time) override;

  // The seven render sizes at the time (an unset one reads its declared
  // default).
  void getRenderParams(double time, ParticleRenderParams& out);

  // Types 3, 4, 6, 7 and 9.
  static bool isPrimitiveType(int type);

  TeskRenderer* renderer = nullptr;
  PluginBase* mesh = nullptr;
  int primaryVisibility = 1;
  int renderType = particleSpheres;
  int multiCount = 1;
  int spriteOrientation = 0;
};

}  // namespace TUtils
