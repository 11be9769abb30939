// The built back end library trcompilerbackend_msl11a opened with dlopen for
// the life of the object, as the host reaches it: through its one export.
// Also a fixture compiled through it (target name "shader") into its text.
#pragma once
#include "metasl/backend/CompilerBackend.h"
#include "platform/metasl/MslTreeFixture.h"

#include <dlfcn.h>

#include <memory>
#include <string>

namespace quarn::testing {

class BackendLibrary {
public:
  BackendLibrary() : handle(dlopen(MSL_BACKEND_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
  ~BackendLibrary() {
    if (handle) dlclose(handle);
  }
  BackendLibrary(const BackendLibrary&) = delete;
  BackendLibrary& operator=(const BackendLibrary&) = delete;

  bool ok() const { return entry() != nullptr; }
  using Entry = CompilerBackend* (*)();
  Entry entry() const { return handle ? reinterpret_cast<Entry>(dlsym(handle, kCompilerBackendEntryPoint)) : nullptr; }
  CompilerBackend* backend() const { return entry() ? entry()() : nullptr; }

  // The generated text of `modules` (null: none), or "(null)" when
  // generate answers no shader.
  std::string compile(MI::MSDK::IMill_graph* graph, MI::MSDK::FrontEndModule* modules,
                      const char* target = "shader") const {
    CodeGenerator* generator = backend()->createCodeGenerator(kGLSLCodeGenerator);
    if (!generator) return "(no generator)";
    const CodeGeneratorInput input{graph, modules, target, nullptr};
    GeneratedShader* shader = generator->generate(&input);
    std::string text = "(null)";
    if (shader) {
      text.assign(shader->size(), '\0');
      shader->copy(text.data(), uint32_t(text.size()));
      text.pop_back();
      shader->release();
    }
    generator->release();
    return text;
  }
  std::string compile(MI::MSDK::MslTreeFixture& f) const { return compile(&f.graph, &f.root); }

private:
  void* handle;
};

}  // namespace quarn::testing
