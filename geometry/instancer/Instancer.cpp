/*
 * Turns the instances list into node instances for one frame and removes them again. addGeometry
 * fixes the sample times, lets InstanceListReader join each particle's transforms over them, then
 * asks the nodes of each group for instances. instanceIds and instanceOwners grow together, and
 * removeGeometry uses them to undo the work. It has to run before the next addGeometry, which
 * clears both lists without deleting any instance.
 */
#include "geometry/instancer/Instancer.h"

#include "framework/PluginDescList.h"
#include "geometry/instancer/InstanceListReader.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"

namespace TUtils {

void Instancer::declareParams(ParamBlock<Instancer> p) {
  declarePerParticleParams(p);
  p.List("instances",
         "A list of N+1 elements where N is the number of instances; the first element is a time value, the rest are "
         "lists with elements: particle id, transform, velocity transform, node, node, node, ...");
  p.Int("nsamples", 0, "Number of transform samples").bind(&Instancer::nsamples);
  p.Bool("visible", true);
}

Instancer::~Instancer() = default;

void Instancer::addGeometry(TeskRenderer* renderer) {
  if (!renderer) return;
  const TeskFrameData& frame = renderer->getFrameData();
  const TeskSequenceData& sequence = renderer->getSequenceData();
  TeskPluginParameter* visibleParam = getParameter("visible");
  const int visible = visibleParam ? visibleParam->getBool(0, frame.t) : 1;
  instanceIds.clear();
  instanceOwners.clear();
  // Render mode 2 generates hidden geometry too.
  if (!visible && sequence.renderMode != 2) return;

  const int n = std::max(1, determineMotionBlurSamples(sequence, nsamples));
  std::vector<double> times(size_t(n), frame.t);
  if (n > 1)
    for (int s = 0; s < n; s++)
      times[s] = frame.mbIntervalStart + (frame.mbIntervalEnd - frame.mbIntervalStart) * s / (n - 1);

  // reader owns the groups, so their transform and time arrays last only until this function
  // returns.
  InstanceListReader reader(getParameter("instances"), times);
  for (int s = 0; s < n; s++) reader.readSample(s);
  const std::vector<InstanceGroup*>& groups = reader.finish();
  if (ProgressCallback* log = sequence.progress)
    for (const std::string& why : reader.problems())
      log->warning("Instancer %s: instances %s; skipped\n", getPluginName() ? getPluginName() : "", why.c_str());

  sampleData = std::make_unique<PerParticleData[]>(size_t(n));
  for (int s = 0; s < n; s++) readPerParticleData(this, sampleData[s], times[s]);

  for (const InstanceGroup* g : groups) {
    // A particle seen at one sample only is not instanced under motion blur.
    if (n != 1 && g->count() <= 1) continue;
    for (PluginBase* node : g->nodes) {
      auto* part = static_cast<NodeInstancingInterface*>(node->getInterface(EXT_NODE_INSTANCING));
      if (!part) continue;
      const int k = part->createInstance(renderer, g->count(), g->transforms.data(), g->times.data());
      // A negative number means there is no instance to record; skipping it keeps the two lists
      // aligned.
      if (k < 0) continue;
      instanceIds.push_back(k);
      instanceOwners.push_back(part);
      // The channels come from the last sample that listed the particle, because lastPosition is a
      // position in that sample's list; + 1 steps over the time value at element 0.
      part->setParticleData(k, sampleData[g->lastSample].channels(), g->lastPosition + 1);
    }
  }
}

void Instancer::removeGeometry(TeskRenderer* renderer) {
  for (size_t i = 0; i < instanceIds.size(); i++) instanceOwners[i]->deleteInstance(renderer, instanceIds[i]);
  instanceIds.clear();
  instanceOwners.clear();
  // Freed only after the instances are deleted, because they point into these records.
  sampleData.reset();
}

namespace {

PluginClassDesc<Instancer> instancerDesc(2008071602, "Instancer", {EXT_GEOM_GEN, EXT_TESK_PLUGIN});
SingleLibDesc instancerLibDesc("Instancer", "Instancer plugin for Tesk", &instancerDesc);

}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::instancerLibDesc; }
