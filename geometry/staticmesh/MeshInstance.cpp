/*
 * Carries one mesh node through a frame. prepareSamples has the base compile a mesh per motion
 * sample and makes the shade data; after that compileGeometry, or the core's dynamic requests,
 * build the generators or dynamic meshes on top of that shade data. Once such geometry exists,
 * preparation and compileGeometry leave everything as it is until it is taken down. Take-down runs
 * in the reverse order: geometry, then shade data, then the base's meshes. The queries at render
 * time pick the static object or find the motion segment through segmentAt.
 */
#include "geometry/staticmesh/MeshInstance.h"

#include "framework/base/TeskPlugin.h"
#include "geometry/staticmesh/DefMeshInfo.h"
#include "geometry/staticmesh/MeshInfoInterface.h"
#include "geometry/staticmesh/MovingDMesh.h"
#include "geometry/staticmesh/MovingMeshGeomGen.h"
#include "geometry/staticmesh/StaticDMesh.h"
#include "geometry/staticmesh/StaticMeshGeomGen.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskEnvironmentGeometry.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskMaterial.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

MeshInstance::MeshInstance(PluginBase* plugin, MaterialInterface* material, BSDFInterface* bsdf, int instanceID,
                           PluginBase* registry, LightListInterface* lightList, const TraceTransform& transform,
                           int objectID, const char* userAttributes, int primaryVisibility)
    : BaseMeshInstance(plugin, plugin, material, bsdf, instanceID, registry, lightList, transform, objectID,
                       userAttributes, primaryVisibility),
      geomPlugin(plugin) {
  geomMesh = plugin ? static_cast<GeomMeshInterface*>(plugin->getInterface(EXT_GEOM_MESH)) : nullptr;
  useDynamicGeometry = geomMesh ? geomMesh->getDynamicGeometry() : 0;
}

// Normally empty here: clearGeometry deletes what a frame made. An instance
// deleted without it gives its generators and shade data back all the same.
MeshInstance::~MeshInstance() {
  // Generators and dynamic meshes go first because they were built on the shade data freed next.
  deleteGenerators();
  deleteShadeData();
}

// The casts name one base each because several bases derive from PluginInterface: a plain
// conversion of this would be ambiguous, and each base has its own address inside the object. The
// material is returned as the separate object it is, not as a view of this instance.
PluginInterface* MeshInstance::getInterface(PluginInterfaceId id) {
  if (id == EXT_RTMESH_FACE_MTL) return static_cast<RTMeshFaceMtlInterface*>(this);
  if (id == EXT_QUERY_SHADA_DATA) return static_cast<QueryShadeDataInterface*>(this);
  if (id == EXT_DYNAMIC_GEOM) return static_cast<DynamicGeometryInterface*>(this);
  if (id == EXT_NODE_MATERIAL) return material;
  return BaseMeshInstance::getInterface(id);
}

// False until a preparation has stored a renderer, and false again after clearGeometry.
bool MeshInstance::motionBlurOn() const { return renderer && renderer->getSequenceData().motionBlur.on; }

// The segment array holds preparedSamples - 1 entries, so the count may be reset only after the
// loop. Zero also makes the next prepareSamples do its work instead of returning early on an equal
// count.
void MeshInstance::deleteShadeData() {
  delete staticShadeData;
  staticShadeData = nullptr;
  if (segmentShadeData) {
    for (int i = 0; i < preparedSamples - 1; i++) delete segmentShadeData[i];
    delete[] segmentShadeData;
    segmentShadeData = nullptr;
  }
  preparedSamples = 0;
}

// Each array is walked by its own count, not by preparedSamples, so this works whatever state the
// shade data is in. Pointers and counts are reset, which makes a second call harmless and lets
// hasGeometry answer false.
void MeshInstance::deleteGenerators() {
  if (movingGens) {
    for (int k = 0; k < movingGenCount; k++) delete movingGens[k];
    delete[] movingGens;
    movingGens = nullptr;
    movingGenCount = 0;
  }
  delete staticGen;
  staticGen = nullptr;
  if (movingDMeshes) {
    for (int k = 0; k < movingDMeshCount; k++) delete movingDMeshes[k];
    delete[] movingDMeshes;
    movingDMeshes = nullptr;
    movingDMeshCount = 0;
  }
  delete staticDMesh;
  staticDMesh = nullptr;
}

