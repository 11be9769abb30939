/*
 * Checks the syntax-tree node classes on small hand-built trees: the values a node derives from
 * its text and identifier, the fields it copies from a front-end node, the links between parent
 * and children, and the child an accessor picks. Whether a node is made with new or through
 * ASTTestTree::add, its constructor joins it to the parent, which then owns it, so the tests hold
 * only the root. Front-end nodes are declared before the tree that points at them and so outlive
 * it. Larger groups of cases sit in tables, walked by a loop whose trace names the failing row.
 */
#include "metasl/backend/ASTNodes.h"
#include "metasl/backend/VocabularyTables.h"
#include "metasl/backend/tests/ASTTestTree.h"
#include "platform/metasl/FrontEndNode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace quarn;
using MI::MSDK::FrontEndNode;
using quarn::testing::ASTTestTree;

// Each row builds one node and reads one derived field. The nodes pile up below the same root,
// which is harmless because no row looks at its siblings.
TEST(ASTNode, ValuesDerivedFromTheText) {
  ASTTestTree t;
  ASTTree& r = t.root;
  // Expected for "1e39": a float ends near 3.4e38, so the text overflows to infinity, whereas the
  // double row "1e400" expects 0 for its range error.
  const double inf = std::numeric_limits<double>::infinity();
  // For integer literals the identifier, not the prefix, picks the radix: 58 reads "0x1F" as 16 +
  // 15 = 31, while 56 reads it in base 10, stops at the x and gives 0. Identifier 57 reads "017"
  // as 8 + 7 = 15. Trailing text is dropped ("12abc" gives 12), but a number outside int32_t gives
  // 0 rather than the nearest limit, as 2147483648 does, one above the largest value.
  const struct {
    const char* label;
    // The lambdas capture by reference and run in the loop below, so a node is constructed only
    // when its row is reached and a failure falls under that row's trace.
    std::function<double()> value;
    // A double holds every int32_t, bool and float exactly, so one column serves all the field
    // types.
    double expected;
  } cases[] = {
      {"IntLiteralNode 0x1F, identifier 58 (radix 16)", [&] { return t.add<IntLiteralNode>(r, 58, "0x1F").value; }, 31},
      {"IntLiteralNode 0x1F, identifier 56 (radix 10)", [&] { return t.add<IntLiteralNode>(r, 56, "0x1F").value; }, 0},
      {"IntLiteralNode 017, identifier 57 (radix 8)", [&] { return t.add<IntLiteralNode>(r, 57, "017").value; }, 15},
      {"IntLiteralNode radix of 57", [&] { return t.add<IntLiteralNode>(r, 57, "1").radix; }, 8},
      {"IntLiteralNode radix of another identifier", [&] { return t.add<IntLiteralNode>(r, 3, "1").radix; }, 10},
      {"IntLiteralNode 2147483648", [&] { return t.add<IntLiteralNode>(r, 56, "2147483648").value; }, 0},
      {"IntLiteralNode 2147483647", [&] { return t.add<IntLiteralNode>(r, 56, "2147483647").value; }, 2147483647.0},
      {"IntLiteralNode -2147483648", [&] { return t.add<IntLiteralNode>(r, 56, "-2147483648").value; }, -2147483648.0},
      {"IntLiteralNode 99999999999999999999", [&] { return t.add<IntLiteralNode>(r, 56, "99999999999999999999").value; }, 0},
      {"IntLiteralNode 12abc", [&] { return t.add<IntLiteralNode>(r, 56, "12abc").value; }, 12},
      {"IntLiteralNode abc", [&] { return t.add<IntLiteralNode>(r, 56, "abc").value; }, 0},
      {"ScalarLiteralNode 1.5e3f", [&] { return t.add<ScalarLiteralNode>(r, 59, "1.5e3f").value; }, 1500},
      {"ScalarLiteralNode 0.1 rounds to a float", [&] { return t.add<ScalarLiteralNode>(r, 59, "0.1").value; }, double(0.1f)},
      {"ScalarLiteralNode 1e39 beyond float", [&] { return t.add<ScalarLiteralNode>(r, 59, "1e39").value; }, inf},
      {"HalfLiteralNode 0.1", [&] { return t.add<HalfLiteralNode>(r, 60, "0.1h").value; }, double(0.1f)},
      {"DoubleLiteralNode 0.1 stays a double", [&] { return t.add<DoubleLiteralNode>(r, 61, "0.1").value; }, 0.1},
      {"DoubleLiteralNode 1e400 (range error)", [&] { return t.add<DoubleLiteralNode>(r, 61, "1e400").value; }, 0},
      {"DoubleLiteralNode no number", [&] { return t.add<DoubleLiteralNode>(r, 61, "x1").value; }, 0},
      {"BoolLiteralNode true", [&] { return t.add<BoolLiteralNode>(r, 62, "true").value; }, 1},
      {"BoolLiteralNode True", [&] { return t.add<BoolLiteralNode>(r, 62, "True").value; }, 0},
      {"StringLiteralNode light", [&] { return t.add<StringLiteralNode>(r, 63, "light").keywordId(); }, 28},
      {"StringLiteralNode Light", [&] { return t.add<StringLiteralNode>(r, 63, "Light").keywordIndex; }, -1},
      {"ParameterModeNode uniform keeps 1", [&] { return t.add<ParameterModeNode>(r, 10, "uniform").mode; }, 1},
      {"ParameterModeNode no text", [&] { return t.add<ParameterModeNode>(r, 10).mode; }, 1},
      {"ParameterModeNode out", [&] { return t.add<ParameterModeNode>(r, 10, "out").mode; }, 2},
      {"ParameterModeNode inout", [&] { return t.add<ParameterModeNode>(r, 10, "inout").mode; }, 3},
      {"StorageClassSpecifierNode global", [&] { return t.add<StorageClassSpecifierNode>(r, 15, "global").storageClass; }, 1},
      {"StorageClassSpecifierNode static", [&] { return t.add<StorageClassSpecifierNode>(r, 15, "static").storageClass; }, 0},
      {"TypeModifierNode const", [&] { return t.add<TypeModifierNode>(r, 14, "const").modifier; }, 1},
      {"TypeModifierNode uniform", [&] { return t.add<TypeModifierNode>(r, 14, "uniform").modifier; }, 2},
      {"ClassDeclarationNode shader", [&] { return t.add<ClassDeclarationNode>(r, 18, "shader").classKind; }, 1},
      {"ClassDeclarationNode Shader", [&] { return t.add<ClassDeclarationNode>(r, 18, "Shader").classKind; }, 0},
      {"ClassBlockNode export", [&] { return t.add<ClassBlockNode>(r, 20, "export").blockKind; }, 4},
      {"ClassBlockNode node", [&] { return t.add<ClassBlockNode>(r, 20, "node").blockKind; }, 3},
      {"ClassBlockNode input", [&] { return t.add<ClassBlockNode>(r, 20, "input").blockKind; }, 1},
      {"ClassBlockNode output", [&] { return t.add<ClassBlockNode>(r, 20, "output").blockKind; }, 2},
      {"ClassBlockNode other", [&] { return t.add<ClassBlockNode>(r, 20, "members").blockKind; }, 0},
      {"ConditionNode expression", [&] { return t.add<ConditionNode>(r, 24, "expression").conditionKind; }, 2},
      {"ConditionNode declaration", [&] { return t.add<ConditionNode>(r, 24, "declaration").conditionKind; }, 1},
      {"FunctionDeclarationNode native", [&] { return t.add<FunctionDeclarationNode>(r, 6, "native").isNative; }, 1},
      {"FunctionDeclarationNode Native", [&] { return t.add<FunctionDeclarationNode>(r, 6, "Native").isNative; }, 0},
      {"ConstructorDeclarationNode const", [&] { return t.add<ConstructorDeclarationNode>(r, 78, "const").isConst; }, 1},
      {"DestructorDeclarationNode other", [&] { return t.add<DestructorDeclarationNode>(r, 80, "constant").isConst; }, 0},
      {"FunctionDeclaratorNode global", [&] { return t.add<FunctionDeclaratorNode>(r, 7, "global").isGlobal; }, 1},
      {"JumpStatementNode return", [&] { return t.add<JumpStatementNode>(r, 30, "return").jumpKind; }, 1},
      {"JumpStatementNode break", [&] { return t.add<JumpStatementNode>(r, 30, "break").jumpKind; }, 2},
      {"JumpStatementNode continue", [&] { return t.add<JumpStatementNode>(r, 30, "continue").jumpKind; }, 3},
      {"JumpStatementNode goto", [&] { return t.add<JumpStatementNode>(r, 30, "goto").jumpKind; }, 0},
      {"AdditiveExpressionNode +", [&] { return t.add<AdditiveExpressionNode>(r, 42, "+").operatorCode; }, 13},
      {"AssignmentExpressionNode -=", [&] { return t.add<AssignmentExpressionNode>(r, 35, "-=").operatorCode; }, 26},
      {"XorExpressionNode ^^", [&] { return t.add<XorExpressionNode>(r, 38, "^^").operatorCode; }, 16},
      {"RelationalExpressionNode in", [&] { return t.add<RelationalExpressionNode>(r, 41, "in").operatorCode; }, 28},
      {"UnaryExpressionNode !", [&] { return t.add<UnaryExpressionNode>(r, 46, "!").operatorCode; }, 1},
      {"EqualityExpressionNode ===", [&] { return t.add<EqualityExpressionNode>(r, 40, "===").operatorCode; }, 0},
      {"FunctionCallNode named +", [&] { return t.add<FunctionCallNode>(r, 52, "+").operatorCode; }, 27},
      {"StateFunctionReferenceNode", [&] { return t.add<StateFunctionReferenceNode>(r, 67, "area").operatorCode; }, 27},
      {"SimpleTypeNode float3", [&] { return t.add<SimpleTypeNode>(r, 16, "float3").typeCode(); }, 6},
      {"SimpleTypeNode void", [&] { return t.add<SimpleTypeNode>(r, 16, "void").code; }, -1},
      {"SimpleTypeNode unknown", [&] { return t.add<SimpleTypeNode>(r, 16, "Float3").code; }, 123},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // The comparison is exact on purpose. 0.1 rounded to float and widened again differs from the
    // double 0.1, which is how the table tells ScalarLiteralNode and HalfLiteralNode from
    // DoubleLiteralNode.
    EXPECT_EQ(c.value(), c.expected);
  }
}

