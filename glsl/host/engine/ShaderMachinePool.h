// The shader machines of one render thread, one per ray depth, and the
// thread's last shading result. A ray traced from inside a running shader is
// shaded on the next depth's machine, so the outer run keeps its state.
// Owned by the engine (MtlGLSL); touched only by its thread while shading.
#pragma once
#include "glsl/shadervm/ShaderVM.h"

namespace TUtils {

struct ShaderMachinePool {
  shadervm::ShaderMachine** machines = nullptr;  // indexed by ray depth
  int count = 0;
  float colour[3] = {0, 0, 0};
  float alpha = 1;

  // n machines over the table; on any failure none (count 0) and 0. n <= 0
  // leaves the pool as it is.
  int init(int n, const shadervm::CallbackTable* const* tableRef);
  void release();
};

}  // namespace TUtils
