/*
 * Holds a mesh plug-in's compiled meshes for a frame, one per motion sample, plus an optional
 * reference mesh. The constructor looks up the plug-in's interfaces and reference parameters;
 * compileGeometry fetches and compiles the meshes and pairs up samples of equal topology;
 * clearGeometry or the destructor gives them back. invertMapping needs the first sample's mesh, so
 * it has an answer only between compileGeometry and clearGeometry. Each mesh is borrowed and goes
 * back to the interface that supplied it.
 */
#include "geometry/meshbase/BaseMeshInstance.h"

#include "framework/PrimaryVisibilityInterface.h"
#include "framework/base/RegularFile.h"
#include "framework/base/TeskPlugin.h"
#include "geometry/staticmesh/MeshInfoInterface.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskIntersectionData.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace TUtils {

namespace {

// Meshes match when both exist and their vertex and face counts are equal; a null mesh matches
// nothing.
bool sameTopology(MeshInfo* a, MeshInfo* b) {
  return a && b && a->getNumVertices() == b->getNumVertices() && a->getNumFaces() == b->getNumFaces();
}

MeshInfoInterface* meshInfoOf(PluginBase* plugin) {
  return plugin ? static_cast<MeshInfoInterface*>(plugin->getInterface(EXT_MESH_INFO)) : nullptr;
}

TeskPluginInterface* teskPartOf(PluginBase* plugin) {
  return plugin ? static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN)) : nullptr;
}

// The sample meshes of one instance read the same parameters, so a fault
// they share is said once, not once per motion sample.
class RepeatFilter : public ProgressCallback {
public:
  explicit RepeatFilter(ProgressCallback* inner) : inner(inner) {}

protected:
  // Lines are compared by text alone, so a repeat is dropped even if its kind or level differs.
  // The text is passed on through "%s" so that a percent sign in it is not read as a format.
  void writeLine(LineKind kind, int level, const char* text) override {
    if (std::find(said.begin(), said.end(), text) != said.end()) return;
    said.emplace_back(text);
    if (kind == lineWarning) inner->warning("%s", text);
    else if (kind == lineError) inner->error("%s", text);
    else inner->message(level, "%s", text);
  }

private:
  ProgressCallback* inner;
  std::vector<std::string> said;
};

}  // namespace

BaseMeshInstance::BaseMeshInstance(PluginBase* meshPlugin, PluginBase* plugin, MaterialInterface* material,
                                   BSDFInterface* bsdf, int instanceID, PluginBase* registry,
                                   LightListInterface* lightList, const TraceTransform& transform, int objectID,
                                   const char* userAttributes, int primaryVisibility)
    : BaseInstance(plugin, material, bsdf, instanceID, registry, lightList, transform, objectID, userAttributes,
                   primaryVisibility),
      meshInfoInterface(meshInfoOf(meshPlugin)),
      meshPlugin(meshPlugin) {
  // The mesh plug-in, like the creating plug-in, can only hide the node.
  if (meshPlugin) {
    auto* vis = static_cast<PrimaryVisibilityInterface*>(meshPlugin->getInterface(EXT_PRIMARY_VISIBILITY));
    if (vis && vis->getPrimaryVisibility() == 0) this->primaryVisibility = 0;
  }
  if (TeskPluginInterface* tesk = teskPartOf(meshPlugin)) {
    if (TeskPluginParameter* ref = tesk->getParameter("reference_mesh")) {
      referenceMeshInterface = meshInfoOf(ref->getPlugin(0, 0.0));
      // A plug-in that is no mesh would be taken as no reference without a word: said at compile time.
      if (!referenceMeshInterface) notAMesh = ref->getPlugin(0, 0.0);
    }
    // Read once at index 0 and time 0, so the reference transform stays the same for the
    // instance's lifetime as far as this class is concerned.
    if (TeskPluginParameter* ref = tesk->getParameter("reference_transform"))
      referenceTransform = TraceTransform(ref->getTransform(0, 0.0));
  }
}

BaseMeshInstance::~BaseMeshInstance() { releaseMeshes(); }

PluginInterface* BaseMeshInstance::getInterface(PluginInterfaceId id) {
  if (id == EXT_INVERT_MAPPING) return static_cast<InvertMappingInterface*>(this);
  return BaseInstance::getInterface(id);
}

void BaseMeshInstance::releaseMeshes() {
  // Only sampleMeshes holds borrowed uses; the other two arrays repeat its pointers, so releasing
  // through them as well would give a mesh back twice. The pointers are nulled afterwards, which
  // lets the destructor follow clearGeometry without releasing again.
  if (sampleMeshes && meshInfoInterface)
    for (int i = 0; i < sampleCount; i++)
      if (sampleMeshes[i]) {
        meshInfoInterface->releaseMeshInfo(static_cast<MeshInfoTime*>(sampleMeshes[i]));
        sampleMeshes[i] = nullptr;
      }
  delete[] sampleMeshes;
  delete[] segmentEndMeshes;
  delete[] firstCompatibleMeshes;
  sampleMeshes = segmentEndMeshes = firstCompatibleMeshes = nullptr;
  if (referenceMeshInterface && referenceMesh)
    referenceMeshInterface->releaseMeshInfo(static_cast<MeshInfoTime*>(referenceMesh));
  referenceMesh = nullptr;
}

