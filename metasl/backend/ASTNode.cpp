#include "metasl/backend/ASTNode.h"

#include "metasl/backend/Acceptor.h"
#include "platform/metasl/FrontEndNode.h"

namespace quarn {

namespace {

const char* const kNoSourceFile = "(null)";

}  // namespace

ASTNode::ASTNode() = default;

// The copies come before the node joins its parent, which nothing can see but
// a copy that fails: then the parent never held the node.
ASTNode::ASTNode(ASTNode* parent, FrontEndNode* source) : parent(parent), source(source) {
  if (source) {
    if (const char* t = source->text()) text = t;
    const char* file = source->sourceFile();
    sourceFile = file ? file : kNoSourceFile;
    sourceLine = source->sourceLine();
    nodeId = source->nodeId();
  }
  if (parent) parent->appendChild(this);
}

// Post-order without recursion: the walk goes down the first children and
// frees each leaf it reaches, unlinking it first, so every node is freed
// after its children and the stack stays flat however deep the tree is. On
// the way down it points each child's parent link at the node it came from
// (appendChild leaves that link to the child's constructor).
ASTNode::~ASTNode() {
  ASTNode* n = this;
  for (;;) {
    if (ASTNode* c = n->firstChild) {
      c->parent = n;
      n = c;
      continue;
    }
    if (n == this) break;
    ASTNode* up = n->parent;
    up->firstChild = n->nextSibling;
    if (!up->firstChild) up->lastChild = nullptr;
    n->parent = nullptr;
    delete n;
    n = up;
  }
  childCount = 0;
  // A node whose own constructor failed after it joined its parent's list is
  // still that list's last entry: take it out, so the parent never frees it
  // a second time.
  if (parent && parent->lastChild == this) {
    parent->lastChild = previousSibling;
    if (previousSibling)
      previousSibling->nextSibling = nullptr;
    else
      parent->firstChild = nullptr;
    --parent->childCount;
  }
}

void ASTNode::appendChild(ASTNode* child) {
  if (!child) return;
  if (!firstChild) firstChild = child;
  if (lastChild) {
    lastChild->nextSibling = child;
    child->previousSibling = lastChild;
  }
  child->indexInParent = int32_t(childCount);
  lastChild = child;
  ++childCount;
}

ASTNode* ASTNode::child(int index) const {
  if (index < 0 || uint32_t(index) >= childCount) return nullptr;
  ASTNode* c = firstChild;
  for (int i = 0; i < index && c; ++i) c = c->nextSibling;
  return c;
}

bool ASTNode::accept(ASTVisitor& visitor, ASTContext& context) {
  return acceptor ? acceptor->accept(visitor, context) : true;
}

}  // namespace quarn
