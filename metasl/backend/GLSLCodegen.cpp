/*
 * Writes the declarative half of a shader as GLSL while the tree is walked: prototypes, uniforms,
 * function heads, the body of main and variable declarations. Type nodes put nothing out; they
 * leave a type and qualifier in the GLSLContext, and the declarator that follows turns these into
 * text. Member flags carry decisions from one callback to a later one: printDeclarations opens and
 * closes declaration output, skipFunction drops an unused function, and emittingMain hands the
 * body to writeMainBody. Inputs must be walked before main is written, since they decide how the
 * surface state is set up, and the output block is held back to be written inside main.
 */
#include "metasl/backend/GLSLCodegen.h"

#include "metasl/backend/CodeBlocks.h"
#include "metasl/backend/DeclarationNodes.h"
#include "metasl/backend/DialectMapping.h"
#include "metasl/backend/HelperDefinitions.h"
#include "metasl/backend/StatementNodes.h"
#include "metasl/backend/TypeNodes.h"

namespace quarn {

namespace {

void sectionHeader(CodeWriter& w, const char* title) {
  w.writeLine("//").writeLine("%s", title).writeLine("//\n").newLine();
}

// The declared types that take no initializer: shader, BSDF, particle map,
// light profile, the textures, the option types, the light iterator, the
// particle-map options and the BSDF sample.
bool takesNoInitializer(int32_t code) {
  // Code 120 lies inside the second run but is not part of the set. User types (123) are judged by
  // name in enter(InitIdentifierNode).
  return (code >= 51 && code <= 58) || (code >= 115 && code <= 119) || code == 121 || code == 122;
}

constexpr int32_t kIntCode = 3;
constexpr int32_t kFloatCode = 0;

}  // namespace

std::string GLSLCodegen::joinScopes(std::string name) {
  // The search resumes after the underscore just written: "a::b::c" becomes "a_b::c", then
  // "a_b_c".
  for (size_t at = name.find("::"); at != std::string::npos; at = name.find("::", at + 1)) name.replace(at, 2, "_");
  return name;
}

GLSLCodegen::GLSLCodegen(CodeWriter& writer, const NameSet& usedStateNames, NameSet& usedFunctions,
                         const std::list<FunctionDeclarationNode*>& functionDeclarations,
                         const NameSet& enumTypeNames, const NameSet& opaqueStructNames,
                         const std::string& targetName, const TypeSystem* typeSystem)
    : writer(writer),
      usedStateNames(usedStateNames),
      usedFunctions(usedFunctions),
      functionDeclarations(functionDeclarations),
      enumTypeNames(enumTypeNames),
      opaqueStructNames(opaqueStructNames),
      iorParameterName(targetName + "_ior"),
      typeSystem(typeSystem) {
  // The renames must be filled before the forward declarations, whose parameter names already pass
  // through renamed().
  for (const auto& [key, value] : kIdentifierRenames) renames.emplace(key, value);
  writeStateFunctions(writer, usedStateNames, usedFunctions);
  writeOutOfSpecFunctions(writer, usedFunctions);
  // Comes after the two helper writers because the prototypes consult usedFunctions, from which
  // names with generated bodies are erased. The walk runs inside the constructor, so overrides in
  // a derived class would not be reached.
  writeForwardDeclarations();
}

void GLSLCodegen::writeForwardDeclarations() {
  sectionHeader(writer, "// Forward declaration of shader and helper functions");
  GLSLContext fresh;
  // Without this flag enter(FunctionDeclarationNode) turns every declaration away. As
  // inFunctionDefinition is still false, each head ends with a semicolon.
  printDeclarations = true;
  for (FunctionDeclarationNode* d : functionDeclarations) d->accept(*this, fresh);
  writer.newLine();
  printDeclarations = false;
}

// The type name counts just for the user type code; with another code it may be left over from an
// earlier declaration.
std::string GLSLCodegen::typeText(const GLSLContext& c) const {
  return c.currentTypeCode == kUserTypeCode ? c.currentTypeName : glslTypeName(c.currentTypeCode, false);
}

// The result refers either to the table or to the argument itself, so a temporary passed in must
// not be outlived by the reference.
const std::string& GLSLCodegen::renamed(const std::string& name) const {
  auto it = renames.find(name);
  return it == renames.end() ? name : it->second;
}

// Writes one arm of a statement. A block is passed on as it is, and any other statement gets
// braces around it, so that everything it expands to stays in the arm. A missing arm gives "{}" or
// nothing, as the caller asks.
void GLSLCodegen::writeBranch(ASTNode* node, bool emptyAsBraces, GLSLContext& context) {
  if (!node) {
    if (emptyAsBraces) writer.writeLine("{}");
    return;
  }
  if (dynamic_cast<BlockNode*>(node)) {
    node->accept(*this, context);
    return;
  }
  openBlock(writer);
  node->accept(*this, context);
  closeBlock(writer);
}

// Function heads.

bool GLSLCodegen::enter(FunctionDeclarationNode&, ASTContext&) { return printDeclarations; }

bool GLSLCodegen::enter(FunctionDeclaratorNode&, ASTContext&) { return false; }

bool GLSLCodegen::visit(FunctionDeclaratorNode& node, ASTContext& context) {
  const std::string& name = node.qualifiedName();
  // main is written as void whatever return type was declared, and is not looked up in
  // usedFunctions. The flag tells visit(FunctionDeclarationNode) to write the body as well.
  if (name == "main") {
    emittingMain = true;
    writer.write("void main");
    return false;
  }
  if (!usedFunctions.count(name)) {
    skipFunction = true;
    return false;
  }
  writer.write("%s %s", typeText(glsl(context)).c_str(), name.c_str());
  return true;
}

bool GLSLCodegen::enter(ParameterListNode&, ASTContext&) {
  writer.write("(");
  return true;
}

bool GLSLCodegen::visit(ParameterListNode&, ASTContext&) {
  writer.write(")");
  return true;
}

// Rebuilds the parameter in GLSL order. Walking the children writes the mode and records the type;
// the dimension is held back because it belongs after the name, as in "inout float a[3]".
bool GLSLCodegen::enter(ParameterDeclarationNode& node, ASTContext& context) {
  ASTNode* dimension = nullptr;
  for (ASTNode* c = node.firstChild; c; c = c->nextSibling) {
    if (dynamic_cast<ArrayDimensionNode*>(c))
      dimension = c;
    else
      c->accept(*this, context);
  }
  writer.write("%s ", typeText(glsl(context)).c_str());
  writer.write("%s", renamed(node.text).c_str());
  if (dimension) dimension->accept(*this, context);
  if (node.nextSibling) writer.write(", ");
  return false;
}

bool GLSLCodegen::visit(ParameterModeNode& node, ASTContext&) {
  writer.write("%s ", node.text.c_str());
  return true;
}

bool GLSLCodegen::visit(FunctionDeclarationNode& node, ASTContext& context) {
  // Keeps parentheses and semicolons from being written for a declaration whose head was not.
  if (!printDeclarations) return true;
  if (skipFunction) {
    // A prototype ends here, so the mark is cleared for the next one. In a definition it must last
    // until visit(FunctionDefinitionNode) has seen it.
    if (!inFunctionDefinition) skipFunction = false;
    return false;
  }
  // Fewer than three children means no parameter list, which would have written the parentheses
  // itself.
  if (node.childCount < 3) writer.write("()");
  if (!inFunctionDefinition) writer.write(";").newLine();
  if (!emittingMain) return true;
  if (node.nextSibling) writeMainBody(node.nextSibling, glsl(context));
  emittingMain = false;
  return false;
}

// The order matters: the state is set up first, then the shader outputs become locals of main,
// then the body that assigns them follows, and the final colour is taken from result.
void GLSLCodegen::writeMainBody(ASTNode* body, GLSLContext& context) {
  openBlock(writer);
  writeStateSetup(writer, usedStateNames, iorParameterName, iorParameterIsFloat);
  // (Not again from inside the output block itself: a main defined there
  // would write it without end.)
  if (outputBlock && !inShaderOutputs) outputBlock->accept(*this, context);
  // Set again because leaving the output block cleared it; otherwise the local variable
  // declarations of the body would be dropped.
  printDeclarations = true;
  for (ASTNode* c = body->firstChild; c; c = c->nextSibling) c->accept(*this, context);
  printDeclarations = false;
  // Alpha is one minus the mean of the three transparency channels: 0.3 in each gives 0.7. The
  // flag was set while the output block was walked.
  if (hasTransparencyOutput) writer.writeLine("result.a = 1.0 - dot(transparency.xyz, vec3(0.333333333333));");
  writer.writeLine("gl_FragColor = result;\n").unindent().write("}").newLine();
}

// Function definitions.

bool GLSLCodegen::enter(FunctionDefinitionNode&, ASTContext&) {
  inFunctionDefinition = true;
  printDeclarations = true;
  return true;
}

bool GLSLCodegen::visit(FunctionDefinitionNode&, ASTContext&) {
  inFunctionDefinition = false;
  printDeclarations = false;
  // A skipped function wrote nothing, so it gets no separating blank line either.
  if (skipFunction)
    skipFunction = false;
  else
    writer.newLine();
  return true;
}

// Members GLSL has no form for.

bool GLSLCodegen::enter(ConstructorDeclarationNode&, ASTContext&) {
  // The notice goes into the shader text as a GLSL comment, and returning false keeps the member's
  // children out.
  writer.write("// Constructor declaration reached but constructors are not supported").newLine();
  return false;
}

bool GLSLCodegen::enter(DestructorDeclarationNode&, ASTContext&) {
  writer.write("// Destructor declaration reached but destructors are not supported").newLine();
  return false;
}

bool GLSLCodegen::enter(ConstructorDefinitionNode&, ASTContext&) {
  writer.write("// Constructor definition reached but constructors are not supported").newLine();
  return false;
}

bool GLSLCodegen::enter(DestructorDefinitionNode&, ASTContext&) {
  writer.write("// Destructor definition reached but destructors are not supported").newLine();
  return false;
}

// The shader class.

bool GLSLCodegen::enter(SuperclassNode&, ASTContext&) { return false; }

// Inputs are written as they are met, the output block is just remembered, and the members wait
// until the end. So main finds outputBlock and iorParameterIsFloat settled whatever order the
// source uses. Of several output or member blocks, the last one wins.
bool GLSLCodegen::enter(ClassBlockListNode& node, ASTContext& context) {
  if (!node.firstChild) return false;
  ClassBlockNode* members = nullptr;
  for (ASTNode* c = node.firstChild; c; c = c->nextSibling) {
    auto* block = dynamic_cast<ClassBlockNode*>(c);
    if (!block) continue;
    if (block->blockKind == kInputBlock)
      block->accept(*this, context);
    else if (block->blockKind == kOutputBlock)
      outputBlock = block;
    else if (block->blockKind == kMemberBlock)
      members = block;
  }
  if (members) members->accept(*this, context);
  return false;
}

bool GLSLCodegen::enter(ClassBlockNode& node, ASTContext& context) {
  switch (node.blockKind) {
    case kInputBlock:
      sectionHeader(writer, "// Declaration of shader input parameters");
      printDeclarations = true;
      inShaderInputs = true;
      return true;
    case kMemberBlock:
      sectionHeader(writer, "// Definitions of shader functions");
      for (ASTNode* c = node.lastChild; c; c = c->previousSibling) c->accept(*this, context);
      return false;
    case kOutputBlock:
      printDeclarations = true;
      // Lets enter(InitIdentifierNode) notice the transparency output, and stops writeMainBody
      // from walking this block again.
      inShaderOutputs = true;
      return true;
    default:
      return true;
  }
}

bool GLSLCodegen::visit(ClassBlockNode&, ASTContext&) {
  // The state uniforms follow the shader's own inputs; this must be tested before the next line
  // clears the flag.
  if (inShaderInputs) writeStateUniforms(writer, usedStateNames);
  printDeclarations = inShaderInputs = inShaderOutputs = false;
  return true;
}

// Type nodes: they set the context's type and write nothing.

bool GLSLCodegen::visit(SimpleTypeNode& node, ASTContext& context) {
  GLSLContext& c = glsl(context);
  c.currentTypeCode = node.typeCode();
  if (c.currentTypeCode == kUserTypeCode) {
    // Enumerations have no GLSL type here, so their variables are declared as int.
    if (enumTypeNames.count(node.typeName()))
      c.currentTypeCode = kIntCode;
    else
      c.currentTypeName = node.typeName();
  }
  return true;
}

// Joins the parts with underscores, so Outer and Mode give "Outer_Mode". The enumeration lookup
// uses this joined form.
bool GLSLCodegen::enter(NestedTypeNode& node, ASTContext& context) {
  GLSLContext& c = glsl(context);
  std::string name;
  for (ASTNode* part = node.firstChild; part; part = part->nextSibling) {
    if (part != node.firstChild) name += '_';
    name += part->text;
  }
  if (enumTypeNames.count(name)) {
    c.currentTypeCode = kIntCode;
  } else {
    c.currentTypeCode = kUserTypeCode;
    c.currentTypeName = name;
  }
  return false;
}

bool GLSLCodegen::visit(TypeModifierNode& node, ASTContext& context) {
  glsl(context).currentQualifier = node.modifier;
  return true;
}

bool GLSLCodegen::enter(TypedefNode&, ASTContext&) { return false; }
bool GLSLCodegen::enter(AnnotationBlockNode&, ASTContext&) { return false; }
bool GLSLCodegen::enter(EnumDeclarationNode&, ASTContext&) { return false; }
bool GLSLCodegen::enter(EnumMemberNode&, ASTContext&) { return false; }

// Variable declarations.

bool GLSLCodegen::enter(VariableDeclarationNode&, ASTContext&) { return printDeclarations; }

bool GLSLCodegen::enter(VariableSpecifiersNode&, ASTContext& context) {
  // The context outlives a declaration, so the qualifier is reset here, or a const would leak into
  // the next one. A modifier among the children then replaces this value: a const input is written
  // as const, not uniform.
  glsl(context).currentQualifier = inShaderInputs ? kUniformModifier : kNoModifier;
  return true;
}

bool GLSLCodegen::visit(VariableSpecifiersNode&, ASTContext& context) {
  const GLSLContext& c = glsl(context);
  if (c.currentQualifier == kConstModifier) writer.write("const ");
  if (c.currentQualifier == kUniformModifier) writer.write("uniform ");
  // Not typeText(), which passes false: an input's type name is asked for as a uniform.
  const std::string type =
      c.currentTypeCode == kUserTypeCode ? c.currentTypeName : glslTypeName(c.currentTypeCode, inShaderInputs);
  writer.write("%s ", type.c_str());
  return true;
}

bool GLSLCodegen::enter(InitIdentifierNode& node, ASTContext& context) {
  GLSLContext& c = glsl(context);
  const std::string& name = node.text;
  // Both comparisons use the source name, before renaming. For a target named Phong the first
  // looks for "Phong_ior".
  if (inShaderInputs && name == iorParameterName)
    iorParameterIsFloat = c.currentTypeCode == kFloatCode;
  else if (inShaderOutputs && name == "transparency")
    hasTransparencyOutput = true;
  writer.write("%s", renamed(name).c_str());
  const bool noInitializer =
      takesNoInitializer(c.currentTypeCode) ||
      (c.currentTypeCode == kUserTypeCode && opaqueStructNames.count(joinScopes(c.currentTypeName)));
  ASTNode *dimension = nullptr, *literal = nullptr;
  for (ASTNode* child = node.firstChild; child; child = child->nextSibling) {
    if (dynamic_cast<ArrayDimensionNode*>(child)) {
      child->accept(*this, context);
      dimension = child;
    } else if (dynamic_cast<ArrayLiteralNode*>(child)) {
      // Held back until the type and dimension can be repeated before it. With size 2 and values 1
      // and 2, "w[2]" is followed by " = int[2](1, 2)".
      literal = child;
    } else if (dynamic_cast<AnnotationBlockNode*>(child) || dynamic_cast<ExternalNameNode*>(child)) {
      continue;
    } else {
      // Leaves the loop without writing the equals sign, so the variable is declared bare.
      if (noInitializer) break;
      writer.write(" = ");
      child->accept(*this, context);
    }
  }
  if (literal) {
    writer.write(" = %s", typeText(c).c_str());
    if (dimension) dimension->accept(*this, context);
    literal->accept(*this, context);
  }
  // Separates declarators of one list; visit(InitIdentifierListNode) writes the closing semicolon.
  if (node.nextSibling) writer.write(", ");
  return false;
}

bool GLSLCodegen::visit(InitIdentifierListNode&, ASTContext&) {
  writer.write(";").newLine();
  return true;
}

// A parameter declared without a size may have received one from
// FunctionVisitor::propagateArraySizes before this pass.
bool GLSLCodegen::enter(ArrayDimensionNode& node, ASTContext&) {
  if (node.size() == kUnsized)
    writer.write("[]");
  else
    writer.write("[%d]", node.size());
  return false;
}

// Writes the parenthesised values alone; enter(InitIdentifierNode) has already put the element
// type and dimension in front, which together form a GLSL array constructor.
bool GLSLCodegen::enter(ArrayLiteralNode& node, ASTContext& context) {
  writer.write("(");
  for (ASTNode* c = node.firstChild; c; c = c->nextSibling) {
    c->accept(*this, context);
    if (c->nextSibling) writer.write(", ");
  }
  writer.write(")");
  return false;
}

}  // namespace quarn
