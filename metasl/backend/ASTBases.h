// The thirteen intermediate bases of the node classes, with the values they
// derive from the node's text at construction and the accessors the passes
// use. Accessors answer non-owning pointers into the tree, null where there
// is no such child; child k is ASTNode::child(k).
#pragma once
#include "metasl/backend/ASTNode.h"

#include <string>

namespace quarn {

// Operator codes by the operator's text ("!" 1 ... "-=" 26, "in" 28; 0 for
// any other); kCallOperator marks every call.
constexpr int32_t kCallOperator = 27;
int32_t operatorCodeOf(const std::string& text);

class ExpressionBase : public ASTNode {
public:
  // The node whose children are the operands: the expression itself.
  virtual ASTNode* operands() { return this; }
  virtual ASTNode* modifiedOperand() { return nullptr; }
  // The operator's or the called function's name.
  virtual const std::string& name() { return text; }

  int32_t operatorCode = 0;

protected:
  ExpressionBase(ASTNode* parent, FrontEndNode* source);
  ExpressionBase(ASTNode* parent, FrontEndNode* source, int32_t operatorCode);
};

// "++", "--" and the six assignments modify their first operand.
bool isModifyingOperator(int32_t operatorCode);

class UnaryExpressionBase : public ExpressionBase {
public:
  ASTNode* modifiedOperand() override;

protected:
  using ExpressionBase::ExpressionBase;
};

class BinaryExpressionBase : public ExpressionBase {
public:
  ASTNode* modifiedOperand() override;

protected:
  using ExpressionBase::ExpressionBase;
};

class CallBase : public ExpressionBase {
public:
  ASTNode* operands() override { return child(0); }  // the argument list

protected:
  CallBase(ASTNode* parent, FrontEndNode* source) : ExpressionBase(parent, source, kCallOperator) {}
};

class LoopBase : public ASTNode {
public:
  virtual ASTNode* condition() { return nullptr; }
  virtual ASTNode* body() { return nullptr; }
  virtual ASTNode* collection() { return nullptr; }

protected:
  using ASTNode::ASTNode;
};

class ConditionalStatementBase : public ASTNode {
public:
  virtual ASTNode* condition() = 0;
  virtual ASTNode* thenBranch() = 0;
  virtual ASTNode* elseBranch() = 0;

protected:
  using ASTNode::ASTNode;
};

enum JumpKind : int32_t { kNoJump = 0, kReturnJump = 1, kBreakJump = 2, kContinueJump = 3 };

class JumpStatementBase : public ASTNode {
public:
  virtual ASTNode* value() { return child(0); }  // the returned expression

  int32_t jumpKind = kNoJump;

protected:
  JumpStatementBase(ASTNode* parent, FrontEndNode* source);
};

class SwitchCaseBase : public ASTNode {
public:
  virtual ASTNode* label() = 0;
  virtual ASTNode* body() = 0;

protected:
  using ASTNode::ASTNode;
};

class VariableIdBase : public ASTNode {
public:
  virtual const std::string& name() { return text; }

protected:
  using ASTNode::ASTNode;
};

class QualifiedNameBase : public ASTNode {
public:
  // The children's texts joined by "_", a child "state" contributing nothing;
  // the separator follows every part that has a next sibling. Built on the
  // first call, then kept.
  const std::string& qualifiedName();

  bool isGlobal = false;
  std::string nameCache;

protected:
  QualifiedNameBase(ASTNode* parent, FrontEndNode* source);
};

class TypeNodeBase : public ASTNode {
public:
  virtual const std::string& typeName() = 0;
  virtual int32_t typeCode() = 0;

protected:
  using ASTNode::ASTNode;
};

class StructorDeclarationBase : public ASTNode {
public:
  bool isConst = false;

protected:
  StructorDeclarationBase(ASTNode* parent, FrontEndNode* source);
};

class FunctionDefinitionBase : public ASTNode {
public:
  virtual ASTNode* declaration() { return child(0); }
  virtual ASTNode* body() { return child(1); }

protected:
  using ASTNode::ASTNode;
};

}  // namespace quarn
