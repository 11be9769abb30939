// The dialog template of one tweak group's rollout, built at run time: one
// row per entry, in entry order, for the first `maxTweaks` entries, none for
// the variables the main block drives. Each row holds the controls of every
// parameter of its tweak slot (the ids the tweak block binds), only the
// group of the entry's own row kind placed inside the rollout, the others
// 1000 units above it. The template is the caller's until
// DlgTemplateConstructor::ReleaseDlgTemplate. Main thread only.
#pragma once
#include "glsl/host/TweakEntry.h"
#include "platform/host/trender/DlgTemplateConstructor.h"

#include <vector>

class Animatable;

// The tweak rollout's width (dialog units).
constexpr int kTweakRolloutWidth = 217;

// The shader variables the main block feeds (animation_time, refracted_ior,
// incident_ior, in that order, -1 for one the shader lacks); empty unless
// `thing` is a GLSL texture map or material.
std::vector<int> builtInVarIds(Animatable* thing);

DLGTEMPLATE* buildTweakTemplate(DlgTemplateConstructor& builder, TweakGroup& group, int maxTweaks,
                                const std::vector<int>& excluded);
