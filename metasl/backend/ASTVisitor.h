// The pass side of the visitor protocol. ASTVisitor has an enter operation
// for each of the 65 non-terminal node classes and a visit operation for each
// of the 80 classes (ASTNodeList.h), each taking the node as its own class;
// all of them do nothing and answer true, and a pass overrides the ones it
// needs. enter answering false skips the node's children (its visit still
// runs); visit answering false tells the parent to skip the node's later
// siblings, and at the root it is traverse's answer. Only StopTraversal ends
// the walk at every level at once. ASTVisitorBase<Context> carries the pass's
// context object (made with the visitor, never reset by traverse) and starts
// a walk. A traversal runs on the calling thread; one visitor, one tree, one
// traversal at a time.
#pragma once
#include "metasl/backend/ASTNode.h"
#include "metasl/backend/ASTNodeList.h"

namespace quarn {

#define QUARN_DECLARE_AST_CLASS(Class) class Class;
QUARN_AST_NODE_CLASSES(QUARN_DECLARE_AST_CLASS, QUARN_DECLARE_AST_CLASS)
#undef QUARN_DECLARE_AST_CLASS

class ASTVisitor : public NonCopyable {
public:
  // Thrown by an enter or visit to abandon the whole traversal.
  class StopTraversal {};

  virtual ~ASTVisitor();
  virtual bool traverse(ASTNode& root) = 0;

#define QUARN_DECLARE_ENTER(Class) virtual bool enter(Class& node, ASTContext& context);
#define QUARN_DECLARE_VISIT(Class) virtual bool visit(Class& node, ASTContext& context);
  QUARN_AST_NODE_CLASSES(QUARN_AST_IGNORE, QUARN_DECLARE_ENTER)
  QUARN_AST_NODE_CLASSES(QUARN_DECLARE_VISIT, QUARN_DECLARE_VISIT)
#undef QUARN_DECLARE_ENTER
#undef QUARN_DECLARE_VISIT
};

template <class Context>
class ASTVisitorBase : public ASTVisitor {
public:
  // root's walk with the visitor's context; false when StopTraversal ended
  // it. Every other exception passes to the caller unchanged.
  bool traverse(ASTNode& root) override {
    try {
      return root.accept(*this, context);
    } catch (const StopTraversal&) {
      return false;
    }
  }

  Context context;
};

}  // namespace quarn
