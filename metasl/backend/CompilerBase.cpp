#include "metasl/backend/CompilerBase.h"

#include "platform/metasl/FrontEndModule.h"

#include <cstdio>
#include <new>

namespace quarn {

using namespace MI::MSDK;

CompilerBase::CompilerBase() = default;
CompilerBase::~CompilerBase() = default;

void CompilerBase::release() { delete this; }

GeneratedShader* CompilerBase::generate(const CodeGeneratorInput* input) {
  if (!input) return nullptr;
  // No exception crosses the library boundary: memory that runs out inside
  // a pass ends this compilation with a line and no shader (the host reports
  // that no final code could be generated); the passes' references are
  // dropped on the way out.
  try {
    if (!prepare(input)) return nullptr;
    registerModule(input->modules, nullptr);
    generateCode(input);
    return makeResult();
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "Out of memory while generating the GLSL code of %s\n",
                 input->targetName ? input->targetName : "a MetaSL shader");
    return nullptr;
  }
}

void CompilerBase::registerModule(FrontEndModule* module, const char* name) {
  if (!module) return;
  if (name && *name) {
    // The first module of a name stands for every later one, with all below it.
    if (!moduleTable.emplace(name, module).second) return;
  }
  for (int i = 0, n = module->subModuleCount(); i < n; ++i) registerModule(module->subModule(i), module->subModuleName(i));
  for (int i = 0, n = module->typeCount(); i < n; ++i) {
    FrontEndType* t = module->typeAt(i);
    if (!t) continue;
    if (FrontEndStructType* s = t->asStructOfPipeline())
      declareStructType(s);
    else if (FrontEndEnumType* e = t->asEnum())
      declareEnumType(e);
  }
  for (int i = 0, n = module->secondTreeCount(); i < n; ++i) {
    module->secondTreeEntry(i);  // asked as the front end expects; not read
    new ASTTree(&root, module->secondTree(i));
  }
  for (int i = 0, n = module->firstTreeCount(); i < n; ++i) new ASTTree(&root, module->firstTree(i));
}

}  // namespace quarn