// Follows three nodes made from a full front-end node, a bare one and none at all, then checks the
// sibling list they form.
TEST(ASTNode, CopiesTheFrontEndNodeAndKeepsItsChildList) {
  FrontEndNode named(12, "x", 41, "lib.msl");
  FrontEndNode bare(22);  // no text, no file
  // Declared after the two front-end nodes and therefore destroyed before them. A root built
  // without a front-end node shows the defaults: -1 for the numbers, empty text for the file, null
  // for the source.
  ASTTree root;
  EXPECT_EQ(root.nodeId, -1);
  EXPECT_EQ(root.sourceLine, -1);
  EXPECT_EQ(root.sourceFile, "");
  EXPECT_EQ(root.indexInParent, -1);
  EXPECT_EQ(root.source, nullptr);
  EXPECT_EQ(root.child(0), nullptr);

  // No matching delete is needed, since joining the parent hands over ownership. The order of
  // these three lines fixes the indices 0, 1 and 2 tested below.
  auto* a = new VariableDeclarationNode(&root, &named);
  auto* b = new BlockNode(&root, &bare);
  auto* c = new BlockNode(&root, nullptr);
  EXPECT_EQ(a->text, "x");
  EXPECT_EQ(a->sourceFile, "lib.msl");
  EXPECT_EQ(a->sourceLine, 41);
  EXPECT_EQ(a->nodeId, 12);
  // The text, file and line are fields of the node, but source is the address of the front-end
  // node itself, so that node must stay alive as long as source may be followed.
  EXPECT_EQ(a->source, &named);
  EXPECT_EQ(b->text, "");
  // A front-end node without a file gives the text "(null)", while having no front-end node gives
  // an empty file name; the two cases stay distinguishable.
  EXPECT_EQ(b->sourceFile, "(null)");
  EXPECT_EQ(c->sourceFile, "");
  EXPECT_EQ(c->nodeId, -1);
  EXPECT_EQ(c->sourceLine, -1);

  // ASSERT rather than EXPECT: with fewer children the loop below would dereference the null that
  // child() returns past the end.
  ASSERT_EQ(root.childCount, 3u);
  EXPECT_EQ(root.firstChild, a);
  EXPECT_EQ(root.lastChild, c);
  EXPECT_EQ(a->previousSibling, nullptr);
  EXPECT_EQ(a->nextSibling, b);
  EXPECT_EQ(c->previousSibling, b);
  EXPECT_EQ(c->nextSibling, nullptr);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(root.child(i)->indexInParent, i);
    EXPECT_EQ(root.child(i)->parent, &root);
  }
  EXPECT_EQ(root.child(1), b);
  // An index outside 0 to childCount - 1 answers null on either side, so callers can probe for an
  // optional child without checking the count first.
  EXPECT_EQ(root.child(-1), nullptr);
  EXPECT_EQ(root.child(3), nullptr);
  // Appending null is ignored: neither the count nor the last child changes.
  root.appendChild(nullptr);
  EXPECT_EQ(root.childCount, 3u);
  EXPECT_EQ(root.lastChild, c);

  // A node that leaves its parent while it is the last child (a constructor
  // that failed after the node joined) is taken out of the list.
  delete c;
  // The destructor unlinks the node: the count drops from 3 to 2, b becomes the last child and its
  // forward link is cleared. Without that, the root would free c a second time at the end of the
  // test.
  EXPECT_EQ(root.childCount, 2u);
  EXPECT_EQ(root.lastChild, b);
  EXPECT_EQ(b->nextSibling, nullptr);
}

