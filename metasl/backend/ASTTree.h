// The root of a syntax tree: the compiler's empty root (no parent, no
// front-end node) and, below it, one tree per front-end parse tree: made
// with the compiler's root as parent and the parse tree's root node, it
// copies that node as every node does and then builds the whole parse tree
// below itself (TreeBuilder.h); a null parse tree gives a tree without
// children.
#pragma once
#include "metasl/backend/ASTNodeBase.h"

namespace quarn {

class ASTTree : public NonTerminalNode<ASTTree, ASTNode> {
public:
  ASTTree();
  ASTTree(ASTNode* parent, FrontEndNode* source);
};

}  // namespace quarn
