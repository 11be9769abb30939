// The literal node classes, each parsing its text at construction: integers
// in the radix their front-end identifier names, floating-point numbers (the
// leading number only; a range error leaves 0), booleans and the string
// keywords of the vocabulary tables. Text that is no number gives 0.
#pragma once
#include "metasl/backend/ASTNodeBase.h"

namespace quarn {

// The front-end identifiers of integer literals: decimal, octal, hexadecimal.
constexpr int32_t kDecimalIntLiteralId = 56;
constexpr int32_t kOctalIntLiteralId = 57;
constexpr int32_t kHexIntLiteralId = 58;
inline bool isIntLiteralId(int32_t nodeId) { return nodeId >= kDecimalIntLiteralId && nodeId <= kHexIntLiteralId; }

class IntLiteralNode : public TerminalNode<IntLiteralNode, ASTNode> {
public:
  IntLiteralNode(ASTNode* parent, FrontEndNode* source);
  int32_t value = 0;  // 0 as well for a number beyond 32 bits
  int32_t radix;
};

class ScalarLiteralNode : public TerminalNode<ScalarLiteralNode, ASTNode> {
public:
  ScalarLiteralNode(ASTNode* parent, FrontEndNode* source);
  float value = 0;
};

class HalfLiteralNode : public TerminalNode<HalfLiteralNode, ASTNode> {
public:
  HalfLiteralNode(ASTNode* parent, FrontEndNode* source);
  float value = 0;
};

class DoubleLiteralNode : public TerminalNode<DoubleLiteralNode, ASTNode> {
public:
  DoubleLiteralNode(ASTNode* parent, FrontEndNode* source);
  double value = 0;
};

class BoolLiteralNode : public TerminalNode<BoolLiteralNode, ASTNode> {
public:
  BoolLiteralNode(ASTNode* parent, FrontEndNode* source);
  bool value = false;  // true only for the text "true"
};

class StringLiteralNode : public TerminalNode<StringLiteralNode, ASTNode> {
public:
  StringLiteralNode(ASTNode* parent, FrontEndNode* source);
  virtual int32_t keywordId() { return keywordIndex; }
  int32_t keywordIndex;  // the keyword table's value, -1 for other text
};

}  // namespace quarn