// Covers names joined from child identifiers, then the three states of an array dimension: sized
// by a literal, sized by another expression, and open.
TEST(ASTNode, ComposedNamesAndArraySizes) {
  ASTTestTree t;
  const struct {
    const char* label;
    std::vector<const char*> parts;
    // The qualified name joins the parts with an underscore and the nested name with "::". A part
    // "state" adds no text to the qualified name: "state", "normal" gives "normal", and "a",
    // "state" gives "a_". The nested name keeps it in both.
    std::string qualified, nested;
  } names[] = {
      {"state and normal", {"state", "normal"}, "normal", "state::normal"},
      {"a and state", {"a", "state"}, "a_", "a::state"},
      {"Light and sample", {"Light", "sample"}, "Light_sample", "Light::sample"},
      {"one part", {"float3"}, "float3", "float3"},
      {"no parts", {}, "", ""},
  };
  for (const auto& n : names) {
    SCOPED_TRACE(n.label);
    // A fresh pair for each row, because a node keeps the name it first computed. Both receive the
    // same parts, so one list tests both ways of joining.
    auto& declarator = t.add<FunctionDeclaratorNode>(t.root, 7);
    auto& nested = t.add<NestedTypeNode>(t.root, 17);
    for (const char* p : n.parts) {
      t.add<IdentifierNode>(declarator, 1, p);
      t.add<IdentifierNode>(nested, 1, p);
    }
    EXPECT_EQ(declarator.qualifiedName(), n.qualified);
    EXPECT_EQ(nested.typeName(), n.nested);
    // Holds for the single part "float3" too: a nested type answers kUserTypeCode where a
    // SimpleTypeNode with that text answers 6.
    EXPECT_EQ(nested.typeCode(), kUserTypeCode);
    if (declarator.firstChild) {  // computed once: later calls keep the first answer
      // Renaming a part after the first call would show up in any name composed again. The row
      // without parts has no child to rename, hence the condition.
      declarator.firstChild->text = "changed";
      nested.firstChild->text = "changed";
      EXPECT_EQ(declarator.qualifiedName(), n.qualified);
      EXPECT_EQ(nested.typeName(), n.nested);
    }
  }

  auto& sized = t.add<ArrayDimensionNode>(t.root, 4);
  t.add<IntLiteralNode>(sized, 56, "4");
  EXPECT_EQ(sized.size(), 4);
  // setSize answers whether it took the size. Here the literal 4 has already settled it, so 7 is
  // refused and 4 stays.
  EXPECT_FALSE(sized.setSize(7));
  EXPECT_EQ(sized.size(), 4);
  auto& named = t.add<ArrayDimensionNode>(t.root, 4);
  t.add<VariableIdNode>(named, 64, "n");  // a size that is no literal
  // kUnsized alone does not mean that a size may be set: this dimension has a size expression, so
  // setSize refuses it as well.
  EXPECT_EQ(named.size(), kUnsized);
  EXPECT_FALSE(named.setSize(3));
  auto& open = t.add<ArrayDimensionNode>(t.root, 4);
  EXPECT_EQ(open.size(), kUnsized);
  // Only a dimension without a child accepts a size, and only once: 5 is taken, the later 6 is
  // refused.
  EXPECT_TRUE(open.setSize(5));
  EXPECT_EQ(open.size(), 5);
  EXPECT_FALSE(open.setSize(6));
  EXPECT_EQ(open.size(), 5);
}

