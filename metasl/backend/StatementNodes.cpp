/*
 * Gives the statement node classes their constructors, nearly all through one macro. The condition
 * node alone has a constructor written out, because it also turns its text into a kind, once, when
 * it is built.
 */
#include "metasl/backend/StatementNodes.h"

#include "metasl/backend/WordValue.h"

namespace quarn {

// The second argument has to be the base template of the class's declaration in the header, so a
// class moved to another base changes in both places.
QUARN_DEFINE_PLAIN_AST_NODE(BlockNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(ExpressionStatementNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(JumpStatementNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(ForInitNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(ForConditionNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(ForIteratorNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(SwitchStatementNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(ConditionalStatementNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(DoWhileLoopNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(WhileLoopNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(ForLoopNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(ForEachLoopNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(SwitchCaseNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(SwitchDefaultNode, NonTerminalNode)

ConditionNode::ConditionNode(ASTNode* parent, FrontEndNode* source)
    : NonTerminalNode(parent, source),
      conditionKind(wordValue(text, {{"declaration", kDeclarationCondition}, {"expression", kExpressionCondition}},
                              kNoCondition)) {}

}  // namespace quarn
