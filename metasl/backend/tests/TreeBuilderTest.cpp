// The tree builder on parse-tree fixtures: the class each identifier makes
// (the table written out apart from the builder's own), the copy's shape and
// order, identifiers without a class reported once each with their subtree
// left out, the integer radixes, a null root, and the order of the calls
// into the front end.
#include "metasl/backend/TreeBuilder.h"
#include "metasl/backend/tests/FixtureTrees.h"

#include <gtest/gtest.h>

#include <vector>

using namespace quarn;
using namespace quarn::testing;
using MI::MSDK::FrontEndNode;

namespace {

// The rows run through 0 to 81 and then three numbers outside the classes. 56, 57 and 58 share one
// class, and 76 is a gap in the middle. A new identifier needs a row here as well as in the
// builder.
TEST(TreeBuilder, EveryIdentifierBuildsItsClass) {
  const struct {
    int id;
    const char* className;  // null: no class
  } rows[] = {
      {0, "DeclarationListNode"}, {1, "IdentifierNode"}, {2, "InitIdentifierListNode"},
      {3, "InitIdentifierNode"}, {4, "ArrayDimensionNode"}, {5, "ArrayLiteralNode"},
      {6, "FunctionDeclarationNode"}, {7, "FunctionDeclaratorNode"}, {8, "ParameterListNode"},
      {9, "ParameterDeclarationNode"}, {10, "ParameterModeNode"}, {11, "FunctionDefinitionNode"},
      {12, "VariableDeclarationNode"}, {13, "VariableSpecifiersNode"}, {14, "TypeModifierNode"},
      {15, "StorageClassSpecifierNode"}, {16, "SimpleTypeNode"}, {17, "NestedTypeNode"},
      {18, "ClassDeclarationNode"}, {19, "ClassBlockListNode"}, {20, "ClassBlockNode"},
      {21, "SuperclassNode"}, {22, "BlockNode"}, {23, "ConditionalStatementNode"},
      {24, "ConditionNode"}, {25, "ExpressionStatementNode"}, {26, "DoWhileLoopNode"},
      {27, "WhileLoopNode"}, {28, "ForLoopNode"}, {29, "ForEachLoopNode"},
      {30, "JumpStatementNode"}, {31, "ForInitNode"}, {32, "ForConditionNode"},
      {33, "ForIteratorNode"}, {34, "ExpressionListNode"}, {35, "AssignmentExpressionNode"},
      {36, "ConditionalExpressionNode"}, {37, "OrExpressionNode"}, {38, "XorExpressionNode"},
      {39, "AndExpressionNode"}, {40, "EqualityExpressionNode"}, {41, "RelationalExpressionNode"},
      {42, "AdditiveExpressionNode"}, {43, "MultiplicativeExpressionNode"}, {44, "PreIncrementExpressionNode"},
      {45, "PreDecrementExpressionNode"}, {46, "UnaryExpressionNode"}, {47, "PostIncrementExpressionNode"},
      {48, "PostDecrementExpressionNode"}, {49, "SelectionExpressionNode"}, {50, "IndexExpressionNode"},
      {51, "UniformOperatorExpressionNode"}, {52, "FunctionCallNode"}, {53, "MethodCallNode"},
      {54, "ConstructorCallNode"}, {55, "CallArgumentsNode"}, {56, "IntLiteralNode"},
      {57, "IntLiteralNode"}, {58, "IntLiteralNode"}, {59, "ScalarLiteralNode"},
      {60, "HalfLiteralNode"}, {61, "DoubleLiteralNode"}, {62, "BoolLiteralNode"},
      {63, "StringLiteralNode"}, {64, "VariableIdNode"}, {65, "MemberVariableIdNode"},
      {66, "StateVariableReferenceNode"}, {67, "StateFunctionReferenceNode"}, {68, "EnumDeclarationNode"},
      {69, "EnumMemberNode"}, {70, "SwitchStatementNode"}, {71, "SwitchCaseNode"},
      {72, "SwitchDefaultNode"}, {73, "AnnotationBlockNode"}, {74, "ImportDeclarationNode"},
      {75, "TypedefNode"}, {76, nullptr}, {77, "ConstructorDefinitionNode"},
      {78, "ConstructorDeclarationNode"}, {79, "DestructorDefinitionNode"}, {80, "DestructorDeclarationNode"},
      {81, "ExternalNameNode"}, {82, nullptr}, {-1, nullptr}, {1000, nullptr},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.id);
    ::testing::internal::CaptureStderr();
    auto t = fixtureTrees("tree first\n" + std::to_string(row.id) + " word\n");
    // The capture ends before the first ASSERT, which would leave the function and keep stderr
    // redirected.
    const std::string errors = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(t);
    EXPECT_EQ(errors, row.className ? "" : "Unmatched node ID\n");
    ASTTree* tree = t->tree(0);
    ASSERT_TRUE(tree);
    // The tree on top is an ASTTree whatever the identifier, even one without a class. Only the
    // node below it depends on the table.
    EXPECT_EQ(classNameOf(tree), "ASTTree");
    EXPECT_EQ(tree->nodeId, row.id);  // the tree's own copy of the root
    // Without a class nothing is built below the tree, so the checks on a first child must be
    // skipped.
    if (!row.className) {
      EXPECT_EQ(tree->childCount, 0u);
      EXPECT_EQ(nodeClassName(row.id), nullptr);
      continue;
    }
    ASSERT_EQ(tree->childCount, 1u);
    ASTNode* node = tree->firstChild;
    // This asks the node's acceptor which class it dispatches to, so it also fails for a class
    // whose acceptor leads to another one. The last check in the loop compares the builder's name
    // table with the same row.
    EXPECT_EQ(classNameOf(node), row.className);
    EXPECT_EQ(node->nodeId, row.id);
    EXPECT_EQ(node->text, "word");
    EXPECT_EQ(node->parent, tree);
    EXPECT_STREQ(nodeClassName(row.id), row.className);
  }
}

