// The code generator's expressions: operators (with the scalar-to-vector
// wraps of assignments), member access, indexing, the calls (written by the
// dialect mapping through GeneratorCall) and the literals.
#include "metasl/backend/GLSLCodegen.h"

#include "metasl/backend/DialectMapping.h"
#include "metasl/backend/ExpressionNodes.h"
#include "metasl/backend/LiteralNodes.h"
#include "metasl/backend/TypeNodes.h"

#include <cstring>
#include <utility>

namespace quarn {

namespace {

constexpr int32_t kSetOperator = 28;  // "in"
constexpr int32_t kAssignOperator = 21;
constexpr int32_t kFirstTextureCode = 55, kLastTextureCode = 58;

}  // namespace

// Reduces a front-end type to flags and numbers, partly by comparing its name, so callers need no
// type interface afterwards. A null type returns the facts as default-constructed.
TypeFacts typeFactsOf(FrontEndType* t) {
  TypeFacts f;
  if (!t) return f;
  const char* n = t->name();
  const std::string name = n ? n : "";
  f.lightIterator = name == "Light_iterator";
  f.sampleIterator = name == "Sample_iterator";
  const int32_t code = lookupTypeCode(name.c_str());
  f.texture = code >= kFirstTextureCode && code <= kLastTextureCode;
  f.colour = name == "Color";
  f.colour3 = name == "Color3";
  f.spectrum = name == "Spectrum";
  if (t->isArray()) {
    f.array = true;
    if (auto* a = t->asArray()) {
      f.arraySized = a->hasSize();
      f.arraySize = a->size();
    }
  }
  f.scalar = t->asScalar() != nullptr;
  // For float3 the element's kind and the trailing digit 3 are recorded. A name that does not end
  // in 2, 3 or 4 leaves the component count at its default.
  if (t->isVector()) {
    f.vector = true;
    FrontEndType* element = t->elementType();
    if (auto* s = element ? element->asScalar() : nullptr) f.scalarKind = s->kind();
    // MetaSL names a vector by its element and its component count: float3, bool2.
    if (!name.empty() && name.back() >= '2' && name.back() <= '4') f.components = name.back() - '0';
  }
  return f;
}

TypeFacts GLSLCodegen::typeFacts(ASTNode* node) const {
  TypeTracker tracker(typeSystem);
  const TypeHandle t = tracker.typeOf(node);
  return typeFactsOf(t.get());
}

void GLSLCodegen::writeOperand(ASTNode* operand, GLSLContext& context) {
  if (operand) operand->accept(*this, context);
}

// The parentheses carry the grouping of the tree into the text, whatever precedence GLSL gives the
// operators: a sum whose right operand is the sum b + c is written "(a + (b + c))".
void GLSLCodegen::writeBinary(ASTNode& node, const char* op, GLSLContext& context) {
  writer.write("(");
  writeOperand(node.child(0), context);
  writer.write(" %s ", op);
  writeOperand(node.child(1), context);
  writer.write(")");
}

// Returning false keeps the traversal out of the children, which writeBinary has already written.
#define QUARN_GLSL_BINARY(Class)                                      \
  bool GLSLCodegen::enter(Class& node, ASTContext& context) {         \
    writeBinary(node, node.text.c_str(), glsl(context));              \
    return false;                                                     \
  }
QUARN_GLSL_BINARY(AdditiveExpressionNode)
QUARN_GLSL_BINARY(EqualityExpressionNode)
QUARN_GLSL_BINARY(AndExpressionNode)
QUARN_GLSL_BINARY(XorExpressionNode)
QUARN_GLSL_BINARY(OrExpressionNode)
#undef QUARN_GLSL_BINARY

bool GLSLCodegen::enter(MultiplicativeExpressionNode& node, ASTContext& context) {
  GLSLContext& c = glsl(context);
  ASTNode *left = node.child(0), *right = node.child(1);
  // A vector times the state's tangent space entry: GLSL multiplies the
  // matrix from the left.
  auto* index = dynamic_cast<IndexExpressionNode*>(right);
  // Only an index applied directly to the state variable matches; then v * tangent_space[i] is
  // written with the indexed entry first. Otherwise the order of the source stays.
  auto* indexed = index ? dynamic_cast<StateVariableReferenceNode*>(index->child(0)) : nullptr;
  if (indexed && indexed->name() == "tangent_space") std::swap(left, right);
  writer.write("(");
  writeOperand(left, c);
  writer.write(" %s ", node.text.c_str());
  writeOperand(right, c);
  writer.write(")");
  return false;
}

bool GLSLCodegen::enter(RelationalExpressionNode& node, ASTContext& context) {
  GLSLContext& c = glsl(context);
  ASTNode *left = node.child(0), *right = node.child(1);
  if (!left || !right) return false;
  // With flags 5 and set 7, 5 & 7 is 5 and the test holds; with set 4, 5 & 4 is 4 and it fails. A
  // value of 0 is in every set. The left operand's text appears twice in the result.
  if (node.operatorCode == kSetOperator) {
    // x in s: every flag of x is in the set s.
    writer.write("((");
    left->accept(*this, c);
    writer.write(" & ");
    right->accept(*this, c);
    writer.write(") == ");
    left->accept(*this, c);
    writer.write(")");
    return false;
  }
  writeBinary(node, node.text.c_str(), c);
  return false;
}

bool GLSLCodegen::enter(AssignmentExpressionNode& node, ASTContext& context) {
  GLSLContext& c = glsl(context);
  ASTNode *left = node.child(0), *right = node.child(1);
  if (!left || !right) return false;
  left->accept(*this, c);
  writer.write(" %s ", node.text.c_str());
  const char* before = nullptr;
  const char* after = ")";
  std::string promotion;
  // Only plain assignment needs the wrap: GLSL lets a compound operator such as += combine a
  // vector with a scalar, but = requires equal types. Assigning 2 to an int3 writes "ivec3(2)",
  // assigning a scalar x to a Color3 writes "vec3(x)".
  if (node.operatorCode == kAssignOperator) {
    const TypeFacts l = typeFacts(left), r = typeFacts(right);
    if ((l.vector || l.colour || l.colour3 || l.spectrum) && r.scalar) {
      if (l.vector)
        promotion = std::string(l.scalarKind == 1 ? "bvec" : l.scalarKind == 2 ? "ivec" : "vec") +
                    std::to_string(l.components) + "(";
      else
        promotion = l.colour3 ? "vec3(" : "vec4(";
      before = promotion.c_str();
    } else if (l.spectrum && (r.colour3 || (r.vector && r.components == 3 && r.scalarKind >= 3))) {
      before = "vec4(";
      after = ", 0.0)";
    }
  }
  if (before) writer.write("%s", before);
  right->accept(*this, c);
  if (before) writer.write("%s", after);
  // The flag is read after the statement's semicolon, by the visit of the expression statement,
  // which adds the update call. The test stands outside the operator check, so position += d sets
  // it too.
  if (auto* state = dynamic_cast<StateVariableReferenceNode*>(left); state && state->text == "position")
    positionAssigned = true;
  return false;
}

bool GLSLCodegen::enter(ConditionalExpressionNode& node, ASTContext& context) {
  GLSLContext& c = glsl(context);
  writer.write("(");
  writeOperand(node.child(0), c);
  writer.write(") ? ");
  writeOperand(node.child(1), c);
  writer.write(" : ");
  writeOperand(node.child(2), c);
  return false;
}

bool GLSLCodegen::enter(UnaryExpressionNode& node, ASTContext& context) {
  writer.write("%s", node.text.c_str());
  writeOperand(node.child(0), glsl(context));
  return false;
}

#define QUARN_GLSL_STEP(Class, prefix, suffix)                        \
  bool GLSLCodegen::enter(Class& node, ASTContext& context) {         \
    writer.write("%s", prefix);                                       \
    writeOperand(node.child(0), glsl(context));                       \
    writer.write("%s", suffix);                                       \
    return false;                                                     \
  }
QUARN_GLSL_STEP(PreIncrementExpressionNode, "++", "")
QUARN_GLSL_STEP(PreDecrementExpressionNode, "--", "")
QUARN_GLSL_STEP(PostIncrementExpressionNode, "", "++")
QUARN_GLSL_STEP(PostDecrementExpressionNode, "", "--")
#undef QUARN_GLSL_STEP

bool GLSLCodegen::enter(UniformOperatorExpressionNode&, ASTContext&) {
  writer.write("tr_uniform()");
  return false;
}

bool GLSLCodegen::enter(IndexExpressionNode& node, ASTContext& context) {
  GLSLContext& c = glsl(context);
  writeOperand(node.child(0), c);
  writer.write("[");
  writeOperand(node.child(1), c);
  writer.write("]");
  return false;
}

// The object is not written here but left in pendingObject for the member, because only the member
// knows where it goes: before a dot, as the first argument of a call, or nowhere at all. Whoever
// takes it resets the pointer, so an inner expression cannot pick it up.
bool GLSLCodegen::enter(SelectionExpressionNode& node, ASTContext& context) {
  ASTNode *object = node.child(0), *member = node.child(1);
  if (object && member) {
    pendingObject = object;
    member->accept(*this, context);
  }
  return false;
}

bool GLSLCodegen::visit(MemberVariableIdNode& node, ASTContext& context) {
  GLSLContext& c = glsl(context);
  const std::string& name = node.name();
  // Taken and cleared before anything is written, because writing the object may run another
  // selection that sets pendingObject itself: in a.b.c the object of c is the selection a.b.
  ASTNode* object = std::exchange(pendingObject, nullptr);
  if (name == "contribution" || name == "width" || name == "height" || name == "depth" || name == "count") {
    const TypeFacts t = typeFacts(object);
    if (t.lightIterator) {
      // The member is widened to four components with a final 0.0, so light.contribution becomes
      // "vec4(light.contribution, 0.0)".
      writer.write("vec4(");
      writeOperand(object, c);
      writer.write(".%s, 0.0)", name.c_str());
      return true;
    }
    if (t.texture) {
      writer.write("tr_textureSize(");
      writeOperand(object, c);
      writer.write(").%s", name == "height" ? "y" : name == "depth" ? "z" : "x");
      return true;
    }
    if (t.array) {
      // The type already holds the size, so the number itself is written and the object's text is
      // dropped: count on an array of 8 gives 8, on an unsized one 0.
      writer.write("%d", t.arraySized ? t.arraySize : 0);
      return true;
    }
  }
  writeOperand(object, c);
  writer.write(".%s", name.c_str());
  return true;
}

bool GLSLCodegen::visit(VariableIdNode& node, ASTContext&) {
  writer.write("%s", renamed(joinScopes(node.name())).c_str());
  return true;
}

bool GLSLCodegen::visit(StateVariableReferenceNode& node, ASTContext&) {
  writer.write("%s", stateVariableText(node.name()).c_str());
  return true;
}

// The generator's side of one call: the argument list with the call's own
// context, the caller's context, the method's object.
class GeneratorCall final : public CallParts {
public:
  // The call gets a child of the caller's context, so the options and the type set for this call
  // do not change the caller's.
  GeneratorCall(GLSLCodegen& generator, ASTNode* arguments, GLSLContext& caller)
      : g(generator), arguments(arguments), caller(caller), own(GLSLContext::childOf(caller)) {}

