/*
 * Builds the render primitives of one smoothed mesh for a frame and answers the mapping matrices
 * that vector displacement asks for during shading. Compiling first lets the base class fill the
 * per-sample meshes and transforms, then makes one primitive for a still frame or one per motion
 * segment, and either tessellates it at once or registers its box for later expansion. The frame
 * queries read those same sample arrays and find the smoothed face through the hit in the context.
 * Primitives keep a raw pointer to the instance, so they must not outlive it.
 */
#include "geometry/smoothedmesh/SmoothedMeshInstance.h"

#include "framework/SmoothedFaceInterface.h"
#include "geometry/smoothedmesh/GeomStaticSmoothedMesh.h"
#include "geometry/smoothedmesh/SmoothedMeshPrimitive.h"
#include "geometry/staticmesh/MeshInfo.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskRayServer.h"
#include "geometry/staticmesh/MapChannel.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskRenderer.h"

#include <cmath>

namespace TUtils {

namespace {

// The smoothed face of a hit: the owner of the hit triangle, or the face
// itself while it displaces its grid.
SmoothedFaceInterface* smoothedFaceOf(const TeskContext& context) {
  GenericPrimitive* p = context.rayresult.hitPrimitive;
  // A null answer covers both a context without a hit and a hit on some other kind of primitive,
  // so callers must test it.
  if (!p) return nullptr;
  if (auto* face = dynamic_cast<SmoothedFaceInterface*>(p)) return face;
  return dynamic_cast<SmoothedFaceInterface*>(p->owner);
}

Matrix blend(const Matrix& a, const Matrix& b, float f) {
  Matrix m;
  // Linear per entry: with f = 0.25, entries 4 and 8 give 4 * 0.75 + 8 * 0.25 = 5.
  for (int i = 0; i < 3; i++) m.f[i] = a.f[i] * (1 - f) + b.f[i] * f;
  return m;
}

}  // namespace

SmoothedMeshInstance::SmoothedMeshInstance(PluginBase* meshPlugin, GeomStaticSmoothedMesh* owner,
                                           MaterialInterface* material, BSDFInterface* bsdf, int instanceID,
                                           PluginBase* registry, LightListInterface* lightList,
                                           const TraceTransform& transform, int objectID, const char* userAttributes,
                                           int primaryVisibility)
    : BaseDisplacedMeshInstance(meshPlugin, static_cast<TeskPlugin*>(owner), material, bsdf, instanceID, registry,
                                lightList, transform, objectID, userAttributes, primaryVisibility),
      owner(owner) {}

bool SmoothedMeshInstance::hasMeshData() const {
  // The pointer and count tests come first because the arrays may not exist yet. Only sample 0 is
  // examined, so later samples still need their own null checks.
  return sampleMeshes && sampleCount > 0 && sampleMeshes[0] && sampleMeshes[0]->getNumFaces() > 0;
}

void SmoothedMeshInstance::compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms,
                                           const double* times, int count) {
  setTessellationSettings(owner->getDisplacementParams(renderer));
  BaseDisplacedMeshInstance::compileGeometry(renderer, transforms, times, count);
  ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr;
  // Falls back to an empty string because the name goes to %s. The primitives store this pointer
  // without copying the text, so it has to stay valid as long as they do.
  const char* name = owner->getPluginName() ? owner->getPluginName() : "";
  if (!hasMeshData()) {
    if (log) log->warning("%s has no triangle mesh to smooth; it adds nothing to the scene.\n", name);
    return;
  }
  // Reads sample 0 without a check, which is allowed only after the early return above.
  const bool channelMissing = sampleMeshes[0]->getMapChannelIndex(settings.mapChannel) < 0;
  if (displacementEnabled && settings.vectorDisplacement && channelMissing && log)
    log->warning("%s has no map channel %d for its vector displacement; its mapping bases are zero.\n", name,
                 settings.mapChannel);
  RayServerInterface* server = renderer ? renderer->getSequenceData().rayServer : nullptr;
  const int staticSubdiv = owner->isStaticSubdiv() ? 1 : 0;
  // A segment needs two samples, so a single sample takes the static path even with motion blur
  // on.
  const bool motionBlur = renderer && renderer->getSequenceData().motionBlur.on && sampleCount > 1;
  if (!motionBlur) {
    staticPrimitive = std::make_unique<StaticSmoothedMeshPrimitive>(this, staticSubdiv, log, name);
    if (!server) return;
    // Tessellated once, now, into the ray server's own triangles.
    if (staticSubdiv) {
      // The primitive itself is not registered here, but it must stay alive: setupHit accepts a
      // triangle only if its face belongs to this primitive.
      staticPrimitive->buildForRayServer(server);
      return;
    }
    StaticBox box;
    staticPrimitive->getBBox(box);
    if (!box.isEmpty()) server->addStaticDynamicPrimitive(staticPrimitive.get(), nullptr, server->newId());
    return;
  }
  // A segment whose end mesh has another topology keeps its start mesh
  // there (the mesh bases saw to it); said once.
  for (int i = 0; i + 1 < sampleCount; i++)
    if (sampleMeshes[i + 1] && segmentEndMeshes[i] != sampleMeshes[i + 1]) {
      if (log)
        log->warning("%s: the mesh at the end of motion segment %d has another topology; the segment keeps its "
                     "start mesh.\n",
                     name, i);
      break;
    }
  for (int i = 0; i + 1 < sampleCount; i++) {
    // Added even when the segment is not registered below, so that the index in the vector equals
    // the segment number getMovingPrimitive expects. Three samples give segments 0 and 1.
    movingPrimitives.push_back(std::make_unique<MovingSmoothedMeshPrimitive>(this, i, staticSubdiv, log, name));
    // The raw pointer survives later growth of the vector, since only the unique_ptr moves, not
    // the primitive.
    MovingSmoothedMeshPrimitive* p = movingPrimitives.back().get();
    if (!server || !sampleMeshes[i]) continue;
    if (staticSubdiv) {
      p->buildForRayServer(server);
      continue;
    }
    MovingBox box;
    p->getBBox(box);
    if (!box.isEmpty()) server->addMovingDynamicPrimitive(p, nullptr, server->newId());
  }
}