void MeshInstance::prepareSamples(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                                  int count, bool both) {
  // An equal count stands for the work being done already: compileGeometry relies on this after
  // prepareShadeData has prepared the same frame. The times and transforms are not compared.
  if (count == preparedSamples) return;
  // The frame's triangles point at the shade data of their samples.
  if (hasGeometry()) return;
  this->renderer = renderer;
  // One requested sample can have become two prepared ones, so the count test above misses this
  // case. The renderer must be stored before this point because motionBlurOn reads the member.
  if (count == 1 && renderer && preparedSamples == 2 && motionBlurOn()) {
    // The base would make the same two samples of a moving mesh again.
    auto* tesk = geomPlugin ? static_cast<TeskPluginInterface*>(geomPlugin->getInterface(EXT_TESK_PLUGIN)) : nullptr;
    if (tesk) {
      TeskPluginParameter* velocities = tesk->getParameter("velocities");
      const bool moves = (velocities && velocities->getCount(renderer->getFrameData().t) > 0) ||
                         (meshInfoInterface && meshInfoInterface->isAnimated(renderer->getFrameData().mbIntervalStart));
      if (moves) return;
    }
  }
  // The base version is called by name on purpose: this class's own clearGeometry would also null
  // the renderer that was just stored, and the motion-blur test further down needs it.
  if (preparedSamples > 0) {
    deleteShadeData();
    BaseMeshInstance::clearGeometry();
  }
  BaseMeshInstance::compileGeometry(renderer, transforms, times, count);
  // The base decides how many samples there really are, so its count is kept, not the requested
  // one.
  const int n = sampleMeshes ? sampleCount : 0;
  preparedSamples = n;
  if (n < 1) return;
  // With sample times 10, 10.5 and 12 the range is 2 and the factor 0.5, so time 10.5 normalises
  // to 0.25.
  const double range = sampleTimes[n - 1] - sampleTimes[0];
  // Samples that share one time have no interval: every time is the first segment's.
  invTimeRange = n > 1 && range != 0 ? 1.0 / range : 1.0;
  // Without `both`, a frame gets one kind of shade data: segments for two or more samples under
  // motion blur, else the static one. With `both`, the static one is made as well as any segments.
  const bool segments = both || (n != 1 && motionBlurOn());
  if (both || !segments) staticShadeData = new BaseMeshShadeData<0>(0, this);
  if (segments && n > 1) {
    // Segment i runs from sample i to sample i + 1, so three samples give two segments.
    segmentShadeData = new BaseMeshShadeData<1>*[size_t(n - 1)];
    for (int i = 0; i < n - 1; i++) segmentShadeData[i] = new BaseMeshShadeData<1>(i, this);
  }
}

