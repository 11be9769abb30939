// The GLSL code generator: the last pass of a compilation, a visitor over a
// module's tree that writes the shader's own GLSL text in the renderer's
// dialect after the version line, the prelude and the user types. Its
// constructor writes the definitions of the state functions and of the
// standard functions GLSL 1.10 lacks that the shader uses, and the forward
// declarations of the used functions; its traversal writes the shader's
// inputs as uniforms, then its functions (the member block last-declared
// first), main wrapped in the set-up of the surface state and the final
// colour write. Statements and expressions are translated node by node
// (GLSLStatements.cpp, GLSLExpressions.cpp); nothing is checked or
// reported: what GLSL cannot express is written as it comes and left to the
// host's compile. A switch is written as an if chain inside
// do { ... } while(false); a `continue` of the loop around it sets a flag
// tr_continue_N, leaves the switch and continues after it.
//
// The generator writes into the pipeline's writer and reads the function
// visitor's results, erasing the BSDF entry names it writes bodies for from
// usedFunctions; all of them, the tree and the type system are borrowed and
// must outlive it. One compilation, one thread.
#pragma once
#include "metasl/backend/ASTVisitor.h"
#include "metasl/backend/CodeWriter.h"
#include "metasl/backend/TypeTracker.h"
#include "metasl/backend/VocabularyTables.h"

#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace quarn {

class GLSLContext : public ASTContext {
public:
  // A child context (for a call or a switch): the declared type and
  // qualifier of `from`, every other member at its start value.
  static GLSLContext childOf(const GLSLContext& from) {
    GLSLContext c;
    c.currentTypeCode = from.currentTypeCode;
    c.currentTypeName = from.currentTypeName;
    c.currentQualifier = from.currentQualifier;
    return c;
  }

  int32_t currentTypeCode = kUserTypeCode;  // 123: the user type currentTypeName; -1 void
  std::string currentTypeName;
  int32_t currentQualifier = 0;  // 0 none, 1 const, 2 uniform
  // The options of the argument list being written.
  bool truncateArguments = false;
  bool divideArguments = false;
  int16_t argumentLimit = 0;
  // The switch being written.
  ASTNode* switchSubject = nullptr;
  bool firstCase = false;
  bool caseOpen = false;  // the last case was empty: its label ended with " || "
};

// What the generator asks of an expression's type.
struct TypeFacts {
  bool lightIterator = false, sampleIterator = false, texture = false;
  bool array = false, arraySized = false;
  int arraySize = 0;
  bool scalar = false, vector = false;
  int scalarKind = 0, components = 0;  // of a vector: 1 bool, 2 int, 3 to 5 float-like
  bool colour = false, colour3 = false, spectrum = false;
};
TypeFacts typeFactsOf(FrontEndType* type);

class GLSLCodegen : public ASTVisitorBase<GLSLContext> {
public:
  using NameSet = std::set<std::string>;

  // Writes the state functions, the helpers for functions GLSL does not provide and the
  // forward declarations at once.
  GLSLCodegen(CodeWriter& writer, const NameSet& usedStateNames, NameSet& usedFunctions,
              const std::list<FunctionDeclarationNode*>& functionDeclarations, const NameSet& enumTypeNames,
              const NameSet& opaqueStructNames, const std::string& targetName, const TypeSystem* typeSystem);

  using ASTVisitor::enter;
  using ASTVisitor::visit;
  // Declarations, functions and the shader class.
  bool enter(FunctionDeclarationNode& node, ASTContext& context) override;
  bool visit(FunctionDeclarationNode& node, ASTContext& context) override;
  bool enter(FunctionDeclaratorNode& node, ASTContext& context) override;
  bool visit(FunctionDeclaratorNode& node, ASTContext& context) override;
  bool enter(ParameterListNode& node, ASTContext& context) override;
  bool visit(ParameterListNode& node, ASTContext& context) override;
  bool enter(ParameterDeclarationNode& node, ASTContext& context) override;
  bool visit(ParameterModeNode& node, ASTContext& context) override;
  bool enter(FunctionDefinitionNode& node, ASTContext& context) override;
  bool visit(FunctionDefinitionNode& node, ASTContext& context) override;
  bool enter(ConstructorDeclarationNode& node, ASTContext& context) override;
  bool enter(DestructorDeclarationNode& node, ASTContext& context) override;
  bool enter(ConstructorDefinitionNode& node, ASTContext& context) override;
  bool enter(DestructorDefinitionNode& node, ASTContext& context) override;
  bool enter(SuperclassNode& node, ASTContext& context) override;
  bool enter(ClassBlockListNode& node, ASTContext& context) override;
  bool enter(ClassBlockNode& node, ASTContext& context) override;
  bool visit(ClassBlockNode& node, ASTContext& context) override;
  bool visit(SimpleTypeNode& node, ASTContext& context) override;
  bool enter(NestedTypeNode& node, ASTContext& context) override;
  bool visit(TypeModifierNode& node, ASTContext& context) override;
  bool enter(TypedefNode& node, ASTContext& context) override;
  bool enter(AnnotationBlockNode& node, ASTContext& context) override;
  bool enter(EnumDeclarationNode& node, ASTContext& context) override;
  bool enter(EnumMemberNode& node, ASTContext& context) override;
  bool enter(VariableDeclarationNode& node, ASTContext& context) override;
  bool enter(VariableSpecifiersNode& node, ASTContext& context) override;
  bool visit(VariableSpecifiersNode& node, ASTContext& context) override;
  bool enter(InitIdentifierNode& node, ASTContext& context) override;
  bool visit(InitIdentifierListNode& node, ASTContext& context) override;
  bool enter(ArrayDimensionNode& node, ASTContext& context) override;
  bool enter(ArrayLiteralNode& node, ASTContext& context) override;

