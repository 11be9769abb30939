// The tree builder: copies a parse tree of the front end into the back end's
// syntax tree, one node of the class that the front-end node's identifier
// names for each front-end node, depth first, in the front end's child
// order. A node whose identifier names no class (76, and every identifier
// outside 0 to 81) is reported with "Unmatched node ID" on the standard error
// stream and left out with its whole subtree; the build goes on with its
// next sibling. The new nodes belong to the parent they join. Runs on the
// thread of its compilation; nothing is shared.
#pragma once
#include "metasl/backend/ASTNode.h"

#include <string>

namespace quarn {

// The node made below parent for node (it joins parent's children), or null
// when either is null or the identifier names no class.
ASTNode* makeNode(ASTNode* parent, FrontEndNode* node);
// makeNode of node, then the copy of each of its children below the new node.
void buildTree(ASTNode* parent, FrontEndNode* node);

// The name of the class made for a front-end identifier; null for none.
const char* nodeClassName(int nodeId);
// The identifier a class is made for (IntLiteralNode: 56, the decimal one);
// false for a name that is no node class the builder makes. The fixture
// reader's node-kind names.
bool nodeIdOfClass(const std::string& name, int& nodeId);

}  // namespace quarn