// Accessors pick children by position, so identifiers can stand in for the real child classes.
TEST(ASTNode, AccessorsAnswerTheirChildren) {
  ASTTestTree t;
  // Appends count children and returns the first four slots. Slots past the last child are null,
  // so the vector has four entries whatever the count.
  auto kids = [&](ASTNode& n, int count) {
    for (int i = 0; i < count; ++i) t.add<IdentifierNode>(n, 1, "k");
    return std::vector<ASTNode*>{n.child(0), n.child(1), n.child(2), n.child(3)};
  };
  auto& ctor = t.add<ConstructorCallNode>(t.root, 54, "float3");
  auto& call = t.add<FunctionCallNode>(t.root, 52, "sin");
  auto& sum = t.add<AdditiveExpressionNode>(t.root, 42, "+");
  auto c = kids(ctor, 2), f = kids(call, 2);
  kids(sum, 2);
  // The constructor call answers its second child and the function call its first. A binary
  // operator answers itself, its operands being its own children.
  EXPECT_EQ(ctor.operands(), c[1]);
  EXPECT_EQ(call.operands(), f[0]);
  EXPECT_EQ(call.name(), "sin");
  EXPECT_EQ(sum.operands(), &sum);

  auto& forLoop = t.add<ForLoopNode>(t.root, 28);
  auto l = kids(forLoop, 4);
  EXPECT_EQ(forLoop.init(), l[0]);
  EXPECT_EQ(forLoop.condition(), l[1]);
  EXPECT_EQ(forLoop.iterator(), l[2]);
  EXPECT_EQ(forLoop.body(), l[3]);
  // A for loop has no collection and a for-each loop no condition; the accessor that does not
  // apply answers null instead of some other child.
  EXPECT_EQ(forLoop.collection(), nullptr);
  auto& each = t.add<ForEachLoopNode>(t.root, 29);
  auto e = kids(each, 2);
  EXPECT_EQ(each.collection(), e[0]);
  EXPECT_EQ(each.body(), e[1]);
  EXPECT_EQ(each.condition(), nullptr);
  auto& loop = t.add<WhileLoopNode>(t.root, 27);
  auto w = kids(loop, 2);
  // Called through the base class, as code that handles loops without knowing their kind would do.
  LoopBase& asLoop = loop;
  EXPECT_EQ(asLoop.condition(), w[0]);
  EXPECT_EQ(asLoop.body(), w[1]);
  EXPECT_EQ(asLoop.collection(), nullptr);
  auto& branch = t.add<ConditionalStatementNode>(t.root, 23);
  auto b = kids(branch, 2);
  EXPECT_EQ(branch.condition(), b[0]);
  EXPECT_EQ(branch.thenBranch(), b[1]);
  // With two children there is no else branch, and the missing third child reads as null.
  EXPECT_EQ(branch.elseBranch(), nullptr);
  auto& fallback = t.add<SwitchDefaultNode>(t.root, 72);
  auto d = kids(fallback, 1);
  // The default case has no label, so its body is child 0.
  EXPECT_EQ(fallback.label(), nullptr);
  EXPECT_EQ(fallback.body(), d[0]);
  auto& ret = t.add<JumpStatementNode>(t.root, 30, "return");
  // Asked before and after a child is added: the value is looked up at each call, not fixed at
  // construction.
  EXPECT_EQ(ret.value(), nullptr);
  auto rv = kids(ret, 1);
  EXPECT_EQ(ret.value(), rv[0]);
  auto& def = t.add<DestructorDefinitionNode>(t.root, 79);
  auto dd = kids(def, 2);
  EXPECT_EQ(def.declaration(), dd[0]);
  EXPECT_EQ(def.body(), dd[1]);

  // The modified operand: the first child of "++", "--" and the assignments.
  const struct {
    const char* label;
    // The rows spell out the reference return type because a deduced one would drop the reference
    // and return a node by value. The call row carries the text "=" to show that a function call
    // modifies nothing, whatever its name.
    std::function<ExpressionBase&()> make;
    bool modifies;
  } operators[] = {
      {"++", [&]() -> ExpressionBase& { return t.add<PreIncrementExpressionNode>(t.root, 44, "++"); }, true},
      {"--", [&]() -> ExpressionBase& { return t.add<PostDecrementExpressionNode>(t.root, 48, "--"); }, true},
      {"=", [&]() -> ExpressionBase& { return t.add<AssignmentExpressionNode>(t.root, 35, "="); }, true},
      {"%=", [&]() -> ExpressionBase& { return t.add<AssignmentExpressionNode>(t.root, 35, "%="); }, true},
      {"+", [&]() -> ExpressionBase& { return t.add<AdditiveExpressionNode>(t.root, 42, "+"); }, false},
      {"unary -", [&]() -> ExpressionBase& { return t.add<UnaryExpressionNode>(t.root, 46, "-"); }, false},
      {"==", [&]() -> ExpressionBase& { return t.add<EqualityExpressionNode>(t.root, 40, "=="); }, false},
      {"a call", [&]() -> ExpressionBase& { return t.add<FunctionCallNode>(t.root, 52, "="); }, false},
  };
  for (const auto& o : operators) {
    SCOPED_TRACE(o.label);
    ExpressionBase& x = o.make();
    // A modifying operator without children must answer null too, so this is checked before the
    // operands are added.
    EXPECT_EQ(x.modifiedOperand(), nullptr);  // no operand yet
    auto k = kids(x, 2);
    EXPECT_EQ(x.modifiedOperand(), o.modifies ? k[0] : nullptr);
  }
}