void BaseMeshInstance::compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms, const double* times,
                                       int count) {
  // Unusable input returns before anything changes, so meshes of an earlier set-up stay in place.
  // The repeat set-up below calls this class's clearGeometry by qualified name, so a derived
  // override does not run.
  if (!meshInfoInterface || count < 1 || !transforms || !times) return;
  // A second set-up without clearGeometry gives back the uses of the first.
  if (sampleMeshes || referenceMesh) BaseMeshInstance::clearGeometry();

  // Without a renderer the first sample time stands in for the frame and the blur interval, motion
  // blur counts as off and nothing is logged.
  double frameTime = times[0], t0 = times[0], t1 = times[0];
  int motionBlur = 0;
  ProgressCallback* log = nullptr;
  if (renderer) {
    frameTime = renderer->getFrameData().t;
    t0 = renderer->getFrameData().mbIntervalStart;
    t1 = renderer->getFrameData().mbIntervalEnd;
    motionBlur = renderer->getSequenceData().motionBlur.on;
    log = renderer->getSequenceData().progress;
  }
  if (notAMesh && log) {
    auto* mesh = dynamic_cast<Plugin*>(meshPlugin);
    auto* other = dynamic_cast<Plugin*>(notAMesh);
    log->warning("%s: the plug-in \"%s\" is no mesh; the mesh has no reference\n",
                 mesh ? parameterLabel(*mesh, "reference_mesh").c_str() : "reference_mesh",
                 other && other->getPluginName() ? other->getPluginName() : "");
    notAMesh = nullptr;  // once
  }
  bool moving = false;
  // A single sample can still need motion: the transform may be fixed while the mesh deforms or
  // carries velocities. With motion blur on, such a mesh gets two samples, at the start and end of
  // the blur interval, sharing the one transform.
  if (count == 1 && renderer) {
    if (TeskPluginInterface* tesk = teskPartOf(meshPlugin)) {
      TeskPluginParameter* velocities = tesk->getParameter("velocities");
      const bool animated =
          (velocities && velocities->getCount(frameTime) > 0) || meshInfoInterface->isAnimated(t0) != 0;
      moving = animated && motionBlur;
    }
  }
  TraceTransform twoTransforms[2];
  double twoTimes[2];
  if (moving) {
    twoTransforms[0] = twoTransforms[1] = transforms[0];
    twoTimes[0] = t0;
    twoTimes[1] = t1;
    transforms = twoTransforms;
    times = twoTimes;
    count = 2;
  }
  // The base set-up comes first because the loops below read sampleTimes, and releaseMeshes later
  // relies on sampleCount matching the arrays allocated here.
  BaseInstance::compileGeometry(renderer, transforms, times, count);

  sampleMeshes = new MeshInfo*[count];
  segmentEndMeshes = new MeshInfo*[count];
  firstCompatibleMeshes = new MeshInfo*[count];
  {
    // The filter lives only for this loop, so a later set-up starts with an empty list and reports
    // a lasting fault again.
    std::unique_ptr<RepeatFilter> once(log ? new RepeatFilter(log) : nullptr);
    for (int i = 0; i < count; i++) {
      sampleMeshes[i] = meshInfoInterface->getMeshInfo(sampleTimes[i]);
      if (sampleMeshes[i]) sampleMeshes[i]->compile(once.get());
    }
  }
  // Each entry starts as the sample's own mesh and is replaced only on a match. With vertex counts
  // 8, 8, 10 and equal face counts, the segment ends are meshes 1, 1, 2: the segment from 8 to 10
  // has no matching end, so it keeps its start mesh.
  for (int i = 0; i < count; i++) {
    segmentEndMeshes[i] = firstCompatibleMeshes[i] = sampleMeshes[i];
    if (i == count - 1) continue;
    if (sameTopology(sampleMeshes[i], sampleMeshes[i + 1])) segmentEndMeshes[i] = sampleMeshes[i + 1];
    if (sameTopology(sampleMeshes[i], sampleMeshes[0])) firstCompatibleMeshes[i] = sampleMeshes[0];
  }
  // One reference mesh, taken at the frame time, serves every motion sample.
  if (referenceMeshInterface) {
    referenceMesh = referenceMeshInterface->getMeshInfo(frameTime);
    if (referenceMesh) referenceMesh->compile(log);
  }
}

int BaseMeshInstance::clearGeometry() {
  // Runs before the base clean-up because the release loop still needs sampleCount.
  releaseMeshes();
  return BaseInstance::clearGeometry();
}

// `d`, when not null, points at the float search radius around the uvw point.
int BaseMeshInstance::invertMapping(const Vector& uvw, int channel, IntersectionData& result, void* d) {
  // With no compiled first mesh the result is cleared and 0 returned, so the caller does not read
  // stale leading fields.
  if (!sampleMeshes || sampleCount < 1 || !sampleMeshes[0]) {
    result.clearLeading();
    return 0;
  }
  const float radius = d ? *static_cast<const float*>(d) : 0.0f;
  return sampleMeshes[0]->invertMapping(uvw, channel, result, sampleTransforms[0], normalMatrices[0], radius);
}

}  // namespace TUtils
