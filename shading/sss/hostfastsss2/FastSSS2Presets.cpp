/*
 * Holds the preset records and copies a chosen one into a parameter block. Both apply functions
 * end in the same lookup and the same series of writes; the shorter one first reads the preset
 * number and the time.
 */
#include "shading/sss/hostfastsss2/FastSSS2Presets.h"

#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/Interface.h"
#include "shading/sss/hostfastsss2/FastSSS2Params.h"

namespace {

// Diffuse amount, IOR, sub-surface colour, scatter colour, scatter radius,
// specular amount, glossiness, phase function.
const FastSSS2Preset kPresets[kFastSSS2Presets] = {
    {0, 1.3f, Color(0.44f, 0.23f, 0.13f), Color(0.36732f, 0.13665f, 0.06827f), 1, 1, 0.5f, 0.8f},
    {0, 1.3f, Color(0.63f, 0.44f, 0.34f), Color(0.48214f, 0.16936f, 0.109f), 1, 1, 0.5f, 0.8f},
    {0, 1.3f, Color(0.64f, 0.42f, 0.27f), Color(0.48214f, 0.16936f, 0.109f), 1, 1, 0.5f, 0.8f},
    {0, 1.3f, Color(0.81f, 0.81f, 0.68f), Color(0.921215f, 0.522175f, 0.17509f), 2, 1, 0.8f, 0.8f},
    {0, 1.3f, Color(0.9f, 0.88f, 0.76f), Color(0.54494f, 0.32877f, 0.12542f), 2, 1, 0.8f, 0.9f},
    {0, 1.5f, Color(0.87f, 0.83f, 0.8f), Color(0.85094f, 0.55661f, 0.39513f), 1, 1, 0.7f, -0.25f},
    {0, 1.3f, Color(0.16f, 0.01f, 0.0f), Color(0.47617f, 0.05748f, 0.03941f), 1, 1, 0.7f, 0.9f},
    {0, 1.3f, Color(0.98f, 0.9f, 0.73f), Color(0.75138f, 0.233195f, 0.127065f), 2, 1, 0.6f, 0.8f},
    {0, 1.3f, Color(0.77f, 0.62f, 0.21f), Color(0.71332f, 0.36138f, 0.10181f), 2, 1, 0.5f, 0.8f},
    {1, 1.5f, Color(1.0f, 1.0f, 1.0f), Color(0.0f, 0.0f, 0.0f), 0, 0, 0.0f, 0.0f},
    {0, 1.3f, Color(0.0f, 0.0f, 0.0f), Color(1.0f, 1.0f, 1.0f), 300, 1, 1.0f, 0.95f},
};

}  // namespace

// The table has no "Custom" record, so values shift down by one: 1 gives the first record and 11
// the last. Zero, negative and larger values give null. The pointer refers to the static table and
// must not be freed.
const FastSSS2Preset* fastSSS2Preset(int preset) {
  return preset >= 1 && preset <= kFastSSS2Presets ? &kPresets[preset - 1] : nullptr;
}

bool applyFastSSS2Preset(IParamBlock2* pb, int preset, TimeValue t) {
  const FastSSS2Preset* p = fastSSS2Preset(preset);
  // Checked before the first write, so a refused call leaves the block untouched.
  if (!pb || !p) return false;
  const Color white(1.0f, 1.0f, 1.0f);
  pb->SetValue(fss2_IOR, t, p->ior);
  pb->SetValue(fss2_sub_surface_color, t, p->subSurfaceColor);
  pb->SetValue(fss2_scatter_color, t, p->scatterColor);
  pb->SetValue(fss2_scatter_radius, t, p->scatterRadius);
  pb->SetValue(fss2_specular_amount, t, p->specularAmount);
  pb->SetValue(fss2_specular_glossiness, t, p->glossiness);
  // The diffuse colour has no field of its own in the record. In ten of the eleven records the
  // diffuse amount is 0; "Spectralon" alone sets it to 1.
  pb->SetValue(fss2_diffuse_color, t, p->subSurfaceColor);
  pb->SetValue(fss2_diffuse_amount, t, p->diffuseAmount);
  pb->SetValue(fss2_phase_function, t, p->phaseFunction);
  pb->SetValue(fss2_overall_color, t, white);
  pb->SetValue(fss2_specular_color, t, white);
  return true;
}

bool applyFastSSS2Preset(IParamBlock2* pb) {
  if (!pb) return false;
  Interface* host = GetCOREInterface();
  // Without a host interface the values are written at time 0.
  return applyFastSSS2Preset(pb, pb->GetInt(fss2_preset, 0), host ? host->GetTime() : 0);
}
