// The statement node classes: blocks, conditionals and their conditions,
// expression statements, the four loops with their for-parts, jumps and
// switches, with the child positions their accessors answer.
#pragma once
#include "metasl/backend/ASTBases.h"
#include "metasl/backend/ASTNodeBase.h"

namespace quarn {

// These classes have no child accessors of their own, so their parts are reached by position.
// Among them only JumpStatementNode is declared with an interface other than ASTNode.
QUARN_PLAIN_AST_NODE(BlockNode, NonTerminalNode, ASTNode)
QUARN_PLAIN_AST_NODE(ExpressionStatementNode, NonTerminalNode, ASTNode)
QUARN_PLAIN_AST_NODE(JumpStatementNode, NonTerminalNode, JumpStatementBase)
QUARN_PLAIN_AST_NODE(ForInitNode, NonTerminalNode, ASTNode)
QUARN_PLAIN_AST_NODE(ForConditionNode, NonTerminalNode, ASTNode)
QUARN_PLAIN_AST_NODE(ForIteratorNode, NonTerminalNode, ASTNode)
QUARN_PLAIN_AST_NODE(SwitchStatementNode, NonTerminalNode, ASTNode)

class ConditionalStatementNode : public NonTerminalNode<ConditionalStatementNode, ConditionalStatementBase> {
public:
  ConditionalStatementNode(ASTNode* parent, FrontEndNode* source);
  ASTNode* condition() override { return child(0); }
  ASTNode* thenBranch() override { return child(1); }
  // The else part comes last, so an if without one leaves positions 0 and 1 as they are.
  ASTNode* elseBranch() override { return child(2); }
};

// Zero stands for a text that is neither of the two words the constructor looks for.
enum ConditionKind : int32_t { kNoCondition = 0, kDeclarationCondition = 1, kExpressionCondition = 2 };

class ConditionNode : public NonTerminalNode<ConditionNode, ASTNode> {
public:
  ConditionNode(ASTNode* parent, FrontEndNode* source);
  int32_t conditionKind = kNoCondition;
};

// The condition is child 0 here too, although the source writes it after the body. Code that walks
// the children in order meets the condition first.
class DoWhileLoopNode : public NonTerminalNode<DoWhileLoopNode, LoopBase> {
public:
  DoWhileLoopNode(ASTNode* parent, FrontEndNode* source);
  ASTNode* condition() override { return child(0); }
  ASTNode* body() override { return child(1); }
};

class WhileLoopNode : public NonTerminalNode<WhileLoopNode, LoopBase> {
public:
  WhileLoopNode(ASTNode* parent, FrontEndNode* source);
  ASTNode* condition() override { return child(0); }
  ASTNode* body() override { return child(1); }
};

// The positions are fixed: in for (i = 0; i < n; ++i) the three header parts are children 0 to 2
// and the body is child 3.
class ForLoopNode : public NonTerminalNode<ForLoopNode, LoopBase> {
public:
  ForLoopNode(ASTNode* parent, FrontEndNode* source);
  ASTNode* init() { return child(0); }
  ASTNode* condition() override { return child(1); }
  ASTNode* iterator() { return child(2); }
  ASTNode* body() override { return child(3); }
};

// Answers collection and leaves condition to what LoopBase gives.
class ForEachLoopNode : public NonTerminalNode<ForEachLoopNode, LoopBase> {
public:
  ForEachLoopNode(ASTNode* parent, FrontEndNode* source);
  ASTNode* collection() override { return child(0); }
  ASTNode* body() override { return child(1); }
};

class SwitchCaseNode : public NonTerminalNode<SwitchCaseNode, SwitchCaseBase> {
public:
  SwitchCaseNode(ASTNode* parent, FrontEndNode* source);
  ASTNode* label() override { return child(0); }
  ASTNode* body() override { return child(1); }
};

// Without a label the body moves to position 0, where a case has its label. Code for both kinds
// has to use body(), not a fixed position, and can tell a default by its null label.
class SwitchDefaultNode : public NonTerminalNode<SwitchDefaultNode, SwitchCaseBase> {
public:
  SwitchDefaultNode(ASTNode* parent, FrontEndNode* source);
  ASTNode* label() override { return nullptr; }
  ASTNode* body() override { return child(0); }
};

}  // namespace quarn
