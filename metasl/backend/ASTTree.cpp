#include "metasl/backend/ASTTree.h"

#include "metasl/backend/TreeBuilder.h"

namespace quarn {

ASTTree::ASTTree() = default;

// The root's own copy (text, file, line, identifier) is the node's; the copy
// of the root's class below it carries the whole parse tree.
ASTTree::ASTTree(ASTNode* parent, FrontEndNode* source) : NonTerminalNode(parent, source) { buildTree(this, source); }

}  // namespace quarn
