/*
 * Checks the visitor's dispatch and walk order. One macro list of the node classes drives
 * compile-time checks of which enter and visit overloads exist, the overrides of a recording
 * visitor, and a tree holding one node of each class. The recorder writes each operation to a log
 * in its context and can refuse or stop at a chosen entry, so a test compares whole logs together
 * with the answer of traverse. The last test covers visitors that override nothing or a single
 * operation, and exceptions that are not StopTraversal.
 */
#include "metasl/backend/ASTNodes.h"
#include "metasl/backend/ASTVisitor.h"
#include "metasl/backend/tests/ASTTestTree.h"

#include <gtest/gtest.h>

#include <concepts>
#include <set>
#include <string>
#include <vector>

using namespace quarn;
using quarn::testing::ASTTestTree;

// The Part's list of classes, written out apart from ASTNodeList.h: T marks
// the terminal ones. Each class has its own visit, each non-terminal its own
// enter, and no terminal class has an enter.
#define VISITOR_TEST_CLASSES(T, N)                                                                                  \
  N(JumpStatementNode) N(ConditionNode) T(ExternalNameNode) N(TypedefNode) T(ImportDeclarationNode)                 \
  N(AnnotationBlockNode) N(SwitchDefaultNode) N(SwitchCaseNode) N(SwitchStatementNode) N(EnumMemberNode)            \
  N(EnumDeclarationNode) N(StateFunctionReferenceNode) T(StateVariableReferenceNode) T(MemberVariableIdNode)        \
  N(VariableIdNode) T(StringLiteralNode) T(BoolLiteralNode) T(DoubleLiteralNode) T(HalfLiteralNode)                 \
  T(ScalarLiteralNode) T(IntLiteralNode) N(CallArgumentsNode) N(ConstructorCallNode) N(MethodCallNode)              \
  N(FunctionCallNode) N(IndexExpressionNode) N(SelectionExpressionNode) N(UnaryExpressionNode)                      \
  N(UniformOperatorExpressionNode) N(PostDecrementExpressionNode) N(PostIncrementExpressionNode)                    \
  N(PreDecrementExpressionNode) N(PreIncrementExpressionNode) N(MultiplicativeExpressionNode)                       \
  N(AdditiveExpressionNode) N(RelationalExpressionNode) N(EqualityExpressionNode) N(AndExpressionNode)              \
  N(XorExpressionNode) N(OrExpressionNode) N(ConditionalExpressionNode) N(AssignmentExpressionNode)                 \
  N(ExpressionListNode) N(ForIteratorNode) N(ForConditionNode) N(ForInitNode) N(ForEachLoopNode) N(ForLoopNode)     \
  N(WhileLoopNode) N(DoWhileLoopNode) N(ExpressionStatementNode) N(ConditionalStatementNode) N(BlockNode)           \
  N(SuperclassNode) N(ClassBlockListNode) N(ClassBlockNode) N(ClassDeclarationNode) N(NestedTypeNode)               \
  T(SimpleTypeNode) T(TypeModifierNode) T(StorageClassSpecifierNode) N(VariableSpecifiersNode)                      \
  N(VariableDeclarationNode) N(FunctionDefinitionNode) T(ParameterModeNode) N(ParameterDeclarationNode)             \
  N(ParameterListNode) N(DestructorDefinitionNode) N(DestructorDeclarationNode) N(ConstructorDefinitionNode)        \
  N(ConstructorDeclarationNode) N(FunctionDeclaratorNode) N(FunctionDeclarationNode) N(ArrayLiteralNode)            \
  N(ArrayDimensionNode) N(InitIdentifierNode) N(InitIdentifierListNode) T(IdentifierNode) N(DeclarationListNode)    \
  N(ASTTree)