// Two messages stand for two unmatched nodes. Whatever lies below them is neither built nor
// reported.
TEST(TreeBuilder, UnmatchedIdentifiersAreReportedOnceAndTheirSubtreesLeftOut) {
  ::testing::internal::CaptureStderr();
  auto t = fixtureFileTrees("unmatched.msltree");
  const std::string errors = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(t);
  EXPECT_EQ(errors, "Unmatched node ID\nUnmatched node ID\n");
  ASSERT_EQ(t->root->childCount, 1u);
  ASTNode* list = t->tree(0)->firstChild;
  ASSERT_EQ(classNameOf(list), "DeclarationListNode");
  std::vector<std::string> kept;
  for (ASTNode* c = list->firstChild; c; c = c->nextSibling) kept.push_back(c->text);
  EXPECT_EQ(kept, (std::vector<std::string>{"kept1", "kept2"}));
  // Positions count the nodes that were kept: the second of them has index 1, with no gap for a
  // sibling left out.
  EXPECT_EQ(list->lastChild->indexInParent, 1);
}

TEST(TreeBuilder, TheCopyKeepsTheFrontEndsShapeAndOrder) {
  auto t = fixtureTrees(R"(tree first
DeclarationListNode top
  IdentifierNode a
  BlockNode
    IdentifierNode b
    IdentifierNode c
  IdentifierNode d
tree first
)");
  ASSERT_TRUE(t);
  ASSERT_EQ(t->root->childCount, 2u);
  ASTTree* tree = t->tree(0);
  // The root's data shows up twice: once on the ASTTree itself and once on its only child, which
  // has the root's real class. Code that walks a tree therefore finds the front end's root at
  // firstChild.
  EXPECT_EQ(tree->text, "top");
  EXPECT_EQ(tree->sourceLine, 2);
  EXPECT_EQ(tree->sourceFile, "test.msltree");
  ASSERT_EQ(tree->childCount, 1u);  // the root's copy of its class, below the tree's own copy
  ASTNode* top = tree->firstChild;
  EXPECT_EQ(top->text, "top");
  ASSERT_EQ(top->childCount, 3u);
  EXPECT_EQ(top->child(0)->text, "a");
  EXPECT_EQ(classNameOf(top->child(1)), "BlockNode");
  EXPECT_EQ(top->child(1)->child(0)->text, "b");
  EXPECT_EQ(top->child(1)->child(1)->text, "c");
  EXPECT_EQ(top->child(1)->child(1)->sourceLine, 6);
  EXPECT_EQ(top->child(2)->text, "d");
  // A null root: a tree without children.
  ASTTree* empty = t->tree(1);
  EXPECT_EQ(classNameOf(empty), "ASTTree");
  EXPECT_EQ(empty->childCount, 0u);
  // With no root to copy from, the identifier keeps the value -1, which has no class in the table
  // either.
  EXPECT_EQ(empty->nodeId, -1);
  // makeNode needs both a parent and a front-end node. If either is null it returns null and
  // attaches nothing, which the unchanged count of 2 below confirms.
  EXPECT_EQ(makeNode(nullptr, t->fixture->root.firstTree(0)), nullptr);
  EXPECT_EQ(makeNode(t->root.get(), nullptr), nullptr);
  EXPECT_EQ(t->root->childCount, 2u);
}

