// The expression node classes: expression lists, the conditional choice,
// the binary and unary operators (their operator codes from their texts),
// member selection and indexing, calls with their argument lists, and the
// variable and state references.
#pragma once
#include "metasl/backend/ASTBases.h"
#include "metasl/backend/ASTNodeBase.h"

namespace quarn {

QUARN_PLAIN_AST_NODE(ExpressionListNode, NonTerminalNode, ASTNode)
// Condition child 0, the two choices children 1 and 2; not an ExpressionBase.
QUARN_PLAIN_AST_NODE(ConditionalExpressionNode, NonTerminalNode, ASTNode)
QUARN_PLAIN_AST_NODE(AssignmentExpressionNode, NonTerminalNode, BinaryExpressionBase)  // target, value
QUARN_PLAIN_AST_NODE(OrExpressionNode, NonTerminalNode, BinaryExpressionBase)
QUARN_PLAIN_AST_NODE(XorExpressionNode, NonTerminalNode, BinaryExpressionBase)
QUARN_PLAIN_AST_NODE(AndExpressionNode, NonTerminalNode, BinaryExpressionBase)
QUARN_PLAIN_AST_NODE(EqualityExpressionNode, NonTerminalNode, BinaryExpressionBase)
QUARN_PLAIN_AST_NODE(RelationalExpressionNode, NonTerminalNode, BinaryExpressionBase)
QUARN_PLAIN_AST_NODE(AdditiveExpressionNode, NonTerminalNode, BinaryExpressionBase)
QUARN_PLAIN_AST_NODE(MultiplicativeExpressionNode, NonTerminalNode, BinaryExpressionBase)
QUARN_PLAIN_AST_NODE(PreIncrementExpressionNode, NonTerminalNode, UnaryExpressionBase)
QUARN_PLAIN_AST_NODE(PreDecrementExpressionNode, NonTerminalNode, UnaryExpressionBase)
QUARN_PLAIN_AST_NODE(UnaryExpressionNode, NonTerminalNode, UnaryExpressionBase)
QUARN_PLAIN_AST_NODE(PostIncrementExpressionNode, NonTerminalNode, UnaryExpressionBase)
QUARN_PLAIN_AST_NODE(PostDecrementExpressionNode, NonTerminalNode, UnaryExpressionBase)
QUARN_PLAIN_AST_NODE(SelectionExpressionNode, NonTerminalNode, BinaryExpressionBase)  // object, member
QUARN_PLAIN_AST_NODE(IndexExpressionNode, NonTerminalNode, BinaryExpressionBase)      // value, index
QUARN_PLAIN_AST_NODE(UniformOperatorExpressionNode, NonTerminalNode, UnaryExpressionBase)
QUARN_PLAIN_AST_NODE(FunctionCallNode, NonTerminalNode, CallBase)
QUARN_PLAIN_AST_NODE(MethodCallNode, NonTerminalNode, CallBase)
QUARN_PLAIN_AST_NODE(CallArgumentsNode, NonTerminalNode, ASTNode)  // the arguments, in order
QUARN_PLAIN_AST_NODE(VariableIdNode, NonTerminalNode, VariableIdBase)
QUARN_PLAIN_AST_NODE(MemberVariableIdNode, TerminalNode, VariableIdBase)
QUARN_PLAIN_AST_NODE(StateVariableReferenceNode, TerminalNode, VariableIdBase)
QUARN_PLAIN_AST_NODE(StateFunctionReferenceNode, NonTerminalNode, CallBase)

// A constructor call names its type first: its arguments are child 1.
class ConstructorCallNode : public NonTerminalNode<ConstructorCallNode, CallBase> {
public:
  ConstructorCallNode(ASTNode* parent, FrontEndNode* source);
  ASTNode* operands() override { return child(1); }
};

}  // namespace quarn
