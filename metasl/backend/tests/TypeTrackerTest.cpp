// The type tracker on expression fixtures: one table of expressions and the
// type each gives (literals, front-end types of calls, operators and
// variables, swizzles, members, an array's count, indexing, the
// conditional), every case ending with no reference left on the graph;
// two answers holding two references; no type without a source or
// expression information.
#include "metasl/backend/TypeTracker.h"
#include "metasl/backend/tests/FixtureTrees.h"

#include <gtest/gtest.h>

using namespace quarn;
using namespace quarn::testing;

namespace {

// The types the cases' variables are declared with.
const char* const kTrackerTypes = R"(type S struct a:float b:float3 a:int
type E enum on off
tree first
)";

// An empty handle becomes the text none, so a row can expect no type in the same column as a type
// name, and name() is not called through an empty handle.
std::string typeNameOf(const TypeHandle& t) { return t ? t->name() : "none"; }

// Each row gets a fixture of its own: its text is appended to kTrackerTypes, whose last line opens
// a tree, so the row's expression becomes the tree's first child. Neighbouring rows mark limits:
// xyzw on a float4 gives float4, while the five letters xyzwx give none. Indexing float2x3 gives
// float3 and double4x2 gives double2, so the second number sets the vector's length.
TEST(TypeTracker, TypesOfExpressions) {
  const struct {
    const char* label;
    // Two more spaces of indentation nest a child, and a word such as :float4 gives the node its
    // front-end type. Without that word the node has no expression information, so VariableIdNode
    // v alone expects none.
    const char* tree;  // the expression, as the root of the fixture's tree
    const char* type;
  } cases[] = {
      {"scalar literal", "ScalarLiteralNode 1.5", "float"},
      {"half literal", "HalfLiteralNode 1.5", "half"},
      {"bool literal", "BoolLiteralNode true", "bool"},
      {"int literal", "IntLiteralNode 3", "int"},
      {"hex literal", "58 0x3", "int"},
      {"double literal", "DoubleLiteralNode 1.5", "double"},
      {"string literal", "StringLiteralNode box", "none"},
      {"variable", "VariableIdNode v :float4", "float4"},
      {"variable without expression information", "VariableIdNode v", "none"},
      {"state variable", "StateVariableReferenceNode position :float3", "float3"},
      {"call: its return type", "FunctionCallNode f :float3\n  CallArgumentsNode\n    IntLiteralNode 1", "float3"},
      {"constructor call", "ConstructorCallNode :float2\n  SimpleTypeNode float2\n  CallArgumentsNode", "float2"},
      {"operator: the front end's, not the operands'",
       "AdditiveExpressionNode + :double\n  IntLiteralNode 1\n  IntLiteralNode 2", "double"},
      {"assignment", "AssignmentExpressionNode = :E\n  VariableIdNode e :E\n  VariableIdNode f :E", "E"},
      {"v.x", "SelectionExpressionNode\n  VariableIdNode v :float4\n  MemberVariableIdNode x", "float"},
      {"v.xy", "SelectionExpressionNode\n  VariableIdNode v :float4\n  MemberVariableIdNode xy", "float2"},
      {"v.xyzw", "SelectionExpressionNode\n  VariableIdNode v :float4\n  MemberVariableIdNode xyzw", "float4"},
      {"v.xyzwx", "SelectionExpressionNode\n  VariableIdNode v :float4\n  MemberVariableIdNode xyzwx", "none"},
      {"int swizzle keeps the kind", "SelectionExpressionNode\n  VariableIdNode n :int2\n  MemberVariableIdNode yxx",
       "int3"},
      {"s.b", "SelectionExpressionNode\n  VariableIdNode s :S\n  MemberVariableIdNode b", "float3"},
      {"s.a: the first member of the name", "SelectionExpressionNode\n  VariableIdNode s :S\n  MemberVariableIdNode a",
       "float"},
      {"s.c", "SelectionExpressionNode\n  VariableIdNode s :S\n  MemberVariableIdNode c", "none"},
      {"s.b.yz", "SelectionExpressionNode\n  SelectionExpressionNode\n    VariableIdNode s :S\n    MemberVariableIdNode b\n  MemberVariableIdNode yz",
       "float2"},
      {"arr.count", "SelectionExpressionNode\n  VariableIdNode arr :float[8]\n  MemberVariableIdNode count", "int"},
      {"arr.length", "SelectionExpressionNode\n  VariableIdNode arr :float[8]\n  MemberVariableIdNode length", "none"},
      {"selection on no type", "SelectionExpressionNode\n  VariableIdNode u\n  MemberVariableIdNode x", "none"},
      {"member of a scalar", "SelectionExpressionNode\n  VariableIdNode f :float\n  MemberVariableIdNode x", "none"},
      {"arr[i]", "IndexExpressionNode\n  VariableIdNode arr :S[]\n  VariableIdNode i :int", "S"},
      {"v[1]", "IndexExpressionNode\n  VariableIdNode v :half3\n  IntLiteralNode 1", "half"},
      {"m[0] of float2x3: the view's count", "IndexExpressionNode\n  VariableIdNode m :float2x3\n  IntLiteralNode 0",
       "float3"},
      {"m[0] of double4x2", "IndexExpressionNode\n  VariableIdNode m :double4x2\n  IntLiteralNode 0", "double2"},
      {"grid[0][1]", "IndexExpressionNode\n  IndexExpressionNode\n    VariableIdNode g :int[2][3]\n    IntLiteralNode 0\n  IntLiteralNode 1",
       "int"},
      {"index of a scalar", "IndexExpressionNode\n  VariableIdNode f :float\n  IntLiteralNode 0", "none"},
      {"conditional takes x's type",
       "ConditionalExpressionNode\n  VariableIdNode c :bool\n  VariableIdNode x :float2\n  VariableIdNode y :int", "float2"},
      {"a list: the last child's type", "ExpressionListNode\n  IntLiteralNode 1\n  ScalarLiteralNode 2", "float"},
      {"a variable ends its siblings' walk",
       "ExpressionListNode\n  VariableIdNode x :bool\n  ScalarLiteralNode 2", "bool"},
      {"annotations are not walked", "ExpressionListNode\n  IntLiteralNode 1\n  AnnotationBlockNode\n    ScalarLiteralNode 2",
       "int"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    auto t = fixtureTrees(std::string(kTrackerTypes) + c.tree + "\n");
    ASSERT_TRUE(t);
    {
      // The inner block destroys the handle and then the tracker, in reverse order of declaration,
      // while the fixture still lives; the counts below would otherwise include the references
      // they hold.
      TypeTracker tracker(&t->typeSystem);
      const TypeHandle type = tracker.typeOf(t->tree(0)->firstChild);
      EXPECT_EQ(typeNameOf(type), c.type);
    }
    EXPECT_EQ(t->graph().heldReferences(), 0);
    EXPECT_EQ(t->graph().overDrops(), 0);
  }
}

// The table above compares only the type's name; this test looks at the kind behind it, so a type
// merely named int would not pass.
TEST(TypeTracker, CountIsTheIntegerKind) {
  auto t = fixtureTrees(std::string(kTrackerTypes) +
                        "SelectionExpressionNode\n  VariableIdNode arr :float[2]\n  MemberVariableIdNode count\n");
  ASSERT_TRUE(t);
  TypeTracker tracker(&t->typeSystem);
  const TypeHandle type = tracker.typeOf(t->tree(0)->firstChild);
  // Stops before the next line, which would otherwise call kind() through a null scalar.
  ASSERT_TRUE(type && type->asScalar());
  EXPECT_EQ(type->asScalar()->kind(), MI::MSDK::kFrontEndInt);
}

// Follows the count of one shared type through its owners. Two answers and the tracker make 3,
// resetting first leaves 2, asking for the type of null clears the tracker's and leaves 1, and the
// end of the block releases second for 0.
TEST(TypeTracker, EachAnswerHoldsItsOwnReference) {
  auto t = fixtureTrees(std::string(kTrackerTypes) + "VariableIdNode v :float4\n");
  ASSERT_TRUE(t);
  auto& graph = t->graph();
  // Serves to compare identity and to pick whose references are counted; this raw pointer is not
  // one of the three references expected below.
  MI::MSDK::FrontEndType* float4 = graph.builtIn("float4");
  {
    TypeTracker tracker(&t->typeSystem);
    TypeHandle first = tracker.typeOf(t->tree(0)->firstChild);
    TypeHandle second = tracker.typeOf(t->tree(0)->firstChild);
    EXPECT_EQ(first.get(), float4);
    EXPECT_EQ(second.get(), float4);
    EXPECT_EQ(graph.heldReferences(float4), 3);  // two answers and the tracker's own
    first.reset();
    EXPECT_EQ(graph.heldReferences(float4), 2);
    // second must stay usable after first has let go, since each handle owns a separate reference.
    EXPECT_STREQ(second->name(), "float4");
    EXPECT_FALSE(tracker.typeOf(nullptr));  // empties the tracker's own
    EXPECT_EQ(graph.heldReferences(float4), 1);
  }
  EXPECT_EQ(graph.heldReferences(), 0);
  EXPECT_EQ(graph.overDrops(), 0);
}

// Takes away one thing at a time: the node's front-end source, then the type system, then the
// graph inside a type system. The literal too is built without a front-end node, yet the first
// tracker types it at the end, which shows that its failures come from the missing graph and not
// from the node.
TEST(TypeTracker, NoSourceOrNoGraphGivesNoType) {
  auto t = fixtureTrees(std::string(kTrackerTypes) + "ExpressionListNode\n");
  ASSERT_TRUE(t);
  ASTNode* list = t->tree(0)->firstChild;
  auto* variable = new VariableIdNode(list, nullptr);  // made without a front-end node
  TypeTracker tracker(&t->typeSystem);
  EXPECT_FALSE(tracker.typeOf(variable));
  // Literals need the graph; without a type system they have no type.
  auto* literal = new IntLiteralNode(list, nullptr);
  TypeTracker orphan(nullptr);
  EXPECT_FALSE(orphan.typeOf(literal));
  // Unlike orphan's, this tracker's pointer is not null, but the type system behind it was given
  // no graph, so a separate case is reached.
  TypeSystem empty;
  TypeTracker emptyHandle(&empty);
  EXPECT_FALSE(emptyHandle.typeOf(literal));
  EXPECT_TRUE(tracker.typeOf(literal));
}

}  // namespace
