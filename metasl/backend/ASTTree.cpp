#include "metasl/backend/ASTTree.h"

namespace quarn {

ASTTree::ASTTree() = default;

ASTTree::ASTTree(ASTNode* parent, FrontEndNode* source) : NonTerminalNode(parent, source) {}

}  // namespace quarn
