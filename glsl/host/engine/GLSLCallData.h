// The record every host callback of one shader run receives as its user
// data: the shading point, the engine running the shader, the closure list
// of the run (null on the colour roads) and the point as the host's shade
// context sees it (null when the caller has none). Built on the stack of
// MtlGLSL::shade for one run.
#pragma once
#include "glsl/host/engine/SequenceSampler.h"

class ShadeContext;

namespace TUtils {

class GLSLBSDFList;
class MtlGLSL;
class TeskContext;

struct GLSLCallData {
  TeskContext* context = nullptr;
  MtlGLSL* engine = nullptr;
  GLSLBSDFList* list = nullptr;
  ShadeContext* hostContext = nullptr;
  SequenceSampler sampler;  // active from the run's first sequence sample
  bool allocationFailed = false;  // a closure's pool could not grow: the point gets no BSDF
};

}  // namespace TUtils
