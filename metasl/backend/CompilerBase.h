// The generic half of a code generator: generate walks the front end's
// module tree (each named module once, every sub-module before its parent),
// hands each module's user structures and enumerations to the declare
// operations and builds one syntax tree below `root` per parse tree (the
// second list before the first), between the derived compiler's prepare and
// generateCode. A compiler is built for one generate call (a second one
// would find its module table filled and append to its text); it owns its
// syntax tree, whose nodes point at the front end's parse nodes without
// owning them. One thread at a time; no lock.
#pragma once
#include "metasl/backend/ASTTree.h"
#include "metasl/backend/CompilerBackend.h"

#include <map>
#include <string>

namespace MI::MSDK {
class FrontEndStructType;
class FrontEndEnumType;
}  // namespace MI::MSDK

namespace quarn {

class CompilerBase : public CodeGenerator {
public:
  void release() override;
  // Null for a null input or when prepare answers false; otherwise
  // prepare, the module walk, generateCode and makeResult.
  GeneratedShader* generate(const CodeGeneratorInput* input) override;
  virtual ~CompilerBase();

protected:
  CompilerBase();
  CompilerBase(const CompilerBase&) = delete;
  CompilerBase& operator=(const CompilerBase&) = delete;

  virtual bool prepare(const CodeGeneratorInput* input) = 0;
  virtual void generateCode(const CodeGeneratorInput* input) = 0;
  virtual void declareStructType(MI::MSDK::FrontEndStructType*) {}
  virtual void declareEnumType(MI::MSDK::FrontEndEnumType*) {}
  virtual GeneratedShader* makeResult() = 0;

  // The module and everything below it; a name met before returns at once,
  // a null or empty name is never entered.
  void registerModule(MI::MSDK::FrontEndModule* module, const char* name);

  std::map<std::string, MI::MSDK::FrontEndModule*> moduleTable;  // registered names; not owned
  ASTTree root;
};

}  // namespace quarn
