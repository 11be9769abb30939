/*
 * Gives declaration nodes the values that later passes read instead of the source words. While a
 * node is built, its base constructor runs first, and the node's own initializer then turns the
 * base's text into a flag or an enumerator, with a default for other words. Array dimensions
 * differ: their size is worked out on request from a literal child or a number stored later.
 */
#include "metasl/backend/DeclarationNodes.h"

#include "metasl/backend/LiteralNodes.h"
#include "metasl/backend/WordValue.h"

namespace quarn {

// Nodes in this run derive no value from their text; each base named here has to match the one in
// the class's header declaration.
QUARN_DEFINE_PLAIN_AST_NODE(DeclarationListNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(IdentifierNode, TerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(InitIdentifierListNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(InitIdentifierNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(ArrayLiteralNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(FunctionDeclaratorNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(ParameterListNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(ParameterDeclarationNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(FunctionDefinitionNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(VariableDeclarationNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(VariableSpecifiersNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(ClassBlockListNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(SuperclassNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(EnumDeclarationNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(EnumMemberNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(AnnotationBlockNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(ImportDeclarationNode, TerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(TypedefNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(ConstructorDefinitionNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(ConstructorDeclarationNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(DestructorDefinitionNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(DestructorDeclarationNode, NonTerminalNode)
QUARN_DEFINE_PLAIN_AST_NODE(ExternalNameNode, TerminalNode)

ArrayDimensionNode::ArrayDimensionNode(ASTNode* parent, FrontEndNode* source) : NonTerminalNode(parent, source) {}

// The id test is what makes the cast valid. A child that is no integer literal falls through to
// declaredSize, which setSize leaves alone once a child exists, so such a dimension still reads
// kUnsized.
int32_t ArrayDimensionNode::size() const {
  if (firstChild && isIntLiteralId(firstChild->nodeId)) return static_cast<const IntLiteralNode*>(firstChild)->value;
  return declaredSize;
}

// On a dimension without child or size, setSize(4) answers true and size() becomes 4; a following
// setSize(5) answers false and 4 stays.
bool ArrayDimensionNode::setSize(int32_t n) {
  if (firstChild || declaredSize != kUnsized) return false;
  declaredSize = n;
  return true;
}

// The comparison is exact and case-sensitive; any other text, including an empty one, means not
// native.
FunctionDeclarationNode::FunctionDeclarationNode(ASTNode* parent, FrontEndNode* source)
    : NonTerminalNode(parent, source), isNative(text == "native") {}

ParameterModeNode::ParameterModeNode(ASTNode* parent, FrontEndNode* source)
    : TerminalNode(parent, source),
      mode(wordValue(text, {{"in", kInParameter}, {"out", kOutParameter}, {"inout", kInOutParameter}}, kInParameter)) {}

TypeModifierNode::TypeModifierNode(ASTNode* parent, FrontEndNode* source)
    : TerminalNode(parent, source),
      modifier(wordValue(text, {{"const", kConstModifier}, {"uniform", kUniformModifier}}, kNoModifier)) {}

StorageClassSpecifierNode::StorageClassSpecifierNode(ASTNode* parent, FrontEndNode* source)
    : TerminalNode(parent, source), storageClass(wordValue(text, {{"global", kGlobalStorage}}, kDefaultStorage)) {}

ClassDeclarationNode::ClassDeclarationNode(ASTNode* parent, FrontEndNode* source)
    : NonTerminalNode(parent, source),
      classKind(wordValue(text, {{"struct", kStructClass}, {"shader", kShaderClass}}, kStructClass)) {}

// A block without one of these words counts as a member block, the same value as an explicit
// "member".
ClassBlockNode::ClassBlockNode(ASTNode* parent, FrontEndNode* source)
    : NonTerminalNode(parent, source),
      blockKind(wordValue(text,
                          {{"member", kMemberBlock},
                           {"input", kInputBlock},
                           {"output", kOutputBlock},
                           {"node", kNodeBlock},
                           {"export", kExportBlock}},
                          kMemberBlock)) {}

}  // namespace quarn
