/*
 * Places a copy of the sprite mesh at each particle and gives the triangles to the ray server,
 * then turns a hit on one of them back into particle, face and corner positions. build reserves
 * one block of ids, laid out particle by particle and face by face, and setupHit inverts that
 * layout. Both rely on the stored placements and on the same face test. The moving form covers one
 * interval between two samples, the static form one sample.
 */
#include "geometry/particlesystem/ParticleGeomGen.h"

#include "framework/MeshHitRecord.h"
#include "geometry/particlesystem/GeomParticleSystem.h"
#include "geometry/particlesystem/ParticleInstance.h"
#include "geometry/staticmesh/MeshInfo.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskRenderer.h"

#include <climits>

namespace TUtils {

namespace {

// The lists of one sample time that place sprites.
struct SpriteLists {
  SharedArray<Vector> positions;
  SharedArray<int> ids;
  SharedArray<float> scaleX, scaleY, rotate;

  // Ids serve to pair particles between two samples, so the static form passes false and skips
  // them.
  void read(GeomParticleSystem& system, double time, bool withIds) {
    system.getPositions(positions, time);
    system.getSpriteScales(scaleX, scaleY, rotate, time);
    if (!withIds) return;
    system.getIds(ids, time);
    // Without ids a particle's place in the lists is its id.
    if (ids.empty() && positions.size() > 1) {
      ids.allocate(positions.size());
      for (int k = 0; k < ids.size(); k++) ids[k] = k;
    }
  }
  // Element p of each per-particle list that has one.
  SpriteValues valuesOf(int p) const {
    // The pointers lead into these lists and must not outlive them. A list too short for p leaves
    // its value unset, independently of the other two.
    SpriteValues v;
    if (p < scaleX.size()) v.scaleX = &scaleX[p];
    if (p < scaleY.size()) v.scaleY = &scaleY[p];
    if (p < rotate.size()) v.rotate = &rotate[p];
    return v;
  }
};

void copyCorner(float* to, const Vector& v) {
  to[0] = v.x;
  to[1] = v.y;
  to[2] = v.z;
}

}  // namespace

template <int Moving>
ParticleGeomGen<Moving>::ParticleGeomGen(ParticleInstance* instance, int interval, int velocityFlag)
    : instance(instance), intervalIndex(interval), shadeData(interval, instance),
      shadeInstance(interval, instance, Moving ? 1 : velocityFlag), renderType(&instance->plugin->renderType) {
  const int n = instance->sampleCount;
  // Uses the real sample times, so uneven samples work: times 10, 10.1 and 10.5 give interval 1
  // the range 0.2 to 1. If the test fails, both members keep their initial values.
  const double* t = instance->sampleTimes;
  // Samples that share one time give an interval without length.
  if (Moving && interval + 1 < n && t[n - 1] != t[0]) {
    relStart = float((t[interval] - t[0]) / (t[n - 1] - t[0]));
    relEnd = float((t[interval + 1] - t[0]) / (t[n - 1] - t[0]));
  }
  shadeInstance.readParticleData(instance->plugin);
}

template <int Moving>
bool ParticleGeomGen<Moving>::faceUsable(int face) const {
  // The start mesh's faces index the vertices of both meshes, so a corner must exist in each. With
  // 8 vertices at the start and 6 at the end, a face using vertex 7 is left out.
  const int* f = startMeshInfo->getFaces() + 3 * face;
  const int limit = std::min(startMeshInfo->getNumVertices(), endMeshInfo->getNumVertices());
  for (int k = 0; k < 3; k++)
    if (f[k] < 0 || f[k] >= limit) return false;
  return true;
}

template <int Moving>
void ParticleGeomGen<Moving>::build(TeskRenderer* renderer) {
  // Read through a pointer to the system's member, so a change made by frameBegin, such as sprites
  // falling back to points, is seen here.
  if (*renderType != particleSprites) return;
  RayServerInterface* server = renderer ? renderer->getSequenceData().rayServer : nullptr;
  const int i = intervalIndex;
  // Interval i also needs sample i + 1 in the moving form; Moving is 0 or 1 and doubles as that
  // offset.
  if (!server || !instance->sampleMeshes || i + Moving >= instance->sampleCount) return;
  GeomParticleSystem& system = *instance->plugin;
  ownId = server->newId();
  startMeshInfo = instance->sampleMeshes[i];
  endMeshInfo = Moving ? instance->segmentEndMeshes[i] : startMeshInfo;
  referenceMeshInfo = instance->referenceMesh;
  if (!startMeshInfo || !endMeshInfo || !startMeshInfo->getFaces()) return;
  const int F = startMeshInfo->getNumFaces();
  const Vector* startVertices = startMeshInfo->getVertices();
  const Vector* endVertices = endMeshInfo->getVertices();
  const int* faces = startMeshInfo->getFaces();

  const double ti = instance->sampleTimes[i];
  const double ti1 = instance->sampleTimes[i + Moving];
  SpriteLists start, end;
  start.read(system, ti, Moving);
  if (Moving) end.read(system, ti1, true);
  ProgressCallback* log = renderer->getSequenceData().progress;
  if (!Moving && log) log->detail("number of particles: %d\n", start.positions.size());

  ParticleRenderParams paramsStart, paramsEnd;
  if (Moving) {
    system.getRenderParams(ti, paramsStart);
    system.getRenderParams(ti1, paramsEnd);
  } else {
    // The static form takes its sizes at the shutter's start, while the lists are read at the
    // sample's time.
    system.getRenderParamsAtRelTime(0, renderer->getFrameData(), paramsStart);
  }
  Vector basisStart[3], basisEnd[3];
  // On the camera's plane one basis serves all particles of a sample, so it is computed once. When
  // facing the camera's position, the matrix depends on where the particle is and is built for
  // each.
  const bool parallel = system.spriteOrientation != 0;
  if (parallel) {
    system.getCameraBasis(relStart, basisStart);
    if (Moving) system.getCameraBasis(relEnd, basisEnd);
  }
  const auto matrixOf = [&](const ParticleRenderParams& params, const Vector& p, const SpriteValues& own,
                            double relTime, const Vector basis[3]) {
    return parallel ? GeomParticleSystem::getSpriteOnBasis(params, own, basis)
                    : system.getSpriteToCameraMatrix(params, p, own, relTime);
  };

  const int count = start.positions.size();
  // Element 0 of the lists is no particle. The 64-bit type keeps the product with the face count
  // from overflowing.
  const int64_t particles = count > 1 ? count - 1 : 0;
  if (particles * F <= 0) return;
  // The ray server holds every sprite triangle: past the bound only the
  // first particles' sprites are drawn.
  const int64_t used = boundedSpriteParticles(particles, F);
  if (used < particles) {
    if (log)
      log->warning("Particle system %s: %lld sprites of %d faces are above %lld triangles; the first %lld are drawn\n",
                   system.getPluginName() ? system.getPluginName() : "", static_cast<long long>(particles), F,
                   static_cast<long long>(maxSpriteTriangles), static_cast<long long>(used));
    // Reached when the bound leaves no room for even one sprite.
    if (used == 0) return;
  }
  const int64_t ids = used * F;
  faceCount = F;
  particleCount = int(used);
  // One unbroken block, because setupHit and the shade instance find the particle by dividing the
  // offset into it.
  firstId = server->reserveIds(int(ids));
  // The shade instance reads the hit particle from the triangle's id.
  shadeInstance.firstId = firstId;
  shadeInstance.idsPerParticle = F;
  starts.assign(size_t(particleCount), SpritePlacement());
  if (Moving) ends.assign(size_t(particleCount), SpritePlacement());
  // Stays 0 for a particle that is skipped below, whose placements hold no usable values.
  placed.assign(size_t(particleCount), 0);

  const TraceTransform& Ti = instance->sampleTransforms[i];
  const TraceTransform& Ti1 = instance->sampleTransforms[i + Moving];
  // The moving form walks the shorter of each sample's positions and ids.
  const int startWalk = std::min(int(used) + 1, Moving ? std::min(count, start.ids.size()) : count);
  const int endWalk = Moving ? std::min(end.positions.size(), end.ids.size()) : 0;
  int j = 1;
  float a[9], b[9];
  // A merge over two id lists that must both ascend. With start ids 2, 5, 9 and end ids 2, 9,
  // particle 2 pairs up, 5 moves j on to 9 and is skipped, and 9 then pairs with the same j.
  for (int p = 1; p < startWalk; p++) {
    int e = p;
    if (Moving) {
      while (j < endWalk && start.ids[p] > end.ids[j]) j++;
      if (j >= endWalk) break;  // no later particle is in the end sample
      if (end.ids[j] > start.ids[p]) continue;  // vanished by the interval's end
      e = j;
    }
    const Vector p0 = start.positions[p];
    SpritePlacement& s = starts[size_t(p - 1)];
    s.m = matrixOf(paramsStart, p0, start.valuesOf(p), relStart, basisStart);
    s.q = place(Ti, p0);
    if (Moving) {
      const Vector p1 = end.positions[e];
      SpritePlacement& en = ends[size_t(p - 1)];
      en.m = matrixOf(paramsEnd, p1, end.valuesOf(e), relEnd, basisEnd);
      en.q = place(Ti1, p1);
    }
    placed[size_t(p - 1)] = 1;
    // With 12 faces and firstId 1000, particle 3 starts at 1024 and its face 5 gets 1029. Skipped
    // particles and faces leave gaps, so the numbering does not depend on what was drawn.
    const int base = (p - 1) * F + firstId;
    for (int f = 0; f < F; f++) {
      if (!faceUsable(f)) continue;
      for (int k = 0; k < 3; k++) {
        const int v = faces[3 * f + k];
        // The corners are computed from the stored placement, which setupHit uses again, so the
        // reported triangle matches the one given to the server.
        copyCorner(a + 3 * k, s.corner(startVertices[v]));
        if (Moving) copyCorner(b + 3 * k, ends[size_t(p - 1)].corner(endVertices[v]));
      }
      if (Moving)
        server->addMovingTriangle(this, base + f, a, b, relStart, relEnd);
      else
        server->addStaticTriangle(this, base + f, a);
    }
  }
}

template <int Moving>
void* ParticleGeomGen<Moving>::getRegistration(const RayRecord&) {
  return instance->registration;
}

template <int Moving>
int ParticleGeomGen<Moving>::setupHit(const RayRecord& hit, IntersectionData& info) {
  GenericPrimitive* primitive = hit.hit.primitive;
  if (!primitive || faceCount == 0) return 0;
  // Undoes the numbering of build: id 1029 with firstId 1000 and 12 faces gives offset 29, hence
  // placement 2, which is particle 3, and face 5. Ids outside the block are refused before any
  // array is touched.
  const int64_t local = int64_t(primitive->id) - firstId;
  if (local < 0 || local >= int64_t(particleCount) * faceCount) return 0;
  const int k = int(local / faceCount), face = int(local % faceCount);
  if (!placed[size_t(k)] || !faceUsable(face)) return 0;
  fillMeshHitBase(hit, info, &shadeData, &shadeInstance, &shadeData, instance->registration);
  // Sprites have no smoothed normals.
  const Vector g = primitive->getGNormal(hit);
  // A flipped instance turns the normal round, and shading and geometric normal stay equal.
  info.normal = info.gnormal = instance->flipped ? -g : g;
  info.faceIndex = face;
  const int* f = startMeshInfo->getFaces() + 3 * face;
  Vector c[3];
  for (int n = 0; n < 3; n++) {
    c[n] = starts[size_t(k)].corner(startMeshInfo->getVertices()[f[n]]);
    if (Moving) {
      // Blends the corners at the ray's time: in an interval from 0.5 to 1, time 0.75 weighs both
      // ends by half. An interval without length takes the start corners and avoids a division by
      // zero.
      const float w = relEnd > relStart ? (hit.time - relStart) / (relEnd - relStart) : 0.0f;
      c[n] = c[n] * (1 - w) + ends[size_t(k)].corner(endMeshInfo->getVertices()[f[n]]) * w;
    }
  }
  info.p0 = c[0];
  info.e1 = c[1] - c[0];
  info.e2 = c[2] - c[0];
  return 1;
}

// The core's packets hand each lane over as its own ray record.
template <int Moving>
int ParticleGeomGen<Moving>::setupHits(IntersectionData* values, const RayRecord* rays, const int* indices,
                                       int count) {
  // A refused hit adds 0, so the result can be below count. Rays and values share the index taken
  // from indices.
  int filled = 0;
  for (int i = 0; i < count; i++) filled += setupHit(rays[indices[i]], values[indices[i]]);
  return filled;
}

// The member templates are defined in this source file, so both forms have to be instantiated here
// for other files to link against them.
template class ParticleGeomGen<0>;
template class ParticleGeomGen<1>;

}  // namespace TUtils
