// The node side of the visitor protocol. Every node owns one acceptor made
// for its concrete class, which calls the visitor's operations for that class
// (no type tests): a terminal class's acceptor calls visit only and never
// walks the node's children; a non-terminal one calls enter, walks the
// children in list order while enter allowed it and until a child's accept
// answers false, then answers visit's result whatever came before. The
// acceptor points at its node and does not own it. Included only where node
// classes are defined (their constructors make the acceptors).
#pragma once
#include "metasl/backend/ASTNode.h"
#include "metasl/backend/ASTVisitor.h"

namespace quarn {

class IAcceptor {
public:
  virtual ~IAcceptor() = default;
  virtual bool accept(ASTVisitor& visitor, ASTContext& context) = 0;
};

template <class Node, bool isTerminal>
class Acceptor : public IAcceptor, public NonCopyable {
public:
  explicit Acceptor(Node* node) : node(node) {}

  bool accept(ASTVisitor& visitor, ASTContext& context) override {
    if constexpr (!isTerminal) {
      if (visitor.enter(*node, context))
        for (ASTNode* c = node->firstChild; c; c = c->nextSibling)
          if (!c->accept(visitor, context)) break;
    }
    return visitor.visit(*node, context);
  }

private:
  Node* node;
};

}  // namespace quarn
