// The analysis pass over a module's tree, after the builder and before the
// code generator. One walk (traverse) collects the call graph between the
// shader's functions, the declarations of the function definitions, the
// renderer state names the shader references (and "uniform_operator"), the
// built-in type codes function bodies and signatures mention (samplers
// folded to the float sampler of their run) and the array parameters with
// the array sizes of the first call that passes arrays. The analysis (run
// once, by the first of usedFunctionNames() and declarations()) derives the
// functions reachable from "main", the declarations to forward-declare, in
// name order, and gives unsized array parameters their size. Messages go to
// standard output; nothing stops the pass. Node pointers point into the
// tree, which must outlive the pass and its readers; the type system is not
// owned. One compilation, one thread.
#pragma once
#include "metasl/backend/ASTVisitor.h"
#include "metasl/backend/TypeTracker.h"

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quarn {

class NilContext : public ASTContext {};

class FunctionVisitor : public ASTVisitorBase<NilContext> {
public:
  explicit FunctionVisitor(const TypeSystem* typeSystem) : typeSystem(typeSystem) {}

  std::set<std::string>& stateNames() { return usedStateNames; }
  std::set<std::string>& usedFunctionNames();
  std::set<int32_t>& typeCodes() { return usedTypeCodes; }
  std::list<FunctionDeclarationNode*>& declarations();

  using ASTVisitor::enter;
  using ASTVisitor::visit;
  bool enter(FunctionDefinitionNode& node, ASTContext& context) override;
  bool visit(FunctionDefinitionNode& node, ASTContext& context) override;
  bool enter(FunctionDeclaratorNode& node, ASTContext& context) override;
  bool visit(FunctionDeclarationNode& node, ASTContext& context) override;
  bool enter(ParameterDeclarationNode& node, ASTContext& context) override;
  bool enter(FunctionCallNode& node, ASTContext& context) override;
  bool enter(UniformOperatorExpressionNode& node, ASTContext& context) override;
  bool enter(StateFunctionReferenceNode& node, ASTContext& context) override;
  bool visit(StateFunctionReferenceNode& node, ASTContext& context) override;
  bool visit(StateVariableReferenceNode& node, ASTContext& context) override;
  bool visit(SimpleTypeNode& node, ASTContext& context) override;
  bool enter(AnnotationBlockNode& node, ASTContext& context) override;

private:
  void analyse();
  void markUsed(const std::string& name);
  void propagateArraySizes();

  bool insideFunctionDefinition = false;
  std::string currentFunctionName;
  std::map<std::string, std::set<std::string>> callGraph;
  std::map<std::string, std::list<FunctionDeclarationNode*>> declarationsByName;
  std::set<std::string> usedStateNames;
  std::set<std::string> usedFunctions;
  std::set<int32_t> usedTypeCodes;
  std::list<FunctionDeclarationNode*> functionDeclarations;
  std::map<std::string, std::vector<ArrayDimensionNode*>> arrayParameters;
  std::map<std::string, std::vector<int32_t>> arrayArgumentSizes;
  bool analysed = false;
  const TypeSystem* typeSystem;
};

}  // namespace quarn
