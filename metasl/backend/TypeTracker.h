// The type tracker: the one way the passes learn an expression's type. It
// walks an expression's subtree as a visitor and leaves the type in its
// context: for calls, operators, assignments and variable references the
// type the front end recorded for the source node; for literals the graph's
// basic types; member selections (swizzles, structure members, an array's
// "count"), indexing and the conditional worked out with the front end's
// type operations. Every answer carries one reference for its receiver (a
// TypeHandle); a case the rules do not cover, or one the front end cannot
// describe, is no type, and nothing is reported. The graph (the
// compilation's type-system handle) is not owned and must outlive the
// tracker. A tracker never changes the tree; one thread.
#pragma once
#include "metasl/backend/ASTVisitor.h"
#include "metasl/backend/TypeHandle.h"
#include "framework/InterfaceHandle.h"
#include "platform/metasl/MillInterfaces.h"

namespace quarn {

// The compilation's type system: a held reference on the front end's graph.
using TypeSystem = InterfaceHandle<MI::MSDK::IMill_graph>;

// The classes whose type is the one the front end recorded for the node,
// their operands unwalked.
#define QUARN_TRACKER_FRONT_END_TYPED_CLASSES(X)                                                     \
  X(ConstructorCallNode) X(FunctionCallNode) X(UnaryExpressionNode) X(PreIncrementExpressionNode)  \
  X(PreDecrementExpressionNode) X(PostIncrementExpressionNode) X(PostDecrementExpressionNode)       \
  X(MultiplicativeExpressionNode) X(AdditiveExpressionNode) X(RelationalExpressionNode)             \
  X(EqualityExpressionNode) X(AndExpressionNode) X(XorExpressionNode) X(OrExpressionNode)           \
  X(AssignmentExpressionNode)

class TypeTrackerContext : public ASTContext {
public:
  TypeHandle type;  // replacing it releases the old reference
};

class TypeTracker : public ASTVisitorBase<TypeTrackerContext> {
public:
  explicit TypeTracker(const TypeSystem* typeSystem) : typeSystem(typeSystem) {}

  // The type of node's expression (no type for a null node); the tracker's
  // context keeps its own reference until the next call.
  TypeHandle typeOf(ASTNode* node);

  using ASTVisitor::enter;
  using ASTVisitor::visit;
#define QUARN_TRACKER_FRONT_END_TYPE(Class) bool enter(Class& node, ASTContext& context) override;
  QUARN_TRACKER_FRONT_END_TYPED_CLASSES(QUARN_TRACKER_FRONT_END_TYPE)
#undef QUARN_TRACKER_FRONT_END_TYPE
  bool visit(VariableIdNode& node, ASTContext& context) override;
  bool visit(StateVariableReferenceNode& node, ASTContext& context) override;
  bool enter(IndexExpressionNode& node, ASTContext& context) override;
  bool enter(SelectionExpressionNode& node, ASTContext& context) override;
  bool enter(ConditionalExpressionNode& node, ASTContext& context) override;
  bool visit(MemberVariableIdNode& node, ASTContext& context) override;
  bool visit(BoolLiteralNode& node, ASTContext& context) override;
  bool visit(IntLiteralNode& node, ASTContext& context) override;
  bool visit(ScalarLiteralNode& node, ASTContext& context) override;
  bool visit(HalfLiteralNode& node, ASTContext& context) override;
  bool visit(DoubleLiteralNode& node, ASTContext& context) override;
  bool enter(AnnotationBlockNode& node, ASTContext& context) override;

private:
  // child's type, walked with a fresh context of its own.
  TypeHandle typeOfChild(ASTNode* child);
  MI::MSDK::IMill_graph* graph() const { return typeSystem ? typeSystem->get() : nullptr; }
  TypeHandle basicType(int kind) const;
  TypeHandle vectorType(int kind, int count) const;
  TypeHandle elementTypeOf(FrontEndType* indexed) const;
  TypeHandle memberTypeOf(FrontEndType* object, const std::string& member) const;

  const TypeSystem* typeSystem;
};

}  // namespace quarn