void SmoothedMeshInstance::releasePrimitives() {
  staticPrimitive.reset();
  movingPrimitives.clear();
}

int SmoothedMeshInstance::clearGeometry() {
  // The primitives go before the base class clears its state, because they refer back to this
  // instance.
  releasePrimitives();
  return BaseDisplacedMeshInstance::clearGeometry();
}

void SmoothedMeshInstance::uvwBasis(const TeskContext& context, int sample, float f, bool moving, Matrix& out) {
  // Zeros are set first, so every early return below answers a zero matrix.
  out = Matrix(0.0f);
  if (sample < 0 || sample >= sampleCount || !sampleMeshes || !sampleMeshes[sample] || !inverseTransforms) return;
  MeshInfo* mesh = sampleMeshes[sample];
  const int channel = mesh->getMapChannelIndex(settings.mapChannel);
  if (channel < 0) return;
  const int face = context.rayresult.faceIndex;
  const Vector& bary = context.rayresult.bary;
  // With smoothed uvs the basis comes from the smoothed face and is brought to object space;
  // otherwise it is derived from the flat triangle's map derivatives.
  if (mesh->getSmoothUV()) {
    SmoothedFaceInterface* smoothed = smoothedFaceOf(context);
    if (!smoothed) return;
    const Matrix M = moving ? smoothed->getUVWBasisAtTime(face, bary, channel, nullptr, f)
                            : smoothed->getUVWBasis(face, bary, channel, nullptr);
    out = inverseTransforms[sample].m * M;
  } else {
    MapChannel* map = mesh->getMapChannel(channel);
    if (!map || face < 0 || face >= mesh->getNumFaces()) return;
    Matrix U;
    map->getDerivs(context, U, mesh);
    if (moving && sample + 1 < sampleCount && sampleMeshes[sample + 1]) {
      MeshInfo* next = sampleMeshes[sample + 1];
      const int k = next->getMapChannelIndex(settings.mapChannel);
      // If the next mesh lacks the channel, the start mesh's derivatives are used unblended.
      if (MapChannel* nextMap = k >= 0 ? next->getMapChannel(k) : nullptr) {
        Matrix V;
        nextMap->getDerivs(context, V, next);
        U = blend(U, V, f);
      }
    }
    // The derivatives tell how the map coordinates change with position; the inverse tells how
    // position changes with each coordinate, which gives the directions as columns.
    if (!U.tryInverse(out)) out = Matrix(0.0f);
  }
  for (Vector& column : out.f) {
    const double length = std::sqrt(dotd(column, column));
    // Keeps only the direction: (0, 3, 4) has length 5 and becomes (0, 0.6, 0.8). Columns of
    // almost no length stay as they are, which avoids a division by zero.
    if (length > 1e-12) column = column * float(1 / length);
  }
}

void SmoothedMeshInstance::faceBasis(const TeskContext& context, int sample, float f, bool moving, Matrix& out) {
  out = Matrix(0.0f);
  SmoothedFaceInterface* smoothed = smoothedFaceOf(context);
  if (!smoothed || sample < 0 || sample >= sampleCount || !sampleTransforms) return;
  const int face = context.rayresult.faceIndex;
  const Vector& bary = context.rayresult.bary;
  const Matrix M = moving ? smoothed->getFaceBasisAtTime(face, bary, nullptr, f)
                          : smoothed->getFaceBasis(face, bary, nullptr);
  // Applied right to left: object to world, then world to the face's frame. A moving query also
  // uses the start sample's transform, matching the inverse taken in uvwBasis, so with smoothed
  // uvs the two cancel in the product apart from column lengths.
  out = M * sampleTransforms[sample].m;
}

void SmoothedMeshInstance::getUVWFrame(const TeskContext& context, int sample, Matrix& out) {
  uvwBasis(context, sample, 0, false, out);
}
void SmoothedMeshInstance::getMovingUVWFrame(const TeskContext& context, int segment, float f, Matrix& out) {
  // The segment number doubles as the index of its start sample; f runs from 0 there to 1 at the
  // next sample.
  uvwBasis(context, segment, f, true, out);
}
void SmoothedMeshInstance::getFaceFrame(const TeskContext& context, int sample, Matrix& out) {
  faceBasis(context, sample, 0, false, out);
}
void SmoothedMeshInstance::getMovingFaceFrame(const TeskContext& context, int segment, float f, Matrix& out) {
  faceBasis(context, segment, f, true, out);
}
void SmoothedMeshInstance::getDisplacementFrame(const TeskContext& context, int sample, Matrix& out) {
  Matrix F, A;
  getFaceFrame(context, sample, F);
  getUVWFrame(context, sample, A);
  // The uvw basis acts first, taking map directions to object space, and the face basis then takes
  // them to the face's frame. If either is zero, so is the product.
  out = F * A;
}
void SmoothedMeshInstance::getMovingDisplacementFrame(const TeskContext& context, int segment, float f,
                                                      Matrix& out) {
  Matrix F, A;
  getMovingFaceFrame(context, segment, f, F);
  getMovingUVWFrame(context, segment, f, A);
  out = F * A;
}

// Defined here because the header only forward-declares the primitive types, and unique_ptr needs
// them complete to delete them.
SmoothedMeshInstance::~SmoothedMeshInstance() { releasePrimitives(); }

}  // namespace TUtils
