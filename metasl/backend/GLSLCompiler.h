// The GLSL code generator the back end hands out for kind 0: one generate
// call turns one compiled MetaSL graph into GLSL 1.10 text in the renderer's
// dialect. Its passes, in order: the version line (prepare); the module walk
// of CompilerBase, during which the user structures and enumerations are
// declared once each into a text of their own; the function visitor; the
// built-in prelude for the type codes it collected and those of structure
// members; the user section; the code generator over the syntax tree. All
// text goes through one writer into one in-memory output, copied into the
// generated shader. The graph interface gets one reference for the passes,
// dropped when they end (also by an exception). One thread at a time; the
// only shared state is the vocabulary tables.
#pragma once
#include "metasl/backend/CodeWriter.h"
#include "metasl/backend/CompilerBase.h"

#include <cstdint>
#include <set>
#include <sstream>
#include <string>

namespace quarn {

class GLSLCompiler final : public CompilerBase {
public:
  GLSLCompiler();
  ~GLSLCompiler() override;

protected:
  bool prepare(const CodeGeneratorInput* input) override;
  void generateCode(const CodeGeneratorInput* input) override;
  void declareStructType(MI::MSDK::FrontEndStructType* s) override;
  void declareEnumType(MI::MSDK::FrontEndEnumType* e) override;
  GeneratedShader* makeResult() override;

private:
  std::stringstream output;
  CodeWriter writer;
  std::set<std::string> enumTypeNames;      // "::" written "_"
  std::set<std::string> opaqueStructNames;  // structures with a member of an opaque built-in type
  std::set<int32_t> structTypeCodes;        // built-in codes of structure members, samplers folded
  std::set<MI::MSDK::FrontEndStructType*> declaredStructs;
  std::ostringstream userDeclarations;
};

// A name with every "::" replaced by "_" (empty for null).
std::string glslScopedName(const char* name);

}  // namespace quarn
