// The three class templates that give each node class its dispatch: every
// concrete class X derives from TerminalNode<X, Base> or
// NonTerminalNode<X, Base> (Base: ASTNode or an intermediate base), whose
// ASTNodeBase part makes X's acceptor once the Base part stands. They add no
// data and no virtual operation. A node class's constructor is defined in its
// own source file, so the acceptor of each class is compiled once.
#pragma once
#include "metasl/backend/Acceptor.h"

namespace quarn {

template <class Node, class Base, bool terminal>
class ASTNodeBase : public Base {
public:
  static constexpr bool isTerminal = terminal;

protected:
  ASTNodeBase(ASTNode* parent, FrontEndNode* source) : Base(parent, source) { makeAcceptor(); }
  ASTNodeBase() { makeAcceptor(); }

private:
  // The acceptor is bound to the Node under construction: it only keeps the
  // address, which the Node's own constructor completes before any walk.
  void makeAcceptor() { this->acceptor = std::make_unique<Acceptor<Node, terminal>>(static_cast<Node*>(this)); }
};

template <class Node, class Base>
class TerminalNode : public ASTNodeBase<Node, Base, true> {
protected:
  using ASTNodeBase<Node, Base, true>::ASTNodeBase;
};

template <class Node, class Base>
class NonTerminalNode : public ASTNodeBase<Node, Base, false> {
protected:
  using ASTNodeBase<Node, Base, false>::ASTNodeBase;
};

}  // namespace quarn

// A node class that adds nothing to its base (its text and children are read
// by the passes), and its constructor's definition in the family's source.
#define QUARN_PLAIN_AST_NODE(Class, Form, Base)          \
  class Class : public Form<Class, Base> {               \
  public:                                                \
    Class(ASTNode* parent, FrontEndNode* source);        \
  };
#define QUARN_DEFINE_PLAIN_AST_NODE(Class, Form) \
  Class::Class(ASTNode* parent, FrontEndNode* source) : Form(parent, source) {}