// The value is the number itself and the radix only records the notation: 15 with radix 8 is the
// number written with the octal digits 17. Both must survive the copy for the literal to be
// written in its own notation.
TEST(TreeBuilder, IntegerLiteralsTakeTheirIdentifiersRadix) {
  auto t = fixtureFileTrees("literals.msltree");
  ASSERT_TRUE(t);
  ASTNode* list = t->tree(0)->firstChild;
  const struct {
    int value, radix;
  } expected[] = {{17, 10}, {15, 8}, {31, 16}};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    auto* literal = dynamic_cast<IntLiteralNode*>(list->child(i));
    ASSERT_TRUE(literal);
    EXPECT_EQ(literal->value, expected[i].value);
    EXPECT_EQ(literal->radix, expected[i].radix);
  }
}

// Three identifiers share IntLiteralNode, and the lookup by name gives the lowest of them, 56.
// Names are compared with their case, so a small first letter is not found.
TEST(TreeBuilder, ClassNamesOfTheFixtureReader) {
  int id = -1;
  EXPECT_TRUE(nodeIdOfClass("IntLiteralNode", id));
  EXPECT_EQ(id, 56);
  EXPECT_TRUE(nodeIdOfClass("ExternalNameNode", id));
  EXPECT_EQ(id, 81);
  EXPECT_FALSE(nodeIdOfClass("ASTTree", id));  // made by the compiler, never for a front-end node
  EXPECT_FALSE(nodeIdOfClass("intLiteralNode", id));
}

// A front-end node that logs every call the builder makes on it.
class SpyNode : public FrontEndNode {
public:
  // The log is held by reference and must outlive the nodes. It is handed on to the children, so
  // the calls on a whole tree end up in one sequence.
  SpyNode(int id, const char* name, std::vector<std::string>& log) : FrontEndNode(id, name), name(name), log(log) {}
  // Returns the new child, so a chained call goes one level down while a second call on the same
  // node adds a sibling. The reference stays good when more children are added, because the vector
  // holds pointers and only those move.
  SpyNode& add(int id, const char* childName) {
    kids.push_back(std::make_unique<SpyNode>(id, childName, log));
    return *kids.back();
  }
  // The comma notes the call first and then yields the base class's value. The overrides below
  // work alike, some with fixed values.
  int nodeId() override { return note("nodeId"), FrontEndNode::nodeId(); }
  const char* text() override { return note("text"), FrontEndNode::text(); }
  int childCount() override { return note("childCount"), int(kids.size()); }
  FrontEndNode* child(int i) override {
    note("child(" + std::to_string(i) + ")");
    // An index out of range gives null, so a builder that asks for too many children shows up in
    // the log and does not read past the vector.
    return i >= 0 && size_t(i) < kids.size() ? kids[size_t(i)].get() : nullptr;
  }
  MI::MSDK::FrontEndExpressionInfo* expressionInfo() override { return note("expressionInfo"), nullptr; }
  int sourceLine() override { return note("sourceLine"), 1; }
  const char* sourceFile() override { return note("sourceFile"), "spy"; }

private:
  void note(const std::string& what) { log.push_back(name + "." + what); }
  std::string name;
  std::vector<std::string>& log;
  std::vector<std::unique_ptr<SpyNode>> kids;
};

// The log must match exactly, so an added, dropped or repeated call fails even if the tree comes
// out the same.
TEST(TreeBuilder, CallsIntoTheFrontEndInTheirOrder) {
  std::vector<std::string> log;
  SpyNode root(22, "r", log);
  root.add(1, "a");
  // x has no class and y below it has one. If the builder looked under x, calls on y would appear
  // in the log.
  root.add(76, "x").add(1, "y");
  ASTTree top;
  ::testing::internal::CaptureStderr();
  buildTree(&top, &root);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Unmatched node ID\n");
  // A node with a class is asked for its identifier, its text, file and line, the identifier
  // again, and once for its child count. The walk is depth first: all calls on a come before
  // child(1) of r is fetched.
  const std::vector<std::string> expected = {
      "r.nodeId", "r.text", "r.sourceFile", "r.sourceLine", "r.nodeId", "r.childCount",
      "r.child(0)", "a.nodeId", "a.text", "a.sourceFile", "a.sourceLine", "a.nodeId", "a.childCount",
      "r.child(1)", "x.nodeId",  // no class: nothing more is asked of it or below it
  };
  EXPECT_EQ(log, expected);
}

}  // namespace