  // Statements.
  bool enter(BlockNode& node, ASTContext& context) override;
  bool visit(BlockNode& node, ASTContext& context) override;
  bool visit(ExpressionStatementNode& node, ASTContext& context) override;
  bool enter(ConditionalStatementNode& node, ASTContext& context) override;
  bool enter(WhileLoopNode& node, ASTContext& context) override;
  bool enter(DoWhileLoopNode& node, ASTContext& context) override;
  bool enter(ForLoopNode& node, ASTContext& context) override;
  bool enter(ForEachLoopNode& node, ASTContext& context) override;
  bool enter(JumpStatementNode& node, ASTContext& context) override;
  bool visit(JumpStatementNode& node, ASTContext& context) override;
  bool enter(ConditionNode& node, ASTContext& context) override;
  bool enter(SwitchStatementNode& node, ASTContext& context) override;
  bool enter(SwitchCaseNode& node, ASTContext& context) override;
  bool enter(SwitchDefaultNode& node, ASTContext& context) override;

  // Expressions.
  bool enter(AdditiveExpressionNode& node, ASTContext& context) override;
  bool enter(EqualityExpressionNode& node, ASTContext& context) override;
  bool enter(AndExpressionNode& node, ASTContext& context) override;
  bool enter(XorExpressionNode& node, ASTContext& context) override;
  bool enter(OrExpressionNode& node, ASTContext& context) override;
  bool enter(MultiplicativeExpressionNode& node, ASTContext& context) override;
  bool enter(RelationalExpressionNode& node, ASTContext& context) override;
  bool enter(AssignmentExpressionNode& node, ASTContext& context) override;
  bool enter(ConditionalExpressionNode& node, ASTContext& context) override;
  bool enter(UnaryExpressionNode& node, ASTContext& context) override;
  bool enter(PreIncrementExpressionNode& node, ASTContext& context) override;
  bool enter(PreDecrementExpressionNode& node, ASTContext& context) override;
  bool enter(PostIncrementExpressionNode& node, ASTContext& context) override;
  bool enter(PostDecrementExpressionNode& node, ASTContext& context) override;
  bool enter(UniformOperatorExpressionNode& node, ASTContext& context) override;
  bool enter(IndexExpressionNode& node, ASTContext& context) override;
  bool enter(SelectionExpressionNode& node, ASTContext& context) override;
  bool visit(MemberVariableIdNode& node, ASTContext& context) override;
  bool visit(VariableIdNode& node, ASTContext& context) override;
  bool visit(StateVariableReferenceNode& node, ASTContext& context) override;
  bool enter(FunctionCallNode& node, ASTContext& context) override;
  bool enter(MethodCallNode& node, ASTContext& context) override;
  bool enter(ConstructorCallNode& node, ASTContext& context) override;
  bool enter(StateFunctionReferenceNode& node, ASTContext& context) override;
  bool enter(CallArgumentsNode& node, ASTContext& context) override;
  bool visit(IntLiteralNode& node, ASTContext& context) override;
  bool visit(ScalarLiteralNode& node, ASTContext& context) override;
  bool visit(HalfLiteralNode& node, ASTContext& context) override;
  bool visit(DoubleLiteralNode& node, ASTContext& context) override;
  bool visit(BoolLiteralNode& node, ASTContext& context) override;
  bool visit(StringLiteralNode& node, ASTContext& context) override;

private:
  friend class GeneratorCall;

  static GLSLContext& glsl(ASTContext& context) { return static_cast<GLSLContext&>(context); }
  static std::string joinScopes(std::string name);
  void writeForwardDeclarations();
  void writeMainBody(ASTNode* body, GLSLContext& context);
  void writeBranch(ASTNode* node, bool emptyAsBraces, GLSLContext& context);
  // A loop's body, with a continue inside it belonging to the loop itself.
  void writeLoopBody(ASTNode* body, GLSLContext& context);
  void writeBinary(ASTNode& node, const char* op, GLSLContext& context);
  void writeOperand(ASTNode* operand, GLSLContext& context);
  std::string typeText(const GLSLContext& context) const;
  const std::string& renamed(const std::string& name) const;
  TypeFacts typeFacts(ASTNode* node) const;
  // The arguments of a call: its argument list, or null.
  static ASTNode* argumentsOf(ASTNode* operands);

  CodeWriter& writer;
  const NameSet& usedStateNames;
  NameSet& usedFunctions;
  const std::list<FunctionDeclarationNode*>& functionDeclarations;
  const NameSet& enumTypeNames;
  const NameSet& opaqueStructNames;
  std::string iorParameterName;
  bool inFunctionDefinition = false;
  bool inShaderInputs = false;
  bool inShaderOutputs = false;
  bool emittingMain = false;
  bool printDeclarations = false;
  bool skipFunction = false;
  bool positionAssigned = false;
  bool lightEvaluationPending = false;
  bool iorParameterIsFloat = false;
  bool hasTransparencyOutput = false;
  ClassBlockNode* outputBlock = nullptr;
  ASTNode* pendingObject = nullptr;
  ASTNode* lightIterator = nullptr;
  std::map<std::string, std::string> renames;
  int32_t lightLoopCount = 0;
  int32_t sampleLoopCount = 0;
  const TypeSystem* typeSystem;
  // The switch mend: the flag number of each switch being written whose
  // cases continue an enclosing loop, -1 for one that needs none and for
  // every loop opened inside a case (its continues are its own).
  std::vector<int32_t> continueTargets;
  int32_t continueFlagCount = 0;
};

}  // namespace quarn
