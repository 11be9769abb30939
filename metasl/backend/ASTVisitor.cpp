/*
 * Expands the node class list into default operations under which a walk reaches the whole tree.
 */
#include "metasl/backend/ASTVisitor.h"

namespace quarn {

ASTVisitor::~ASTVisitor() = default;

#define QUARN_DEFINE_ENTER(Class) \
  bool ASTVisitor::enter(Class&, ASTContext&) { return true; }
#define QUARN_DEFINE_VISIT(Class) \
  bool ASTVisitor::visit(Class&, ASTContext&) { return true; }
// Terminal classes get no enter, since their acceptors call visit only.
QUARN_AST_NODE_CLASSES(QUARN_AST_IGNORE, QUARN_DEFINE_ENTER)
QUARN_AST_NODE_CLASSES(QUARN_DEFINE_VISIT, QUARN_DEFINE_VISIT)

}  // namespace quarn
