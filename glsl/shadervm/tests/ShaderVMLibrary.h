// Test helper: the built shadervm.so opened with dlopen, as the engines open
// it, with its nine functions looked up by name.
#pragma once
#include "glsl/shadervm/ShaderVM.h"

#include <dlfcn.h>

// Loads the library at construction and resolves the function pointers from it, leaving them null
// if loading fails. A failed load or lookup is not reported here, so a caller tests ok() before
// using a pointer. The pointers refer to code in the loaded library and are valid only while this
// object lives, because the destructor closes the handle.
struct ShaderVMLibrary {
  ShaderVMLibrary() : handle(dlopen(SHADERVM_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {
    if (!handle) return;
    find(initialize, "vmInitialize");
    find(finalize, "vmFinalize");
    find(errorString, "vmGetErrorString");
    find(create, "vmShaderMachineCreate");
    find(destroy, "vmShaderMachineDestroy");
    find(prepare, "vmShaderMachinePrepareForExecution");
    find(execute, "vmShaderMachineExecuteShader");
    find(verify, "vmCompiledShaderVerify");
    find(getVarId, "vmCompiledShaderGetVarId");
  }
  ~ShaderVMLibrary() {
    if (handle) dlclose(handle);
  }
  // A copy would hold the same handle, and both destructors would close it.
  ShaderVMLibrary(const ShaderVMLibrary&) = delete;
  ShaderVMLibrary& operator=(const ShaderVMLibrary&) = delete;

  bool ok() const {
    return handle && initialize && finalize && errorString && create && destroy && prepare && execute && verify &&
           getVarId;
  }

  void* handle;
  decltype(&vmInitialize) initialize = nullptr;
  decltype(&vmFinalize) finalize = nullptr;
  decltype(&vmGetErrorString) errorString = nullptr;
  decltype(&vmShaderMachineCreate) create = nullptr;
  decltype(&vmShaderMachineDestroy) destroy = nullptr;
  decltype(&vmShaderMachinePrepareForExecution) prepare = nullptr;
  decltype(&vmShaderMachineExecuteShader) execute = nullptr;
  decltype(&vmCompiledShaderVerify) verify = nullptr;
  decltype(&vmCompiledShaderGetVarId) getVarId = nullptr;

private:
  // F is deduced from the member, so the untyped dlsym result takes the signature declared in
  // ShaderVM.h.
  template <typename F>
  void find(F& fn, const char* name) {
    fn = reinterpret_cast<F>(dlsym(handle, name));
  }
};
