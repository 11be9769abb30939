// The 80 node classes of the back end's syntax tree, in the order of the
// visitor's operations: QUARN_AST_NODE_CLASSES(T, N) applies T to each
// terminal class (a visit only, never its children) and N to each
// non-terminal one (enter, children, visit). The one list from which the
// forward declarations and the visitor's 65 enter and 80 visit operations are
// made, so that they cannot drift apart.
#pragma once

#define QUARN_AST_NODE_CLASSES(T, N)                                                                    \
  N(JumpStatementNode) N(ConditionNode) T(ExternalNameNode) N(TypedefNode) T(ImportDeclarationNode)     \
  N(AnnotationBlockNode) N(SwitchDefaultNode) N(SwitchCaseNode) N(SwitchStatementNode)                  \
  N(EnumMemberNode) N(EnumDeclarationNode) N(StateFunctionReferenceNode) T(StateVariableReferenceNode)  \
  T(MemberVariableIdNode) N(VariableIdNode) T(StringLiteralNode) T(BoolLiteralNode)                     \
  T(DoubleLiteralNode) T(HalfLiteralNode) T(ScalarLiteralNode) T(IntLiteralNode) N(CallArgumentsNode)   \
  N(ConstructorCallNode) N(MethodCallNode) N(FunctionCallNode) N(IndexExpressionNode)                   \
  N(SelectionExpressionNode) N(UnaryExpressionNode) N(UniformOperatorExpressionNode)                    \
  N(PostDecrementExpressionNode) N(PostIncrementExpressionNode) N(PreDecrementExpressionNode)           \
  N(PreIncrementExpressionNode) N(MultiplicativeExpressionNode) N(AdditiveExpressionNode)               \
  N(RelationalExpressionNode) N(EqualityExpressionNode) N(AndExpressionNode) N(XorExpressionNode)       \
  N(OrExpressionNode) N(ConditionalExpressionNode) N(AssignmentExpressionNode) N(ExpressionListNode)    \
  N(ForIteratorNode) N(ForConditionNode) N(ForInitNode) N(ForEachLoopNode) N(ForLoopNode)               \
  N(WhileLoopNode) N(DoWhileLoopNode) N(ExpressionStatementNode) N(ConditionalStatementNode)            \
  N(BlockNode) N(SuperclassNode) N(ClassBlockListNode) N(ClassBlockNode) N(ClassDeclarationNode)        \
  N(NestedTypeNode) T(SimpleTypeNode) T(TypeModifierNode) T(StorageClassSpecifierNode)                  \
  N(VariableSpecifiersNode) N(VariableDeclarationNode) N(FunctionDefinitionNode) T(ParameterModeNode)   \
  N(ParameterDeclarationNode) N(ParameterListNode) N(DestructorDefinitionNode)                          \
  N(DestructorDeclarationNode) N(ConstructorDefinitionNode) N(ConstructorDeclarationNode)               \
  N(FunctionDeclaratorNode) N(FunctionDeclarationNode) N(ArrayLiteralNode) N(ArrayDimensionNode)        \
  N(InitIdentifierNode) N(InitIdentifierListNode) T(IdentifierNode) N(DeclarationListNode) N(ASTTree)

#define QUARN_AST_IGNORE(Class)
