// The built-in prelude of every generated shader, written after its version
// line: the surface-state structure tr_SurfaceState with its one instance
// `state`, the integer constants the generator writes for some string
// keywords, and per built-in type the shader uses (in code order, whatever
// order the codes were collected in) the GLSL structures and functions that
// stand for it. The writer starts and ends at depth 0 at a line start. The
// host's own built-ins the blocks use (tr_TraceOptions, tr_OcclusionOptions,
// tr_LightIterator, tr_randomSample) are not declared here. No state; any
// thread with its own writer.
#pragma once
#include "metasl/backend/CodeWriter.h"

#include <cstdint>
#include <set>
#include <string>

namespace quarn {

// typeCodes: the codes the analysis collected (samplers folded), with those of
// user structure members; stateNames: the state names the shader refers to.
void writePrelude(CodeWriter& writer, const std::set<int32_t>& typeCodes, const std::set<std::string>& stateNames);

}  // namespace quarn