  GLSLContext& context() { return own; }

  void writeArguments(const ArgumentOptions& options) override {
    // The options are stored before the argument list is visited, because that visit reads them
    // from the context it is given.
    own.truncateArguments = options.truncate;
    own.argumentLimit = int16_t(options.limit);
    own.divideArguments = options.divide;
    if (arguments) {
      arguments->accept(g, own);
    } else {
      // A method call without an argument list: its object is not written.
      g.pendingObject = nullptr;
      g.writer.write("()");
    }
  }
  void writeArgumentsInCallersContext() override {
    if (arguments)
      arguments->accept(g, caller);
    else
      g.writer.write("()");
  }
  bool hasArguments() override { return arguments != nullptr; }
  // Writes the object at the place the mapping chooses. It is taken out of pendingObject, so an
  // argument list written later does not repeat it in front of its arguments.
  void writeObject() override {
    if (ASTNode* object = std::exchange(g.pendingObject, nullptr)) object->accept(g, own);
  }
  void clearObject() override { g.pendingObject = nullptr; }
  // Gives kNoKeyword both when there is no argument list and when the argument is not a string
  // literal, so the mapping can ask without testing first.
  int32_t argumentKeyword(int i) override {
    auto* keyword = arguments ? dynamic_cast<StringLiteralNode*>(arguments->child(i)) : nullptr;
    return keyword ? keyword->keywordId() : kNoKeyword;
  }
  bool writeLastArgument() override {
    if (!arguments || !arguments->lastChild) return false;
    arguments->lastChild->accept(g, caller);
    return true;
  }

private:
  GLSLCodegen& g;
  ASTNode* arguments;
  GLSLContext& caller;
  GLSLContext own;
};

ASTNode* GLSLCodegen::argumentsOf(ASTNode* operands) {
  return dynamic_cast<CallArgumentsNode*>(operands) ? operands : nullptr;
}

bool GLSLCodegen::enter(FunctionCallNode& node, ASTContext& context) {
  GeneratorCall call(*this, argumentsOf(node.operands()), glsl(context));
  writeFunctionCall(writer, node.name(), call);
  return false;
}

bool GLSLCodegen::enter(MethodCallNode& node, ASTContext& context) {
  GeneratorCall call(*this, argumentsOf(node.operands()), glsl(context));
  writeMethodCall(writer, node.name(), call);
  return false;
}

bool GLSLCodegen::enter(ConstructorCallNode& node, ASTContext& context) {
  // The arguments are found first so that the loop below can visit all other children. Those
  // visits must come before writeConstructorCall, which reads the type code and name they set.
  ASTNode* arguments = nullptr;
  for (ASTNode* c = node.firstChild; c; c = c->nextSibling)
    if (dynamic_cast<CallArgumentsNode*>(c)) arguments = c;
  GeneratorCall call(*this, arguments, glsl(context));
  // The type children set the constructed type in the call's context.
  for (ASTNode* c = node.firstChild; c; c = c->nextSibling)
    if (c != arguments) c->accept(*this, call.context());
  writeConstructorCall(writer, call.context().currentTypeCode, call.context().currentTypeName, call);
  return false;
}

bool GLSLCodegen::enter(StateFunctionReferenceNode& node, ASTContext& context) {
  GeneratorCall call(*this, argumentsOf(node.operands()), glsl(context));
  writeStateFunctionCall(writer, node.name(), call);
  return false;
}

// With a pending object o and arguments a, b, c this writes "(o, a, b, c)". A limit of 2 gives
// "(o, a, b)", as the object is not counted, and a limit of 0 just "(o)". Dividing gives "(a / b /
// c)" for a call without an object.
bool GLSLCodegen::enter(CallArgumentsNode& node, ASTContext& context) {
  GLSLContext& k = glsl(context);
  writer.write("(");
  bool objectWritten = false;
  // Cleared before the arguments are visited, so a call nested in one of them does not take this
  // object for its own.
  if (ASTNode* object = std::exchange(pendingObject, nullptr)) {
    object->accept(*this, k);
    objectWritten = true;
  }
  if (!(k.truncateArguments && k.argumentLimit == 0)) {
    if (objectWritten && node.firstChild) writer.write(", ");
    int written = 0;
    for (ASTNode* a = node.firstChild; a; a = a->nextSibling) {
      a->accept(*this, k);
      ++written;
      if (!a->nextSibling) break;
      if (k.divideArguments)
        writer.write(" / ");
      else if (k.truncateArguments && written == k.argumentLimit)
        break;
      else
        writer.write(", ");
    }
  }
  writer.write(")");
  return false;
}

bool GLSLCodegen::visit(IntLiteralNode& node, ASTContext&) {
  writer.write("%d", node.value);
  return true;
}

bool GLSLCodegen::visit(ScalarLiteralNode& node, ASTContext&) {
  writer.write("%f", double(node.value));
  return true;
}

bool GLSLCodegen::visit(HalfLiteralNode& node, ASTContext&) {
  writer.write("%f", double(node.value));
  return true;
}

bool GLSLCodegen::visit(DoubleLiteralNode& node, ASTContext&) {
  writer.write("%f", node.value);
  return true;
}

bool GLSLCodegen::visit(BoolLiteralNode& node, ASTContext&) {
  writer.write("%s", node.text.c_str());
  return true;
}

// GLSL has no strings, so the constant for the literal's keyword id is written in place of its
// characters.
bool GLSLCodegen::visit(StringLiteralNode& node, ASTContext&) {
  writer.write("%s", keywordConstant(node.keywordId()));
  return true;
}

}  // namespace quarn