void MeshInstance::compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                                   int count) {
  // The triangles of this frame are in the ray server already, pointing at
  // the generators and shade data they have: nothing is rebuilt under them.
  if (hasGeometry()) return;
  // Does nothing if prepareShadeData came first with the same count; the code below therefore
  // reads preparedSamples and not count.
  prepareSamples(renderer, transforms, times, count, false);
  const int n = preparedSamples;
  if (n < 1 || !sampleMeshes[0] || singular) return;
  const int moving = geomMesh ? geomMesh->hasVelocities() : 0;

  // Environment geometry goes to the environment ray server too, when the
  // core has one; that server counts objects, so the mesh reports once.
  SequenceDataEnvironmentGeometry* environment = nullptr;
  RayServerInterface* environmentServer = nullptr;
  if (renderer && geomMesh && geomMesh->getEnvironmentGeometry()) {
    environment = static_cast<SequenceDataEnvironmentGeometry*>(
        renderer->getSequenceData().getInterface(EXT_SDATA_ENVIRONMENTGEOMETRY));
    environmentServer = environment ? environment->getRayServer() : nullptr;
  }

  // Must come before the next test: with the server dropped here, environment geometry cannot be
  // the reason to give up sharing, and neither triangles nor objectDone reach that server.
  if (sharedGeometry == sharedSource) environmentServer = nullptr;
  // A copy is placed from shared geometry only when it is the shared mesh
  // moved as a whole: not one that moves by itself nor environment geometry.
  if (sharedGeometry >= 0 &&
      (moving || environmentServer ||
       (meshInfoInterface && renderer && meshInfoInterface->isAnimated(renderer->getFrameData().mbIntervalStart))))
    sharedGeometry = -1;
  // A single sample is still even when the mesh has velocities, since a segment needs two samples
  // to run between.
  const bool still = (n == 1 && !moving) || !motionBlurOn() || n < 2 || !segmentShadeData;
  // With dynamic geometry the mesh keeps its own face tree and registers only
  // its bounds; the environment server, which takes triangles only, gets
  // none of it.
  if (useDynamicGeometry) {
    if (still) {
      // Samples prepared while motion blur was on carry segment data only. If the switch is off by
      // now, the static kind has to be made here.
      if (!staticShadeData) staticShadeData = new BaseMeshShadeData<0>(0, this);
      staticDMesh = new StaticDMesh(renderer, this, staticShadeData);
      staticDMesh->registerWithRayServer(renderer);
    } else {
      // The index in this array is the segment number that segmentAt returns, so the order must be
      // kept.
      movingDMeshes = new MovingDMesh*[size_t(n - 1)];
      movingDMeshCount = n - 1;
      for (int k = 0; k < n - 1; k++) {
        movingDMeshes[k] = new MovingDMesh(renderer, this, geomMesh, k, segmentShadeData[k]);
        movingDMeshes[k]->registerWithRayServer(renderer);
      }
    }
  } else if (still) {
    if (!staticShadeData) staticShadeData = new BaseMeshShadeData<0>(0, this);
    staticGen = new StaticMeshGeomGen(this, staticShadeData);
    staticGen->emit(renderer, environmentServer);
  } else {
    movingGens = new MovingMeshGeomGen*[size_t(n - 1)];
    movingGenCount = n - 1;
    for (int k = 0; k < n - 1; k++) movingGens[k] = new MovingMeshGeomGen(this, k, segmentShadeData[k]);
    for (int k = 0; k < n - 1; k++) movingGens[k]->emit(renderer, environmentServer);
  }
  // Called once after the last segment, not per generator. The dynamic path gets here too, so such
  // a mesh is counted although it gave the server no triangles.
  if (environmentServer) environment->objectDone();
}

// Geometry, shade data, then the base's compiled meshes: each step frees what the step before it
// was built on.
int MeshInstance::clearGeometry() {
  deleteGenerators();
  deleteShadeData();
  renderer = nullptr;
  return BaseMeshInstance::clearGeometry();
}

void MeshInstance::updateMaterial(MaterialInterface* material, BSDFInterface* bsdf, int instanceID, void* record,
                                  LightListInterface* lightList, int objectID) {
  // Read before the base call takes the new material, because the ray servers are told both the
  // old and the new one.
  MaterialInterface* previous = this->material;
  BaseInstance::updateMaterial(material, bsdf, instanceID, record, lightList, objectID);
  // Triangle generators are reported one by one, under their own pointers. Dynamic meshes are
  // reported once, under the instance's pointer.
  if (staticGen && staticGen->raySrv) staticGen->raySrv->staticMaterialChanged(staticGen, previous, material);
  if (movingGens)
    for (int k = 0; k < movingGenCount; k++)
      if (movingGens[k]->raySrv) movingGens[k]->raySrv->movingMaterialChanged(movingGens[k], previous, material);
  if (staticDMesh && staticDMesh->raySrv) staticDMesh->raySrv->dynamicMaterialChanged(this, previous, material);
  // The first segment speaks for all of them.
  if (movingDMeshes && movingDMeshCount > 0 && movingDMeshes[0]->raySrv)
    movingDMeshes[0]->raySrv->dynamicMaterialChanged(this, previous, material);
}

