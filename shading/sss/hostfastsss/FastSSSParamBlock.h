// The TeskFastSSS material's parameter block as a record format: block 0,
// "SkeletonTexmap parameters", built automatically as the material's
// reference 0, one rollout whose template the renderer for the host
// generates, 28 parameters in declaration order (no labels), the four
// texture slots among them. Built once per library at load with the
// library's running control-identifier counter (starting at 100); read-only
// after that. Main thread.
#pragma once
#include "platform/host/sdk/ParamBlockDesc2.h"
#include "platform/host/trender/ControlIdCounter.h"
#include "shading/sss/hostfastsss/FastSSSParams.h"

class FastSSSParamBlockDesc : public ParamBlockDesc2 {
public:
  FastSSSParamBlockDesc(ClassDesc2* cd, ControlIdCounter& ids);
};
