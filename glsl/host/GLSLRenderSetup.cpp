/*
 * Carries parameter block values and renderer options into the shader engine before shading, and
 * decides point by point whether shading may go ahead. The uniform map is given addresses, not
 * numbers: they point into the tweak groups' entries and the engine's own fields, so the groups
 * must not be rebuilt or resized while the map is in use.
 */
#include "glsl/host/GLSLRenderSetup.h"

#include "glsl/host/MtlTweaks.h"
#include "glsl/host/engine/MtlGLSL.h"
#include "platform/core/TeskRenderer.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/trender/TeskProgressCallback.h"
#include "platform/host/trender/TeskShadeContext.h"

void setEngineRayDepth(MtlTweaks& obj, TUtils::TeskRenderer* renderer) {
  TUtils::MtlGLSL& engine = obj.engine();
  const TUtils::OptionsFields* options = renderer ? &renderer->getSequenceData().options : nullptr;
  // With neither a global limit nor a main block, the engine keeps the depth it had.
  if (options && options->mtlLimitDepth) engine.maxRayDepth = options->mtlMaxDepth;
  else if (obj.mainBlock) engine.maxRayDepth = obj.mainBlock->GetInt(glsl_max_ray_depth);
}

void prepareEngineFrame(MtlTweaks& obj, TUtils::TeskRenderer* renderer) {
  TUtils::MtlGLSL& engine = obj.engine();
  if (IParamBlock2* main = obj.mainBlock) {
    const TimeValue now = renderer ? TimeValue(renderer->getFrameData().t) : 0;
    engine.animationTime = main->GetFloat(glsl_animation_time, now);
    engine.refractedIor = main->GetFloat(glsl_refraction_ior);
    engine.incidentIor = main->GetFloat(glsl_incident_ior);
  }
  // Emptied first, so that no address from an earlier set of tweaks survives.
  engine.uniformMap.clear();
  for (size_t i = 0; i < obj.tweakGroups.size(); i++) {
    TweakGroup& group = obj.tweakGroups[i];
    // A group without a block of its own is still read, with null.
    group.readFromBlock(i < size_t(obj.tweakBlocks.count()) ? obj.tweakBlocks[int(i)] : nullptr);
    for (TweakEntry& e : group.entries) engine.uniformMap.insertOrAssign(e.variableId, &e.value);
  }
  // The main block's values win over a tweak of the same variable.
  const std::pair<int, float*> special[] = {{engine.refractedIorId, &engine.refractedIor},
                                            {engine.incidentIorId, &engine.incidentIor},
                                            {engine.animationTimeId, &engine.animationTime}};
  // An id of -1 means the shader has no such variable, so nothing is entered for it.
  for (const auto& [id, value] : special)
    if (id != -1) engine.uniformMap.insertOrAssign(id, value);
  engine.setFrameTransforms(renderer);
}

TUtils::ProgressCallback* hostProgressLog() {
  TUtils::TeskProgressCallback* host = TUtils::getTeskProgressCallback();
  return host ? host->progress : nullptr;
}

TUtils::TeskContext* shadablePoint(MtlTweaks& obj, ShadeContext& sc, bool inMaterialEditor) {
  if (!sc.globContext) return nullptr;
  TUtils::TeskContext* rc = TUtils::teskContextOf(sc);
  if (!rc || !obj.engine().isReady()) return nullptr;
  // Without a main block the preview counts as off: points in the material editor are refused,
  // others still pass.
  const bool preview = obj.mainBlock && obj.mainBlock->GetInt(glsl_show_preview) != 0;
  return preview || !inMaterialEditor ? rc : nullptr;
}
