// The TeskFastSSS2 material's parameter block as a record format: block 0,
// "TeskFastSSS2 parameters", built automatically as the material's
// reference 0, five rollouts whose templates the renderer for the host
// generates (no dialog resources), every parameter with its id, name, type,
// default, range, animation flag, label, rollout and control, the eleven
// texture slots (each a map button, its switch and its multiplier) and the
// twelve unnamed parameters that stored blocks keep. Labels, rollout titles
// and list entries are string resources of the library
// (registerFastSSS2Strings). Built once per library at load, with the
// library's running control-identifier counter (FastSSS2Params.h); read-only
// after that. Main thread.
#pragma once
#include "platform/host/sdk/ParamBlockDesc2.h"
#include "platform/host/trender/ControlIdCounter.h"
#include "shading/sss/hostfastsss2/FastSSS2Params.h"

class ParamMap2UserDlgProc;

// The string resources of the block: a labelled parameter's label is
// kFastSSS2LabelStrings + its id; the rollout titles and list entries follow.
constexpr int kFastSSS2LabelStrings = 20000;
constexpr int kFastSSS2MapTitleStrings = 20100;
constexpr int kFastSSS2PresetStrings = 20110;
constexpr int kFastSSS2SingleScatterStrings = 20130;
constexpr int kFastSSS2PrepassModeStrings = 20140;

// The block's strings under the library's module handle.
void registerFastSSS2Strings(HINSTANCE module);

class FastSSS2ParamBlockDesc : public ParamBlockDesc2 {
public:
  // `mapProcs`: the dialog procedure of each rollout (null: none).
  FastSSS2ParamBlockDesc(ClassDesc2* cd, ControlIdCounter& ids, ParamMap2UserDlgProc* const* mapProcs = nullptr);
};
