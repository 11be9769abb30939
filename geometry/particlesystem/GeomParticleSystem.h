// GeomParticleSystem: a particle system handed over as per-particle lists,
// rendered as spheres (render type 7), points (6), multipoints (3), streaks
// (9), multistreaks (4) or sprites (8: a copy of the `mesh` triangles per
// particle). The plug-in holds the parameters, normalises the render type
// and multi_count at frameBegin, makes one ParticleDynamicInstance per scene
// node (a ParticleInstance for sprites), answers EXT_PER_PARTICLE_SOURCE_DATA
// with its lists and the sixteen per-particle channels, and EXT_MESH_INFO by
// lending the sprite mesh's compiled meshes. The lists are read on demand
// from the parameters, on the scene thread; the plug-in keeps no per-frame
// data besides the renderer and the sprite mesh's EXT_MESH_INFO.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/PerParticleDataSourceInterface.h"
#include "framework/TeskStaticGeomSource.h"
#include "geometry/particles/ParticleLists.h"
#include "geometry/particlesystem/SpriteMatrix.h"
#include "geometry/staticmesh/MeshInfoInterface.h"

namespace TUtils {

class TeskFrameData;

class GeomParticleSystem : public TeskStaticGeomSource,
                           public MeshInfoInterface,
                           public PerParticleDataSourceInterface {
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

  // The sprite mesh's, forwarded (nothing without one).
  MeshInfoTime* getMeshInfo(double time) override;
  void releaseMeshInfo(MeshInfoTime* info) override;
  int isAnimated(double time) override { return 0; }

  // The seven render sizes at the time (an unset one reads its declared
  // default), and at a relative time r of the frame's shutter interval.
  void getRenderParams(double time, ParticleRenderParams& out);
  void getRenderParamsAtRelTime(double relTime, const TeskFrameData& frame, ParticleRenderParams& out);

  // The sprite matrices (SpriteMatrices.cpp). relTime is a position in the
  // frame's shutter interval, at which the camera sampler maps directions.
  // The camera's right, up and backward axes at relTime.
  void getCameraBasis(double relTime, Vector basis[3]) const;
  // Sprite orientation 0: facing the camera's position from particle p (as
  // listed, before the node's transform).
  SpriteMatrix getSpriteToCameraMatrix(const ParticleRenderParams& params, const Vector& p, const SpriteValues& own,
                                       double relTime) const;
  // The sized, twisted sprite on the unit axes, and on the camera basis
  // (orientation 1: parallel to the camera's plane).
  static SpriteMatrix getSpriteLocalMatrix(const ParticleRenderParams& params, const SpriteValues& own);
  static SpriteMatrix getSpriteOnBasis(const ParticleRenderParams& params, const SpriteValues& own,
                                       const Vector basis[3]);

  // Types 3, 4, 6, 7 and 9.
  static bool isPrimitiveType(int type);

  TeskRenderer* renderer = nullptr;
  PluginBase* mesh = nullptr;
  MeshInfoInterface* meshInfo = nullptr;  // the sprite mesh's, from frameBegin
  int primaryVisibility = 1;
  int renderType = particleSpheres;
  int multiCount = 1;
  int spriteOrientation = 0;

private:
  Vector mapCameraDir(const Vector& d, double relTime) const;
  // Set while a mesh request is forwarded: a chain of particle systems that
  // leads back to this one lends nothing instead of recursing.
  bool forwarding = false;
};

}  // namespace TUtils