// By the true sample times, normalised like the segments' motion boxes (and
// compared in their single precision), not by dividing the range evenly.
int MeshInstance::segmentAt(double u) const {
  const int n = sampleCount;
  if (n < 2 || !sampleTimes) return 0;
  const double span = sampleTimes[n - 1] - sampleTimes[0];
  // A time that is not a number lands on the first segment.
  if (!(span > 0) || !(u > 0)) return 0;
  const float time = float(u);
  int k = 0;
  while (k < n - 2 && time >= float((sampleTimes[k + 1] - sampleTimes[0]) / span)) k++;
  return k;
}

// Static shade data wins when both kinds exist. Otherwise the absolute time is normalised first:
// for samples at 2, 3 and 6, time 3 becomes 0.25 and falls in segment 1. Null means that nothing
// is prepared.
TeskShadeData* MeshInstance::getShadeDataAt(double time) {
  if (staticShadeData) return static_cast<TeskShadeData*>(staticShadeData);
  if (!segmentShadeData || sampleCount < 2) return nullptr;
  const int k = segmentAt((time - sampleTimes[0]) * invTimeRange);
  return segmentShadeData[k] ? static_cast<TeskShadeData*>(segmentShadeData[k]) : nullptr;
}

TeskShadeData* MeshInstance::queryShadeData(TeskContext& context, int, int) { return getShadeDataAt(context.rayTime); }

void MeshInstance::prepareShadeData(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                                    int count) {
  prepareSamples(renderer, transforms, times, count, false);
}

// The result leaves as void*, so every branch converts to TeskShadeInstance* first; a receiver can
// cast back only to exactly that type.
void* MeshInstance::getTimeGeometry(TeskContext& context) {
  if (staticGen) return static_cast<TeskShadeInstance*>(&staticGen->shadeInstance);
  if (movingGens) return static_cast<TeskShadeInstance*>(&movingGens[segmentAt(context.rayTime)]->shadeInstance);
  if (staticDMesh) return static_cast<TeskShadeInstance*>(&staticDMesh->shadeInstance);
  if (movingDMeshes && movingDMeshCount > 0) {
    const int k = std::min(segmentAt(context.rayTime), movingDMeshCount - 1);
    return static_cast<TeskShadeInstance*>(&movingDMeshes[k]->shadeInstance);
  }
  return nullptr;
}

// A static mesh adds the hit face to its first id: first id 500 and face 7 give 507. Moving
// geometry answers 0.
int MeshInstance::getPrimitiveId(TeskContext& context) {
  if (staticDMesh) return staticDMesh->getPrimitiveId(context.rayresult.faceIndex);
  return staticGen ? staticGen->firstFaceId + context.rayresult.faceIndex : 0;
}

// Only static geometry can be inverted, using the transform and normal matrix of the first sample.
// A null d means radius 0. Without static geometry the leading part of the result is cleared, so
// no old values pass for a hit.
int MeshInstance::invertMapping(const Vector& uvw, int channel, IntersectionData& result, void* d) {
  if (staticDMesh && staticDMesh->mesh) {
    const float radius = d ? *static_cast<const float*>(d) : 0.0f;
    const int found =
        staticDMesh->mesh->invertMapping(uvw, channel, result, sampleTransforms[0], normalMatrices[0], radius);
    if (found) staticDMesh->fillHitRecord(result);
    return found;
  }
  if (!staticGen || !staticGen->meshInfo) {
    result.clearLeading();
    return 0;
  }
  const float radius = d ? *static_cast<const float*>(d) : 0.0f;
  const int found =
      staticGen->meshInfo->invertMapping(uvw, channel, result, sampleTransforms[0], normalMatrices[0], radius);
  if (!found) return 0;
  // The mesh fills in the surface point; the rest is completed here so that the result reads like
  // a ray hit. Both shade data pointers mean the same object, seen through two of its bases.
  result.shadeData = staticShadeData ? static_cast<TeskShadeData*>(staticShadeData) : nullptr;
  result.shadeDataBase = staticShadeData ? static_cast<DefaultTeskShadeData*>(staticShadeData) : nullptr;
  result.shadeInstance = &staticGen->shadeInstance;
  result.handle = registration;
  result.hitValue = double(staticGen->firstFaceId + result.faceIndex);
  return found;
}

