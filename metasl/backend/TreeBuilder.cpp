/*
 * Turns front-end nodes into syntax tree nodes through one constant table, indexed by the front
 * end's node identifier, whose entries pair a class name with a function that constructs the
 * class. makeNode looks up the entry and constructs a single node; buildTree repeats that down the
 * front-end tree, a parent before its children, because a child needs its new parent to join. The
 * name functions read the same table, one in each direction, so names and constructed classes stay
 * in step.
 */
#include "metasl/backend/TreeBuilder.h"

#include "metasl/backend/ASTNodes.h"
#include "platform/metasl/FrontEndNode.h"

#include <cstdio>

namespace quarn {

namespace {

// A constructor's address cannot be taken, so this gives every node class a plain function of one
// signature for the table. Passing parent to the constructor is what links the new node into the
// tree; no caller here attaches it afterwards.
template <class X>
ASTNode* make(ASTNode* parent, FrontEndNode* node) {
  return new X(parent, node);
}

// Both fields are null together, for an identifier without a class.
struct NodeClass {
  const char* name;
  ASTNode* (*make)(ASTNode*, FrontEndNode*);
};

// The class name is written once and becomes both fields: BlockNode gives the text "BlockNode" and
// the address of make<BlockNode>.
#define QUARN_NODE_CLASS(X) {#X, &make<X>}

// By front-end identifier, 0 to 81; 76 has no class.
constexpr NodeClass kClassById[] = {
    QUARN_NODE_CLASS(DeclarationListNode), QUARN_NODE_CLASS(IdentifierNode),
    QUARN_NODE_CLASS(InitIdentifierListNode), QUARN_NODE_CLASS(InitIdentifierNode),
    QUARN_NODE_CLASS(ArrayDimensionNode), QUARN_NODE_CLASS(ArrayLiteralNode),
    QUARN_NODE_CLASS(FunctionDeclarationNode), QUARN_NODE_CLASS(FunctionDeclaratorNode),
    QUARN_NODE_CLASS(ParameterListNode), QUARN_NODE_CLASS(ParameterDeclarationNode),
    QUARN_NODE_CLASS(ParameterModeNode), QUARN_NODE_CLASS(FunctionDefinitionNode),
    QUARN_NODE_CLASS(VariableDeclarationNode), QUARN_NODE_CLASS(VariableSpecifiersNode),
    QUARN_NODE_CLASS(TypeModifierNode), QUARN_NODE_CLASS(StorageClassSpecifierNode),
    QUARN_NODE_CLASS(SimpleTypeNode), QUARN_NODE_CLASS(NestedTypeNode),
    QUARN_NODE_CLASS(ClassDeclarationNode), QUARN_NODE_CLASS(ClassBlockListNode),
    QUARN_NODE_CLASS(ClassBlockNode), QUARN_NODE_CLASS(SuperclassNode),
    QUARN_NODE_CLASS(BlockNode), QUARN_NODE_CLASS(ConditionalStatementNode),
    QUARN_NODE_CLASS(ConditionNode), QUARN_NODE_CLASS(ExpressionStatementNode),
    QUARN_NODE_CLASS(DoWhileLoopNode), QUARN_NODE_CLASS(WhileLoopNode),
    QUARN_NODE_CLASS(ForLoopNode), QUARN_NODE_CLASS(ForEachLoopNode),
    QUARN_NODE_CLASS(JumpStatementNode), QUARN_NODE_CLASS(ForInitNode),
    QUARN_NODE_CLASS(ForConditionNode), QUARN_NODE_CLASS(ForIteratorNode),
    QUARN_NODE_CLASS(ExpressionListNode), QUARN_NODE_CLASS(AssignmentExpressionNode),
    QUARN_NODE_CLASS(ConditionalExpressionNode), QUARN_NODE_CLASS(OrExpressionNode),
    QUARN_NODE_CLASS(XorExpressionNode), QUARN_NODE_CLASS(AndExpressionNode),
    QUARN_NODE_CLASS(EqualityExpressionNode), QUARN_NODE_CLASS(RelationalExpressionNode),
    QUARN_NODE_CLASS(AdditiveExpressionNode), QUARN_NODE_CLASS(MultiplicativeExpressionNode),
    QUARN_NODE_CLASS(PreIncrementExpressionNode), QUARN_NODE_CLASS(PreDecrementExpressionNode),
    QUARN_NODE_CLASS(UnaryExpressionNode), QUARN_NODE_CLASS(PostIncrementExpressionNode),
    QUARN_NODE_CLASS(PostDecrementExpressionNode), QUARN_NODE_CLASS(SelectionExpressionNode),
    QUARN_NODE_CLASS(IndexExpressionNode), QUARN_NODE_CLASS(UniformOperatorExpressionNode),
    QUARN_NODE_CLASS(FunctionCallNode), QUARN_NODE_CLASS(MethodCallNode),
    QUARN_NODE_CLASS(ConstructorCallNode), QUARN_NODE_CLASS(CallArgumentsNode),
    QUARN_NODE_CLASS(IntLiteralNode), QUARN_NODE_CLASS(IntLiteralNode),
    QUARN_NODE_CLASS(IntLiteralNode), QUARN_NODE_CLASS(ScalarLiteralNode),
    QUARN_NODE_CLASS(HalfLiteralNode), QUARN_NODE_CLASS(DoubleLiteralNode),
    QUARN_NODE_CLASS(BoolLiteralNode), QUARN_NODE_CLASS(StringLiteralNode),
    QUARN_NODE_CLASS(VariableIdNode), QUARN_NODE_CLASS(MemberVariableIdNode),
    QUARN_NODE_CLASS(StateVariableReferenceNode), QUARN_NODE_CLASS(StateFunctionReferenceNode),
    QUARN_NODE_CLASS(EnumDeclarationNode), QUARN_NODE_CLASS(EnumMemberNode),
    QUARN_NODE_CLASS(SwitchStatementNode), QUARN_NODE_CLASS(SwitchCaseNode),
    QUARN_NODE_CLASS(SwitchDefaultNode), QUARN_NODE_CLASS(AnnotationBlockNode),
    QUARN_NODE_CLASS(ImportDeclarationNode), QUARN_NODE_CLASS(TypedefNode),
    {nullptr, nullptr},  // 76
    QUARN_NODE_CLASS(ConstructorDefinitionNode), QUARN_NODE_CLASS(ConstructorDeclarationNode),
    QUARN_NODE_CLASS(DestructorDefinitionNode), QUARN_NODE_CLASS(DestructorDeclarationNode),
    QUARN_NODE_CLASS(ExternalNameNode),
};
#undef QUARN_NODE_CLASS

constexpr int kClassCount = int(sizeof(kClassById) / sizeof(kClassById[0]));
// The position in the table is the identifier, so a dropped or added entry would shift all entries
// after it to the wrong class; this stops the build instead. Two swapped entries keep the count
// and are not noticed here.
static_assert(kClassCount == 82, "one entry per front-end identifier 0 to 81");

// The range is tested before the table is indexed. -1 and 82 fail the range, 76 fails on its null
// function, and all three give null.
const NodeClass* classOf(int nodeId) {
  return nodeId >= 0 && nodeId < kClassCount && kClassById[nodeId].make ? &kClassById[nodeId] : nullptr;
}

}  // namespace

ASTNode* makeNode(ASTNode* parent, FrontEndNode* node) {
  // A null argument is passed over silently; only an identifier without a class is reported below.
  if (!parent || !node) return nullptr;
  const NodeClass* c = classOf(node->nodeId());
  if (!c) {
    std::fputs("Unmatched node ID\n", stderr);
    return nullptr;
  }
  return c->make(parent, node);
}

void buildTree(ASTNode* parent, FrontEndNode* node) {
  ASTNode* n = makeNode(parent, node);
  // Returning here drops the whole subtree, since its children would have no new parent to join.
  if (!n) return;
  const int count = node->childCount();
  // The children go below n, the copy, and not below parent, which would flatten the tree. The
  // recursion goes as deep as the parse tree is nested.
  for (int i = 0; i < count; ++i) buildTree(n, node->child(i));
}

// Identifiers 56, 57 and 58 all answer IntLiteralNode, so going from identifier to name and back
// turns 57 into 56.
const char* nodeClassName(int nodeId) {
  const NodeClass* c = classOf(nodeId);
  return c ? c->name : nullptr;
}

bool nodeIdOfClass(const std::string& name, int& nodeId) {
  // The null test on the name has to come before the comparison because entry 76 has no text to
  // compare. On failure nodeId keeps the caller's value.
  for (int id = 0; id < kClassCount; ++id)
    if (kClassById[id].name && name == kClassById[id].name) {
      nodeId = id;  // the first identifier of a class: IntLiteralNode's decimal 56
      return true;
    }
  return false;
}

}  // namespace quarn
