/*
 * Keeps a cached copy of the block's values and derives the light map's scattering parameters from
 * it. A change notice marks the cache stale; the next update rereads the block and the slots and
 * stores the range in which they hold. The derived parameters are rebuilt at every update, fresh
 * cache or not, because the host's master scale is read anew each time. The notice handler also
 * applies presets and refreshes the open rollouts.
 */
#include "shading/sss/hostfastsss2/SkeletonTexmap.h"

#include "platform/core/ProgressCallback.h"
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/trender/InitPBlockDesc.h"
#include "platform/host/trender/TeskProgressCallback.h"
#include "shading/sss/hostfastsss2/FastSSS2Dialog.h"
#include "shading/sss/hostfastsss2/FastSSS2Presets.h"

#include <cstdio>

namespace fastsss2 {

namespace {

using TUtils::singleScatterRaytraced;


// The log of the render running, else none (the host has no log of its own).
TUtils::ProgressCallback* renderLog() {
  TUtils::TeskProgressCallback* host = TUtils::getTeskProgressCallback();
  return host ? host->progress : nullptr;
}

template <class T>
void readParam(IParamBlock2* pb, ParamID id, TimeValue t, T& out, Interval& valid) {
  pb->GetValue(id, t, out, valid);
}

}  // namespace

// `lightMap` is declared before `volume` in the class, so it is built first and destroyed last;
// keep that order, since `volume` holds its address.
SkeletonTexmap::SkeletonTexmap() : volume(&lightMap, this) {
  // Going through classDesc() prepares the block's descriptor before the first block is made from
  // it.
  classDesc()->MakeAutoParamBlocks(this);
}

SkeletonTexmap::~SkeletonTexmap() {
  // A render that did not end leaves nothing pointing here.
  lightMap.release();
}

void SkeletonTexmap::Update(TimeValue t, Interval& outValid) {
  if (!valid.InInterval(t) && pblock) {
    IParamBlock2* pb = pblock;
    // Starts unlimited, and each read below narrows it to the span in which that parameter keeps
    // its value.
    Interval v = FOREVER;
    FastSSS2Copies c;
    readParam(pb, fss2_scatter_radius, t, c.scatter_radius, v);
    readParam(pb, fss2_single_scatter_subdivs, t, c.single_scatter_subdivs, v);
    readParam(pb, fss2_sub_surface_color, t, c.sub_surface_color, v);
    readParam(pb, fss2_scatter_color, t, c.scatter_color, v);
    readParam(pb, fss2_scale, t, c.scale, v);
    readParam(pb, fss2_prepass_rate, t, c.prepass_rate, v);
    readParam(pb, fss2_diffuse_color, t, c.diffuse_color, v);
    readParam(pb, fss2_IOR, t, c.IOR, v);
    readParam(pb, fss2_single_scatter, t, c.single_scatter, v);
    readParam(pb, fss2_front_lighting, t, c.front_lighting, v);
    readParam(pb, fss2_back_lighting, t, c.back_lighting, v);
    readParam(pb, fss2_scatter_gi, t, c.scatter_gi, v);
    readParam(pb, fss2_diffuse_amount, t, c.diffuse_amount, v);
    readParam(pb, fss2_specular_color, t, c.specular_color, v);
    readParam(pb, fss2_specular_amount, t, c.specular_amount, v);
    readParam(pb, fss2_specular_glossiness, t, c.specular_glossiness, v);
    readParam(pb, fss2_specular_subdivs, t, c.specular_subdivs, v);
    readParam(pb, fss2_trace_reflections, t, c.trace_reflections, v);
    readParam(pb, fss2_overall_color, t, c.overall_color, v);
    readParam(pb, fss2_phase_function, t, c.phase_function, v);
    readParam(pb, fss2_prepass_LOD_threshold, t, c.prepass_LOD_threshold, v);
    readParam(pb, fss2_prepass_blur, t, c.prepass_blur, v);
    readParam(pb, fss2_reflection_depth, t, c.reflection_depth, v);
    readParam(pb, fss2_refraction_depth, t, c.refraction_depth, v);
    readParam(pb, fss2_interpolation_accuracy, t, c.interpolation_accuracy, v);
    readParam(pb, fss2_cutoff_threshold, t, c.cutoff_threshold, v);
    readParam(pb, fss2_prepass_id, t, c.prepass_id, v);
    readParam(pb, fss2_prepass_mode, t, c.prepass_mode, v);
    const MCHAR* file = nullptr;
    readParam(pb, fss2_prepass_fileName, t, file, v);
    prepassFileName = TUtils::CharString(file ? file : "");
    readFastSSS2Slots(pb, t, v, slots);
    // The block's range of IOR starts at 0, which the scattering divides by.
    if (!(c.IOR > 0)) {
      TUtils::ProgressCallback* log = renderLog();
      // The flag is set only when a log took the message, so an update outside a render does not
      // use up the warning.
      if (!iorWarned && log) {
        log->warning("%s: IOR %g is not above 0; 1 is used\n", messageName(), double(c.IOR));
        iorWarned = true;
      }
      c.IOR = 1;
    }
    copy = c;
    valid = v;
  }
  // Stage 1 at every update: the unit factor and the table.
  masterScale = float(GetMasterScale(UNITS_METERS));
  const float scale = copy.scale > 0 ? copy.scale : 1.0f;
  // Centimetres per scene unit over `scale`. With a master scale of 0.0254 and a scale of 2 this
  // is 1.27, so a radius of 1 cm becomes about 0.79 scene units.
  unit = masterScale * 100.0f / scale;
  TUtils::SSS2Params& p = lightMap.params;
  const float distance = unit > 0 ? copy.scatter_radius / unit : 0.0f;
  p.scatter_distance = TUtils::Vector(copy.scatter_color.r * distance, copy.scatter_color.g * distance,
                                      copy.scatter_color.b * distance);
  p.ior = copy.IOR;
  p.single_scatter_subdivs = copy.single_scatter_subdivs;
  p.phase_function = copy.phase_function;
  p.single_scatter = copy.single_scatter == kSingleScatterRefractive ? singleScatterRaytraced : copy.single_scatter;
  p.front_lighting = copy.front_lighting;
  p.back_lighting = copy.back_lighting;
  p.scatter_gi = copy.scatter_gi;
  p.refraction_depth = copy.refraction_depth;
  p.prepass_LOD_threshold = copy.prepass_LOD_threshold;
  p.prepass_blur = copy.prepass_blur;
  // Comes after the assignments above so that it works from this update's values.
  p.update(renderLog(), messageName());
  outValid &= valid;
}

RefResult SkeletonTexmap::NotifyRefChanged(Interval, RefTargetHandle target, PartID&, RefMessage message) {
  if (message != REFMSG_CHANGE) return REF_SUCCEED;
  // Done before the target is looked at, so a change in a slot's map also forces a reread.
  valid = NEVER;
  if (!target || target != pblock) return REF_SUCCEED;
  // Taken before the preset is applied, whose own writes to the block may change what the block
  // reports as last.
  const ParamID id = pblock->LastNotifyParamID();
  if (id == fss2_preset) {
    // The preset does not write `preset` itself, so its writes do not lead back into this branch.
    applyFastSSS2Preset(pblock);
  } else if (id == fss2_prepass_mode) {
    enableFileControls(openRollout[fss2_map_options], pblock);
  } else {
    for (const FastSSS2SlotDef& s : kFastSSS2SlotDefs)
      if (id == s.texmap && openRollout[fss2_map_textures]) openRollout[fss2_map_textures]->Invalidate(id);
  }
  if (auto* desc = static_cast<ClassDesc2*>(classDesc())) desc->InvalidateUI(pblock->GetDesc(), id, -1);
  return REF_SUCCEED;
}

// The viewport's diffuse colour: what scattering lets through over the
// sub-surface colour, at time 0.
Color SkeletonTexmap::GetDiffuse(int, BOOL) {
  if (!pblock) return Color(0.0f, 0.0f, 0.0f);
  const Color s = pblock->GetColor(fss2_sub_surface_color, 0), c = pblock->GetColor(fss2_scatter_color, 0);
  // Per channel, the scatter colour fills the part the sub-surface colour leaves: 0.5 and 0.5 give
  // 0.5 + 0.5 * 0.5 = 0.75. Inputs within 0 to 1 stay within 0 to 1.
  return Color(s.r + (1 - s.r) * c.r, s.g + (1 - s.g) * c.g, s.b + (1 - s.b) * c.b);
}

}  // namespace fastsss2
