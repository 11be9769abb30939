// The root of a syntax tree: the compiler's empty root (no parent, no
// front-end node) and, below it, one tree per front-end parse tree.
#pragma once
#include "metasl/backend/ASTNodeBase.h"

namespace quarn {

class ASTTree : public NonTerminalNode<ASTTree, ASTNode> {
public:
  ASTTree();
  ASTTree(ASTNode* parent, FrontEndNode* source);
};

}  // namespace quarn
