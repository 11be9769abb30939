#include "metasl/backend/FunctionVisitor.h"

#include "metasl/backend/DeclarationNodes.h"
#include "metasl/backend/ExpressionNodes.h"
#include "metasl/backend/TypeNodes.h"
#include "metasl/backend/VocabularyTables.h"

#include <cstdio>

namespace quarn {

namespace {

const char* const kMainFunction = "main";
const char* const kUniformOperator = "uniform_operator";
const char* const kTranspose = "transpose";
// The BSDF entry functions, whose bodies the code generator writes itself:
// their calls are forgotten.
const char* const kBsdfEntries[] = {"Bsdf_lambert_main", "Bsdf_oren_nayar_main", "Bsdf_phong_main",
                                    "Bsdf_ashikhmin_shirley_main"};
constexpr int32_t kArrayDimensionId = 4;
constexpr int32_t kUnknownArraySize = -1;

}  // namespace

std::set<std::string>& FunctionVisitor::usedFunctionNames() {
  if (!analysed) analyse();
  return usedFunctions;
}

std::list<FunctionDeclarationNode*>& FunctionVisitor::declarations() {
  if (!analysed) analyse();
  return functionDeclarations;
}

bool FunctionVisitor::enter(FunctionDefinitionNode&, ASTContext&) {
  insideFunctionDefinition = true;
  return true;
}

bool FunctionVisitor::visit(FunctionDefinitionNode&, ASTContext&) {
  insideFunctionDefinition = false;
  return true;
}

bool FunctionVisitor::enter(FunctionDeclaratorNode& node, ASTContext&) {
  if (insideFunctionDefinition) currentFunctionName = node.qualifiedName();
  return false;
}

// Overloads share their name's list. (A map insertion that fails throws, so
// no refusal is left to report.)
bool FunctionVisitor::visit(FunctionDeclarationNode& node, ASTContext&) {
  if (insideFunctionDefinition) declarationsByName[currentFunctionName].push_back(&node);
  return true;
}

// The array dimensions of a parameter are remembered, not walked (the last
// one wins); every other part is walked, so its type codes count.
bool FunctionVisitor::enter(ParameterDeclarationNode& node, ASTContext& context) {
  if (!insideFunctionDefinition) return false;
  ArrayDimensionNode* dimension = nullptr;
  for (ASTNode* c = node.firstChild; c; c = c->nextSibling) {
    ArrayDimensionNode* d = c->nodeId == kArrayDimensionId ? dynamic_cast<ArrayDimensionNode*>(c) : nullptr;
    if (d)
      dimension = d;
    else
      c->accept(*this, context);
  }
  if (dimension) arrayParameters[currentFunctionName].push_back(dimension);
  return false;
}

// The sizes of the first call that passes arrays are kept; a call without
// array arguments leaves the next call to be examined.
bool FunctionVisitor::enter(FunctionCallNode& node, ASTContext&) {
  if (!insideFunctionDefinition) return false;
  const std::string& callee = node.name();
  callGraph[currentFunctionName].insert(callee);
  if (node.childCount == 0 || arrayArgumentSizes.count(callee)) return true;
  TypeTracker tracker(typeSystem);
  if (ASTNode* arguments = node.operands())
    for (ASTNode* a = arguments->firstChild; a; a = a->nextSibling) {
      TypeHandle type = tracker.typeOf(a);
      if (!type || !type->isArray()) continue;
      MI::MSDK::FrontEndArrayType* array = type->asArray();
      arrayArgumentSizes[callee].push_back(array && array->hasSize() ? array->size() : kUnknownArraySize);
    }
  return true;
}

bool FunctionVisitor::enter(UniformOperatorExpressionNode&, ASTContext&) {
  usedStateNames.insert(kUniformOperator);
  return false;
}

bool FunctionVisitor::enter(StateFunctionReferenceNode&, ASTContext&) { return false; }

bool FunctionVisitor::visit(StateFunctionReferenceNode& node, ASTContext&) {
  usedStateNames.insert(node.name());
  return true;
}

bool FunctionVisitor::visit(StateVariableReferenceNode& node, ASTContext&) {
  usedStateNames.insert(node.name());
  return true;
}

bool FunctionVisitor::visit(SimpleTypeNode& node, ASTContext&) {
  if (!insideFunctionDefinition) return true;
  const int32_t code = node.typeCode();
  usedTypeCodes.insert(foldSamplerType(code));
  if (isSquareMatrixType(code)) usedFunctions.insert(kTranspose);
  return true;
}

bool FunctionVisitor::enter(AnnotationBlockNode&, ASTContext&) { return false; }

void FunctionVisitor::analyse() {
  for (const char* entry : kBsdfEntries) callGraph.erase(entry);
  if (callGraph.count(kMainFunction))
    markUsed(kMainFunction);
  else
    std::printf("Could not find 'main' function!\n");
  callGraph.clear();
  declarationsByName.erase(kMainFunction);
  for (const char* entry : kBsdfEntries) declarationsByName.erase(entry);
  for (auto& [name, nodes] : declarationsByName)
    if (usedFunctions.count(name)) functionDeclarations.insert(functionDeclarations.end(), nodes.begin(), nodes.end());
  declarationsByName.clear();
  propagateArraySizes();
  analysed = true;
}

// Every name reachable from `name` through the recorded calls joins the used
// set; a name already there ends its branch, so cycles end. The walk keeps
// its own stack: a call chain as long as the shader has functions takes no
// stack of the thread.
void FunctionVisitor::markUsed(const std::string& name) {
  std::vector<const std::string*> pending{&name};
  while (!pending.empty()) {
    const std::string& caller = *pending.back();
    pending.pop_back();
    if (!usedFunctions.insert(caller).second) continue;
    const auto entry = callGraph.find(caller);
    if (entry == callGraph.end()) continue;
    for (auto callee = entry->second.rbegin(); callee != entry->second.rend(); ++callee)
      if (callGraph.count(*callee))
        pending.push_back(&*callee);
      else
        usedFunctions.insert(*callee);
  }
}

// Sizes go to the parameters only when the first array call passed as many
// arrays as the function has array parameters.
void FunctionVisitor::propagateArraySizes() {
  for (auto& [name, dimensions] : arrayParameters) {
    const auto sizes = arrayArgumentSizes.find(name);
    if (sizes == arrayArgumentSizes.end() || sizes->second.size() != dimensions.size()) continue;
    for (size_t i = 0; i < dimensions.size(); ++i) dimensions[i]->setSize(sizes->second[i]);
  }
}

}  // namespace quarn
