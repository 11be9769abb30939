/*
 * The shader chain's fallback: the base class's shade goes through a free function to the
 * context's own trace, keeping no state.
 */
#include "platform/core/TeskIntersectionShader.h"

#include "platform/core/TeskContext.h"

namespace TUtils {

void runDefaultShading(TeskContext& context) { context.trace(); }

TeskIntersectionShader::~TeskIntersectionShader() = default;

void TeskIntersectionShader::shade(TeskContext& context) { runDefaultShading(context); }

}  // namespace TUtils
