/*
 * Collects the GLSL text of one compiled graph in a string stream and hands a copy to the caller.
 * The structure and enumeration callbacks write no output themselves: they fill a separate
 * declaration text and sets of names and type codes, which generateCode reads. They must therefore
 * have run before it, and so must prepare, because the version line has to come first. Within
 * generateCode the function visitor's results feed the prelude and then the code generator.
 */
#include "metasl/backend/GLSLCompiler.h"

#include "metasl/backend/DialectMapping.h"
#include "metasl/backend/FunctionVisitor.h"
#include "metasl/backend/GLSLCodegen.h"
#include "metasl/backend/GLSLGeneratedShader.h"
#include "metasl/backend/Prelude.h"
#include "metasl/backend/TypeTracker.h"
#include "metasl/backend/VocabularyTables.h"
#include "platform/metasl/FrontEndType.h"

namespace quarn {

using namespace MI::MSDK;

std::string glslScopedName(const char* name) {
  std::string s;
  for (const char* p = name ? name : ""; *p; ++p) {
    // The scan runs left to right: "a::b::c" becomes "a_b_c" and a single colon stays. Reading
    // p[1] is in bounds because p[0] is not the terminating zero.
    if (p[0] == ':' && p[1] == ':') {
      s += '_';
      ++p;
    } else {
      s += *p;
    }
  }
  return s;
}

GLSLCompiler::GLSLCompiler() : writer(output, "\t") {}
GLSLCompiler::~GLSLCompiler() = default;

bool GLSLCompiler::prepare(const CodeGeneratorInput*) {
  writer.write("#version 110").newLine();
  return true;
}

void GLSLCompiler::declareStructType(FrontEndStructType* s) {
  // Entered before the members are looked at, so a structure reached again through a nested member
  // returns here and is written once.
  if (!declaredStructs.insert(s).second) return;
  const std::string name = glslScopedName(s->name());
  std::string text = "\nstruct " + name + "\n{";
  for (int i = 0, n = s->memberCount(); i < n; ++i) {
    FrontEndType* type = nullptr;
    const char* member = nullptr;
    s->member(i, &type, &member, nullptr);
    if (!type || !member) continue;
    FrontEndArrayType* array = nullptr;
    if (type->isArray()) {
      // The element type takes over below, and the brackets follow the member name: an array of
      // four floats named w gives "float w[4];", an unsized one "float w[];".
      array = type->asArrayOfPipeline();
      if (!array) continue;
      type = array->elementType();
      if (!type) continue;
    }
    std::string typeText;
    const int32_t code = lookupTypeCode(type->name());
    if (code != kUserTypeCode) {
      if (isOpaqueType(code)) opaqueStructNames.insert(name);
      structTypeCodes.insert(foldSamplerType(code));
      typeText = glslTypeName(code, false);
    } else if (type->isEnum()) {
      typeText = "int";
    } else {
      typeText = glslScopedName(type->name());
      // A nested structure's text goes before the text of the one using it.
      if (FrontEndStructType* nested = type->asStructOfPipeline()) declareStructType(nested);
    }
    text.append("\n\t").append(typeText).append(" ").append(member);
    if (array) text.append("[").append(array->hasSize() ? std::to_string(array->size()) : "").append("]");
    text += ";";
  }
  text += "\n};\n";
  userDeclarations << text;
}

void GLSLCompiler::declareEnumType(FrontEndEnumType* e) {
  const std::string q = e->name() ? e->name() : "";
  const size_t scope = q.find("::");
  // Enumerators take the scope of the enumeration, not its own name: A = 2 in "S::E" gives "const
  // int S_A = 2;", in an unscoped "E" just "const int A = 2;".
  const std::string prefix = scope == std::string::npos ? "" : q.substr(0, scope);
  enumTypeNames.insert(glslScopedName(q.c_str()));
  for (int i = 0, n = e->enumeratorCount(); i < n; ++i) {
    const char* name = nullptr;
    int value = 0;
    e->enumerator(i, &name, &value);
    if (!name) continue;
    userDeclarations << "\nconst int " << (prefix.empty() ? "" : prefix + "_") << name << " = " << value << ";";
  }
  userDeclarations << "\n" << std::flush;
}

void GLSLCompiler::generateCode(const CodeGeneratorInput* input) {
  // The compilation's type system: one reference on the graph, dropped
  // however the passes end.
  TypeSystem typeSystem;
  if (input->graph) {
    input->graph->acquire();
    typeSystem.reset(input->graph);
  }
  FunctionVisitor functions(&typeSystem);
  functions.traverse(root);  // a walk that stopped early still leaves results
  std::set<std::string>& states = functions.stateNames();
  std::set<std::string>& used = functions.usedFunctionNames();
  std::set<int32_t>& codes = functions.typeCodes();
  const std::list<FunctionDeclarationNode*>& declarations = functions.declarations();
  // Merged before the prelude is written, so a type that occurs only as a structure member still
  // counts there.
  codes.insert(structTypeCodes.begin(), structTypeCodes.end());
  writePrelude(writer, std::set<int32_t>(codes), std::set<std::string>(states));
  writer.writeLine("//").writeLine("// Definitions of user defined types and constants").writeLine("//").newLine();
  writer.write("%s", userDeclarations.str().c_str());
  {
    GLSLCodegen generator(writer, states, used, declarations, enumTypeNames, opaqueStructNames,
                          input->targetName ? input->targetName : "", &typeSystem);
    generator.traverse(root);
  }
}

GeneratedShader* GLSLCompiler::makeResult() {
  output.flush();
  return new GLSLGeneratedShader(output.str());
}

}  // namespace quarn
