// The renderer's intersection-shader chain: every camera sample the render
// loop shades goes through the shader at the chain's head (TRenderer's
// intersectionShader), which calls the shader it replaced as the head (its
// next shader) before it adds values of its own; at the chain's end the
// context's default shading traces the ray and shades what it hits
// (TeskContext::trace: hitFlags, rayresult and mtlresult filled). Render
// elements put themselves at the head at set-up and never leave; the chain
// is the renderer's.
//
// Threads: shade runs on every render thread at once, on the context it is
// given; a shader reads only what it set before sampling began.
#pragma once
#include "framework/base/TeskCoreApi.h"

namespace TUtils {

class TeskContext;

// The context's default shading: its ray traced and shaded.
TESK_CORE_API void runDefaultShading(TeskContext& context);

class TESK_CORE_API TeskIntersectionShader {
public:
  virtual ~TeskIntersectionShader();
  // The default: the context's default shading alone.
  virtual void shade(TeskContext& context);
};

}  // namespace TUtils