namespace {

// The cast to one exact member-pointer type succeeds only if an overload takes X itself; one
// taking a base class of X does not count. Inside requires, a missing overload yields false
// instead of a compile error.
template <class X>
constexpr bool hasOwnVisit = requires { static_cast<bool (ASTVisitor::*)(X&, ASTContext&)>(&ASTVisitor::visit); };
template <class X>
constexpr bool hasOwnEnter = requires { static_cast<bool (ASTVisitor::*)(X&, ASTContext&)>(&ASTVisitor::enter); };
// An ordinary call, so an enter reached by converting X to a base class counts as well. That makes
// its absence for terminal classes the stronger claim.
template <class X>
constexpr bool hasAnyEnter = requires(ASTVisitor& v, X& x, ASTContext& c) { v.enter(x, c); };

// Ties the list's T mark to both the overload set and the class's own isTerminal, so the three
// cannot drift apart without breaking the build.
#define CHECK_TERMINAL(X)                                                         \
  static_assert(hasOwnVisit<X> && !hasAnyEnter<X>, #X ": a terminal visit only"); \
  static_assert(X::isTerminal, #X " is terminal");
#define CHECK_NON_TERMINAL(X)                                                        \
  static_assert(hasOwnVisit<X> && hasOwnEnter<X>, #X ": its own enter and visit"); \
  static_assert(!X::isTerminal, #X " is not terminal");
VISITOR_TEST_CLASSES(CHECK_TERMINAL, CHECK_NON_TERMINAL)

#define COUNT_ONE(X) +1
static_assert(0 VISITOR_TEST_CLASSES(COUNT_ONE, COUNT_ONE) == 80);
// With the terminal entries expanding to nothing, only the N classes add 1: 65 of the 80, leaving
// 15 terminals.
static_assert(0 VISITOR_TEST_CLASSES(QUARN_AST_IGNORE, COUNT_ONE) == 65);

// A context that a pass would read as its own class.
struct RecordContext : ASTContext {
  // Entries in the order the operations ran.
  std::vector<std::string> log;
};

// Writes "enter Class text" and "visit Class text" into its context; answers
// false for the operations named in refuse, throws StopTraversal at stopAt.
class RecordingVisitor : public ASTVisitorBase<RecordContext> {
public:
  // Entries are spelled as in the log, for example "enter FunctionDefinitionNode f", or the bare
  // class name for a node without text.
  std::set<std::string> refuse;
  // Empty means no stop, because a log entry has at least the operation and class name.
  std::string stopAt;

// The name comes from the overload's parameter, not from the node, so an entry shows which
// overload the dispatch really reached.
#define RECORD_ENTER(X) \
  bool enter(X& node, ASTContext& c) override { return record("enter " #X, node, c); }
#define RECORD_VISIT(X) \
  bool visit(X& node, ASTContext& c) override { return record("visit " #X, node, c); }
  // Two passes over the list: enter for the non-terminals only, then visit for all. An enter for a
  // terminal class would not compile, as override would find nothing to override.
  VISITOR_TEST_CLASSES(QUARN_AST_IGNORE, RECORD_ENTER)
  VISITOR_TEST_CLASSES(RECORD_VISIT, RECORD_VISIT)

private:
  // Logs before it throws or refuses, so the operation that stops a walk is the last entry in its
  // log.
  bool record(const std::string& what, ASTNode& node, ASTContext& c) {
    const std::string entry = node.text.empty() ? what : what + " " + node.text;
    // Valid because ASTVisitorBase<RecordContext> walks with its own RecordContext, the one the
    // tests read as v.context.
    static_cast<RecordContext&>(c).log.push_back(entry);
    if (entry == stopAt) throw StopTraversal();
    return refuse.count(entry) == 0;
  }
};

using Log = std::vector<std::string>;

}  // namespace

// Builds one child of each class below a root and expects the log in list order, so an operation
// sent to another class's overload shows up as a wrong name.
TEST(ASTVisitor, EveryClassReachesItsOwnOperations) {
  ASTTree root;
  Log expected = {"enter ASTTree"};
// A null front-end node leaves the text empty, so the entries are bare class names.
#define MAKE_NODE(X) new X(&root, nullptr);
#define EXPECT_TERMINAL(X) expected.push_back("visit " #X);
#define EXPECT_NON_TERMINAL(X) expected.insert(expected.end(), {"enter " #X, "visit " #X});
  // Creates the children in the same order in which the next expansion writes their expected
  // entries. The nested ASTTree comes last, with its own enter and visit just before the root's
  // closing visit.
  VISITOR_TEST_CLASSES(MAKE_NODE, MAKE_NODE)
  VISITOR_TEST_CLASSES(EXPECT_TERMINAL, EXPECT_NON_TERMINAL)
  expected.push_back("visit ASTTree");
  EXPECT_EQ(root.childCount, 80u);  // an ASTTree among them
  RecordingVisitor v;
  EXPECT_TRUE(v.traverse(root));
  EXPECT_EQ(v.context.log, expected);
}

// Runs one small tree under different refusals and stops, comparing both the log and the answer of
// traverse.
TEST(ASTVisitor, WalkOrderAndTheThreeResults) {
  // root: function f { block b { 1; h; x(2); } } with a half literal and a
  // terminal node given a child.
  ASTTestTree t;
  auto& list = t.add<DeclarationListNode>(t.root, 0, "d");
  auto& function = t.add<FunctionDefinitionNode>(list, 11, "f");
  auto& block = t.add<BlockNode>(function, 22, "b");
  t.add<IntLiteralNode>(block, 56, "1");
  t.add<HalfLiteralNode>(block, 60, "h");
  auto& id = t.add<IdentifierNode>(block, 1, "x");
  t.add<IntLiteralNode>(id, 56, "2");  // below a terminal: never walked
  auto& last = t.add<ExpressionStatementNode>(block, 25, "e");
  t.add<ScalarLiteralNode>(last, 59, "3");

  // The full walk: a non-terminal is entered before its children and visited after them, a
  // terminal only visited. The literal "2" below the identifier does not appear.
  const Log all = {"enter ASTTree",
                   "enter DeclarationListNode d",
                   "enter FunctionDefinitionNode f",
                   "enter BlockNode b",
                   "visit IntLiteralNode 1",
                   "visit HalfLiteralNode h",
                   "visit IdentifierNode x",
                   "enter ExpressionStatementNode e",
                   "visit ScalarLiteralNode 3",
                   "visit ExpressionStatementNode e",
                   "visit BlockNode b",
                   "visit FunctionDefinitionNode f",
                   "visit DeclarationListNode d",
                   "visit ASTTree"};
  // A false visit skips the later siblings, a false enter skips the children, and in both cases
  // the parent's own visit still runs. StopTraversal ends the walk at once, without the closing
  // visits of the nodes already entered, and makes traverse answer false.
  const struct {
    const char* label;
    std::set<std::string> refuse;
    std::string stopAt;
    Log expected;
    // What traverse returns: false when the root's own visit refuses or the walk was stopped. A
    // refusal deeper down leaves it true.
    bool result;
  } cases[] = {
      {"the default answers walk everything", {}, "", all, true},
      {"a false visit of the second of four children skips the third and fourth",
       {"visit HalfLiteralNode h"},
       "",
       {"enter ASTTree", "enter DeclarationListNode d", "enter FunctionDefinitionNode f", "enter BlockNode b",
        "visit IntLiteralNode 1", "visit HalfLiteralNode h", "visit BlockNode b", "visit FunctionDefinitionNode f",
        "visit DeclarationListNode d", "visit ASTTree"},
       true},
      {"a false enter skips the children and still visits",
       {"enter FunctionDefinitionNode f"},
       "",
       {"enter ASTTree", "enter DeclarationListNode d", "enter FunctionDefinitionNode f",
        "visit FunctionDefinitionNode f", "visit DeclarationListNode d", "visit ASTTree"},
       true},
      {"the parent's result is its own visit's: the refusal does not climb",
       {"visit BlockNode b"},
       "",
       all,
       true},
      {"a false visit of the root is traverse's answer", {"visit ASTTree"}, "", all, false},
      {"StopTraversal deep in the tree stops everything",
       {},
       "visit ScalarLiteralNode 3",
       {"enter ASTTree", "enter DeclarationListNode d", "enter FunctionDefinitionNode f", "enter BlockNode b",
        "visit IntLiteralNode 1", "visit HalfLiteralNode h", "visit IdentifierNode x",
        "enter ExpressionStatementNode e", "visit ScalarLiteralNode 3"},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A new visitor for each row, since the log would otherwise carry over; the tree itself is
    // shared.
    RecordingVisitor v;
    v.refuse = c.refuse;
    v.stopAt = c.stopAt;
    EXPECT_EQ(v.traverse(t.root), c.result);
    EXPECT_EQ(v.context.log, c.expected);
  }

  // The context is the visitor's and traverse does not reset it.
  RecordingVisitor twice;
  twice.traverse(t.root);
  twice.traverse(t.root);
  // 14 entries a walk, so 28 after two.
  EXPECT_EQ(twice.context.log.size(), 2 * all.size());
}

// Uses five statements, each holding the literal 7, and visitors with at most one override.
TEST(ASTVisitor, DefaultVisitorAndForeignExceptions) {
  ASTTestTree t;
  auto& block = t.add<BlockNode>(t.root, 22);
  for (int i = 0; i < 5; ++i) t.add<IntLiteralNode>(t.add<ExpressionStatementNode>(block, 25), 56, "7");

  // Overrides nothing: walks the whole tree and answers true.
  struct Nothing : ASTVisitorBase<ASTContext> {};
  Nothing nothing;
  EXPECT_TRUE(nothing.traverse(t.root));

  // One override sees every node of its class, wherever it is.
  struct Literals : ASTVisitorBase<ASTContext> {
    int sum = 0;
    // The single override hides the other visit overloads only for calls made on this struct by
    // name; the walk still reaches them through the base class.
    bool visit(IntLiteralNode& node, ASTContext&) override {
      sum += node.value;
      return true;
    }
  } literals;
  EXPECT_TRUE(literals.traverse(t.root));
  // Five literals of 7, each counted once.
  EXPECT_EQ(literals.sum, 35);

  // Any exception other than StopTraversal reaches the caller.
  struct Throws : ASTVisitorBase<ASTContext> {
    bool visit(IntLiteralNode&, ASTContext&) override { throw std::runtime_error("pass failed"); }
  } throws;
  // Only StopTraversal is turned into a false answer; an error raised in a pass must not be
  // mistaken for a stopped walk.
  EXPECT_THROW(throws.traverse(t.root), std::runtime_error);
}
