// The generators of sprite triangles: one copy of the sprite mesh's faces
// per particle, placed by the particle's sprite matrix, added to the frame's
// ray server as ordinary triangles when the frame is set up.
// StaticParticleGeomGen places the particles of sample 0;
// MovingParticleGeomGen places those of one motion interval (samples i and
// i + 1, particles matched by id; one that has vanished by the end gets no
// triangles). Particle p (list element p) owns the F ids firstId + (p - 1) F
// .. + F - 1, F the sprite mesh's face count, whether or not it got faces.
//
// Owned by their ParticleInstance, built in its compileGeometry on the scene
// thread and deleted in clearGeometry; the hit operations only read, so the
// render threads share a generator.
#pragma once
#include "geometry/meshbase/BaseMeshShadeData.h"
#include "geometry/particles/ParticleShadeInstance.h"
#include "geometry/particlesystem/SpriteMatrix.h"
#include "platform/core/TeskRayServer.h"

#include <cstdint>
#include <vector>

namespace TUtils {

class MeshInfo;
class ParticleInstance;
class TeskRenderer;

// The sprite triangles one generator gives the ray server (about a gigabyte
// of the server's trees).
inline constexpr int64_t maxSpriteTriangles = int64_t(1) << 23;
// The particles whose sprites of `faces` faces are drawn within it: the
// first ones.
inline int64_t boundedSpriteParticles(int64_t particles, int faces) {
  if (particles <= 0 || faces <= 0) return 0;
  return particles * faces <= maxSpriteTriangles ? particles : maxSpriteTriangles / faces;
}

template <int Moving>
class ParticleGeomGen : public GeometryGenerator {
public:
  // interval: the motion interval (the static form's is 0); velocityFlag:
  // whether the static shade instance reads velocities (the moving one does).
  ParticleGeomGen(ParticleInstance* instance, int interval, int velocityFlag);

  // Adds the sprites to the renderer's ray server (nothing without one, or
  // when the plug-in's render type is not sprites).
  void build(TeskRenderer* renderer);

  int setupHits(IntersectionData* values, const RayRecord* rays, const int* indices, int count) override;
  int setupHit(const RayRecord& hit, IntersectionData& info) override;
  TeskShadeData* getShadeData(const RayRecord& hit) override { return &shadeData; }
  TeskShadeInstance* getShadeInstance(const RayRecord& hit) override { return &shadeInstance; }
  DefaultTeskShadeData* getShadeDataBase(const RayRecord& hit) override { return &shadeData; }
  void* getRegistration(const RayRecord& hit) override;
  void* getExtraData(const RayRecord& hit, int which) override { return nullptr; }

  int ownId = 0;
  ParticleInstance* instance;
  // The instance's mesh data of the interval (the static form's are sample
  // 0's); null until built.
  MeshInfo* startMeshInfo = nullptr;
  MeshInfo* endMeshInfo = nullptr;
  MeshInfo* referenceMeshInfo = nullptr;
  int intervalIndex;
  int firstId = 0;
  BaseMeshShadeData<Moving> shadeData;
  ParticleShadeInstance<Moving> shadeInstance;
  const int* renderType;
  // The interval's ends on the instance's sample times (0 first, 1 last).
  float relStart = 0, relEnd = 0;

private:
  // Per particle (element p at p - 1): where its sprite starts and ends;
  // `placed` 0 for a particle without triangles.
  std::vector<SpritePlacement> starts, ends;
  std::vector<char> placed;
  int faceCount = 0;
  int particleCount = 0;  // particles that own ids
  bool faceUsable(int face) const;
};

using StaticParticleGeomGen = ParticleGeomGen<0>;
using MovingParticleGeomGen = ParticleGeomGen<1>;

extern template class ParticleGeomGen<0>;
extern template class ParticleGeomGen<1>;

}  // namespace TUtils
