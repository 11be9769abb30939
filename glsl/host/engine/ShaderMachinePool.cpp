/*
 * Creates and destroys a set of shader machines; init overwrites the array pointer, so a filled
 * pool needs release first.
 */
#include "glsl/host/engine/ShaderMachinePool.h"

namespace TUtils {

int ShaderMachinePool::init(int n, const shadervm::CallbackTable* const* tableRef) {
  if (n <= 0) return 0;
  machines = new shadervm::ShaderMachine*[n]();
  count = n;
  for (int i = 0; i < n; ++i) {
    machines[i] = vmShaderMachineCreate(tableRef);
    if (machines[i]) continue;
    // Slot i is null here, so only those before it are destroyed.
    for (int j = 0; j < i; ++j) vmShaderMachineDestroy(machines[j]);
    delete[] machines;
    machines = nullptr;
    count = 0;
    return 0;
  }
  return 1;
}

void ShaderMachinePool::release() {
  for (int i = 0; i < count; ++i) vmShaderMachineDestroy(machines[i]);
  delete[] machines;
  machines = nullptr;
  count = 0;
}

}  // namespace TUtils