int MeshInstance::getNumFaces() {
  return sampleMeshes && sampleCount > 0 && sampleMeshes[0] ? sampleMeshes[0]->getNumFaces() : 0;
}

// The material query takes a hit context, so a temporary one carries the face index.
int MeshInstance::getFaceMtlID(int face) {
  if (!sampleMeshes || sampleCount < 1 || !sampleMeshes[0]) return 0;
  TeskContext context;
  context.rayresult.faceIndex = face;
  return sampleMeshes[0]->getHitMtlID(context);
}

// ---- the core's dynamic-geometry requests ----------------------------------

void MeshInstance::prepareDynamic(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                                  int count) {
  // Asks for both kinds of shade data, since the core may follow with a static or a moving
  // request.
  prepareSamples(renderer, transforms, times, count, true);
}

// Dynamic meshes were built on this shade data, so the core's destroy calls belong before this
// one.
void MeshInstance::releaseDynamicShadeData() { deleteShadeData(); }

void MeshInstance::createStaticDynamic(TeskRenderer* renderer, int a, Raycaster* idSource, GeometryGenerator* b) {
  const int n = preparedSamples;
  if (staticDMesh || n < 1 || !sampleMeshes || !sampleMeshes[0] || singular || !idSource) return;
  const int moving = geomMesh ? geomMesh->hasVelocities() : 0;
  // A moving mesh under motion blur is refused here; createMovingDynamic serves it when there are
  // at least two samples.
  if (!((n == 1 && !moving) || !motionBlurOn())) return;
  if (!staticShadeData) staticShadeData = new BaseMeshShadeData<0>(0, this);
  staticDMesh = new StaticDMesh(renderer, this, staticShadeData);
  // Taken after the checks, so a refused request uses up no id.
  const int id = idSource->newId();
  staticDMesh->registerWithIdSource(renderer, a, idSource, b, id);
}

void MeshInstance::createMovingDynamic(TeskRenderer* renderer, int a, Raycaster* idSource, GeometryGenerator* b) {
  const int n = preparedSamples;
  if (movingDMeshes || n < 2 || !sampleMeshes || singular || !segmentShadeData || !idSource) return;
  if (!motionBlurOn()) return;
  movingDMeshes = new MovingDMesh*[size_t(n - 1)];
  movingDMeshCount = n - 1;
  // One reservation gives the segments consecutive ids: three segments starting at 40 get 40, 41
  // and 42.
  const int first = idSource->reserveIds(n - 1);
  for (int k = 0; k < n - 1; k++) {
    movingDMeshes[k] = new MovingDMesh(renderer, this, geomMesh, k, segmentShadeData[k]);
    movingDMeshes[k]->registerWithIdSource(renderer, a, idSource, b, first + k);
  }
}

void MeshInstance::destroyStaticDynamic(int a, Raycaster* owner) {
  if (!staticDMesh) return;
  // Unregister first, while the object the owner knows still exists. Nulling the pointer
  // afterwards lets a later create request build a new one.
  staticDMesh->unregister(a, owner);
  delete staticDMesh;
  staticDMesh = nullptr;
}

void MeshInstance::destroyMovingDynamic(int a, Raycaster* owner) {
  if (!movingDMeshes) return;
  // Each segment is unregistered and deleted in turn; the array itself goes last.
  for (int k = 0; k < movingDMeshCount; k++) {
    movingDMeshes[k]->unregister(a, owner);
    delete movingDMeshes[k];
  }
  delete[] movingDMeshes;
  movingDMeshes = nullptr;
  movingDMeshCount = 0;
}

}  // namespace TUtils