// A tree as deep as it is long, and a wide one: deleting the root frees every
// node once (LeakSanitizer and AddressSanitizer see a lost or twice-freed one)
// without running out of stack.
TEST(ASTNode, DeletingTheRootFreesEveryNodeOnce) {
  // One front-end node serves thousands of tree nodes: they point at it without owning it.
  FrontEndNode plus(42, "+", 3, "deep.msl");
  auto root = std::make_unique<ASTTree>();
  ASTNode* deepest = root.get();
  // Each new node is the parent of the next, giving a chain 10000 levels deep, where a destructor
  // that called itself for each child would nest as deeply.
  for (int i = 0; i < 10000; ++i) deepest = new AdditiveExpressionNode(deepest, &plus);
  EXPECT_EQ(deepest->text, "+");
  auto* wide = new BlockNode(root.get(), nullptr);
  for (int i = 0; i < 10000; ++i) {
    auto* statement = new ExpressionStatementNode(wide, nullptr);
    new IntLiteralNode(statement, &plus);
  }
  // Only direct children count: the 10000 literals belong to their statements, not to the block.
  EXPECT_EQ(wide->childCount, 10000u);
  // The two are the head of the deep chain and the wide block.
  EXPECT_EQ(root->childCount, 2u);
  // Frees both shapes inside the test; deepest and wide dangle from here on.
  root.reset();
}
