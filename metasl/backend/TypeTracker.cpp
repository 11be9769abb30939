/*
 * Finds an expression's type by walking its subtree and leaving the answer in the single type slot
 * of the context. The slot is filled from the type the front end recorded, from the graph's basic
 * types, or from the element and member rules below. Handlers that need an operand's type walk it
 * in a fresh context, so the outer slot receives just the final answer. Handlers return false
 * where walking on would let another node overwrite that answer.
 */
#include "metasl/backend/TypeTracker.h"

#include "metasl/backend/ExpressionNodes.h"
#include "metasl/backend/LiteralNodes.h"
#include "platform/metasl/FrontEndNode.h"

namespace quarn {

using namespace MI::MSDK;

namespace {

// The cast is unchecked: every context that reaches this visitor has to be a TypeTrackerContext.
TypeTrackerContext& own(ASTContext& context) { return static_cast<TypeTrackerContext&>(context); }

// The type the front end recorded for the node's source: none without a
// source or expression information.
void takeFrontEndType(ASTNode& node, ASTContext& context) {
  TypeTrackerContext& c = own(context);
  // Cleared first, so a node without recorded information ends with no type and not with that of
  // an earlier node.
  c.type.reset();
  if (!node.source) return;
  // The recorded type is borrowed, so the handle adds a reference; adopting it would later release
  // one that was not taken.
  if (FrontEndExpressionInfo* info = node.source->expressionInfo()) c.type = TypeHandle::share(info->type());
}

// The scalar kind of a vector's or matrix's element; 0 when a view is missing.
int elementKind(FrontEndType* element) {
  FrontEndScalarType* s = element ? element->asScalar() : nullptr;
  return s ? s->kind() : 0;
}

constexpr size_t kMaxSwizzle = 4;

}  // namespace

TypeHandle TypeTracker::typeOf(ASTNode* node) {
  // Without this a null node, or one whose handlers set nothing, would answer with the type of the
  // previous call.
  context.type.reset();
  if (node) traverse(*node);
  return context.type;
}

TypeHandle TypeTracker::typeOfChild(ASTNode* child) {
  // Each call has its own slot, so nested expressions such as a[b[i]] do not disturb one another.
  TypeTrackerContext fresh;
  if (child) child->accept(*this, fresh);
  return fresh.type;
}

TypeHandle TypeTracker::basicType(int kind) const {
  IMill_graph* g = graph();
  return TypeHandle::adopt(g ? g->basicType(kind) : nullptr);
}

TypeHandle TypeTracker::vectorType(int kind, int count) const {
  IMill_graph* g = graph();
  // Kind 0 is elementKind's answer for an element that is not a scalar; no vector is asked for
  // then, and the handle stays empty.
  return TypeHandle::adopt(g && kind ? g->vectorType(kind, count) : nullptr);
}

// For a + b the recorded type of the sum is the answer. Returning false keeps a and b unwalked, as
// either would replace it.
#define QUARN_TRACKER_FRONT_END_TYPE(Class)                        \
  bool TypeTracker::enter(Class& node, ASTContext& context) {      \
    takeFrontEndType(node, context);                               \
    return false;                                                  \
  }
QUARN_TRACKER_FRONT_END_TYPED_CLASSES(QUARN_TRACKER_FRONT_END_TYPE)
#undef QUARN_TRACKER_FRONT_END_TYPE

// A variable's type ends the walk of its later siblings.
bool TypeTracker::visit(VariableIdNode& node, ASTContext& context) {
  takeFrontEndType(node, context);
  return false;
}

bool TypeTracker::visit(StateVariableReferenceNode& node, ASTContext& context) {
  takeFrontEndType(node, context);
  return false;
}

// Only the indexed operand is walked; the index's own type has no say in the result.
bool TypeTracker::enter(IndexExpressionNode& node, ASTContext& context) {
  TypeHandle indexed = typeOfChild(node.child(0));
  own(context).type = elementTypeOf(indexed.get());
  return false;
}

TypeHandle TypeTracker::elementTypeOf(FrontEndType* t) const {
  if (!t) return {};
  if (FrontEndArrayType* a = t->asArray()) return TypeHandle::share(a->elementType());
  if (FrontEndVectorType* v = t->asVector()) return TypeHandle::share(v->elementType());
  if (FrontEndMatrixType* m = t->asMatrix()) {
    const int c = m->count();
    FrontEndType* e = m->elementType();
    // Indexing a matrix gives a vector: a float element and a count of 3 give float3. A count
    // below 1 falls back to the bare element type.
    if (c >= 1) return vectorType(elementKind(e), c);
    return TypeHandle::share(e);
  }
  return {};
}

// The object's type resolves the member in a context of its own; without an
// object type the outer context keeps what it held.
bool TypeTracker::enter(SelectionExpressionNode& node, ASTContext& context) {
  TypeTrackerContext fresh;
  if (ASTNode* object = node.child(0)) object->accept(*this, fresh);
  if (fresh.type) {
    // The member's handler finds the object's type in fresh and replaces it with its own: for p.xy
    // with p a float3, the slot goes from float3 to float2.
    if (ASTNode* member = node.child(1)) member->accept(*this, fresh);
    own(context).type = fresh.type;
  }
  return false;
}

// c ? x : y has x's type, whatever y's.
bool TypeTracker::enter(ConditionalExpressionNode& node, ASTContext& context) {
  own(context).type = typeOfChild(node.child(1));
  return false;
}

bool TypeTracker::visit(MemberVariableIdNode& node, ASTContext& context) {
  TypeTrackerContext& c = own(context);
  // The same slot is read and then written. The object's type stays alive during the lookup
  // because its reference is released only by the assignment.
  c.type = memberTypeOf(c.type.get(), node.name());
  return true;
}

TypeHandle TypeTracker::memberTypeOf(FrontEndType* object, const std::string& member) const {
  if (!object) return {};
  const size_t n = member.size();
  // Only the length of the name counts, not its letters: xy on a float4 gives a vector of two
  // floats. A single letter goes on to the last return, which gives the element type.
  if (object->isVector() && n > 1) {  // a swizzle
    if (n > kMaxSwizzle) return {};
    FrontEndVectorType* v = object->asVector();
    return v ? vectorType(elementKind(v->elementType()), int(n)) : TypeHandle();
  }
  if (FrontEndStructType* s = object->asStruct()) {
    const int count = s->memberCount();
    for (int i = 0; i < count; ++i) {
      FrontEndType* type = nullptr;
      const char* name = nullptr;
      // The type comes back borrowed, so the match below shares it.
      s->member(i, &type, &name, nullptr);
      if (name && member == name) return TypeHandle::share(type);
    }
    // A structure without such a member has no type here; the array and vector rules below are not
    // tried.
    return {};
  }
  FrontEndVectorType* v = object->asVector();
  if (!v) return object->asArray() && member == "count" ? basicType(kFrontEndInt) : TypeHandle();
  return TypeHandle::share(v->elementType());
}

// Literals take their type from the graph, so they need no source node, but without a graph they
// have no type.
bool TypeTracker::visit(BoolLiteralNode&, ASTContext& context) {
  own(context).type = basicType(kFrontEndBool);
  return true;
}

bool TypeTracker::visit(IntLiteralNode&, ASTContext& context) {
  own(context).type = basicType(kFrontEndInt);
  return true;
}

bool TypeTracker::visit(ScalarLiteralNode&, ASTContext& context) {
  own(context).type = basicType(kFrontEndScalar);
  return true;
}

bool TypeTracker::visit(HalfLiteralNode&, ASTContext& context) {
  own(context).type = basicType(kFrontEndHalf);
  return true;
}

bool TypeTracker::visit(DoubleLiteralNode&, ASTContext& context) {
  own(context).type = basicType(kFrontEndDouble);
  return true;
}

// Keeps the literals inside an annotation from overwriting the expression's type.
bool TypeTracker::enter(AnnotationBlockNode&, ASTContext&) { return false; }

}  // namespace quarn
