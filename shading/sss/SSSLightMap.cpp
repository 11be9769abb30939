/*
 * Gives the core a pre-pass map for a frame, loaded from file or newly initialised for it to fill,
 * and builds from its samples the tree that shading sums over. setup either enters this owner with
 * the renderer or borrows the first owner of the same id, and release undoes that. In between, the
 * core makes, finishes and deletes maps through the overrides, while the tree stays here.
 */
#include "shading/sss/SSSLightMap.h"

#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskRenderer.h"
#include "shading/sss/SSSFileName.h"
#include "shading/sss/SSSPrepassID.h"

namespace TUtils {

SSSLightMap::~SSSLightMap() { release(); }

IrradianceMapParams SSSLightMap::mapSettings() const {
  IrradianceMapParams p;
  p.colorThreshold = 0.4f;
  p.normalThreshold = 100.0f;
  p.distanceThreshold = 0;
  p.detailScale = 0.8f;
  p.showCalcPhase = 0;
  p.interpSamples = 1;
  p.calcSamples = 15;
  p.interpolationMode = 1;
  p.randomise = 0;
  p.passes = map_option;
  p.lookupMode = 0;
  p.showSamples = 0;
  p.multipass = 1;
  p.minRate = prepass_rate;
  p.maxRate = prepass_rate;
  p.fromFile = no_file == 0 && prepass_mode == prepassFromFile ? 1 : 0;
  return p;
}

void SSSLightMap::frameFileName(char* out) const {
  ProgressCallback* log = frame ? frame->getSequenceData().progress : nullptr;
  auto* rt = frame ? static_cast<RTModeRecord*>(frame->getFrameData().getInterface(EXT_FDATA_RT_MODE)) : nullptr;
  // Frame 7 turns skin.map into skin0007.map; without a frame the number is 0 and nothing is
  // logged.
  sssFrameFileName(file_name.ptr(), frame ? frame->getFrameData().frameNumber : 0, rt && rt->isRTMode(), out, log,
                   "SSS irradiance map");
}

GlossyInterpolationMap* SSSLightMap::newIrradianceMap() {
  DefaultIrradianceMap* map = newDefaultIrradianceMap();
  map->init(thread_count, mapSettings(), 1);
  if (!frame || no_file || prepass_mode != prepassFromFile) return map;
  ProgressCallback* log = frame->getSequenceData().progress;
  map->setLog(log);
  char name[sssFileNameBytes];
  frameFileName(name);
  // A failed load only warns: the core still gets its map, but no tree is built from it here.
  if (map->load(name, 1, 0.0f) != 0) {
    if (log && owner_name)
      log->warning("Unable to read SSS irradiance map file \"%s\" (%s)\n", name, owner_name);
    else if (log)
      log->warning("Unable to read SSS irradiance map file \"%s\"\n", name);
    return map;
  }
  illumination.build(*map, interpolation_accuracy);
  return map;
}

void SSSLightMap::deleteIrradianceMap(GlossyInterpolationMap* map) { deleteDefaultIrradianceMap(map); }

int SSSLightMap::irradianceMapDone(GlossyInterpolationMap* glossy) {
  auto* map = static_cast<DefaultIrradianceMap*>(glossy);
  // Finishing must come first, as the tree and the saved file are both made from the finished map.
  map->finish(irradianceMapAllParts);
  illumination.build(*map, interpolation_accuracy);
  if (!frame) return 0;
  if (no_file) return 1;
  ProgressCallback* log = frame->getSequenceData().progress;
  const int aborted = log && log->getAbort() ? 1 : 0;
  // The tree is already built, so leaving here skips only the file. An aborted render answers 1
  // and does not overwrite a saved map with partial samples.
  if (prepass_mode != prepassAutosave || aborted || frame->getFrameData().noOutput) return aborted;
  char name[sssFileNameBytes];
  frameFileName(name);
  map->setLog(log);
  const int failed = map->save(name, 0);
  if (failed && log) log->warning("Unable to write SSS irradiance map to file \"%s\"\n", name);
  return failed;
}

void SSSLightMap::setup(TeskRenderer* renderer, int prepassId, SSSPrepassID& own) {
  release();
  map_index = -1;
  shared_map = nullptr;
  if (!params.front_lighting && !params.back_lighting) return;
  if (prepassId != 0) {
    SSSPrepassID* table = SSSPrepassID::ofRenderer(renderer, &own);
    // Looked up before adding, or this owner would find itself. A sharer keeps map_index -1 and a
    // null registry, so its release touches neither the renderer nor the table.
    if (SSSLightMap* first = table->find(prepassId)) {
      shared_map = first;
      return;
    }
    table->add(prepassId, this);
    registry = table;
    registryRenderer = renderer;
  }
  map_index = renderer ? renderer->registerIrradianceMapOwner(this) : -1;
  registeredWith = renderer;
  shared_map = this;
}

void SSSLightMap::release() {
  if (registeredWith && map_index >= 0) registeredWith->unregisterIrradianceMapOwner(this);
  registeredWith = nullptr;
  map_index = -1;
  // The registry is another material's when that one attached it: touched
  // only while it is still the render's.
  if (registry && (!registryRenderer || registryRenderer->getInterface(EXT_SSS_PREPASS) == registry))
    registry->forget(this);
  // With the pointers cleared, a second release does nothing, as when the destructor follows
  // render end.
  registry = nullptr;
  registryRenderer = nullptr;
  shared_map = nullptr;
}

}  // namespace TUtils
