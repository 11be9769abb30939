// The node classes of declarations: declaration lists, identifiers, arrays,
// functions and their parameters, variables and their specifiers, classes
// and their blocks, enumerations, annotations, imports, typedefs,
// constructors and destructors. Built by the tree builder from front-end
// nodes; values derived from the text are set at construction.
#pragma once
#include "metasl/backend/ASTBases.h"
#include "metasl/backend/ASTNodeBase.h"

namespace quarn {

QUARN_PLAIN_AST_NODE(DeclarationListNode, NonTerminalNode, ASTNode)
QUARN_PLAIN_AST_NODE(IdentifierNode, TerminalNode, ASTNode)
QUARN_PLAIN_AST_NODE(InitIdentifierListNode, NonTerminalNode, ASTNode)
QUARN_PLAIN_AST_NODE(InitIdentifierNode, NonTerminalNode, ASTNode)
QUARN_PLAIN_AST_NODE(ArrayLiteralNode, NonTerminalNode, ASTNode)  // its children are the elements
QUARN_PLAIN_AST_NODE(FunctionDeclaratorNode, NonTerminalNode, QualifiedNameBase)
QUARN_PLAIN_AST_NODE(ParameterListNode, NonTerminalNode, ASTNode)
QUARN_PLAIN_AST_NODE(ParameterDeclarationNode, NonTerminalNode, ASTNode)
QUARN_PLAIN_AST_NODE(FunctionDefinitionNode, NonTerminalNode, FunctionDefinitionBase)
QUARN_PLAIN_AST_NODE(VariableDeclarationNode, NonTerminalNode, ASTNode)
QUARN_PLAIN_AST_NODE(VariableSpecifiersNode, NonTerminalNode, ASTNode)
QUARN_PLAIN_AST_NODE(ClassBlockListNode, NonTerminalNode, ASTNode)
QUARN_PLAIN_AST_NODE(SuperclassNode, NonTerminalNode, ASTNode)
QUARN_PLAIN_AST_NODE(EnumDeclarationNode, NonTerminalNode, ASTNode)
QUARN_PLAIN_AST_NODE(EnumMemberNode, NonTerminalNode, ASTNode)
QUARN_PLAIN_AST_NODE(AnnotationBlockNode, NonTerminalNode, ASTNode)
QUARN_PLAIN_AST_NODE(ImportDeclarationNode, TerminalNode, ASTNode)
QUARN_PLAIN_AST_NODE(TypedefNode, NonTerminalNode, ASTNode)
QUARN_PLAIN_AST_NODE(ConstructorDefinitionNode, NonTerminalNode, FunctionDefinitionBase)
QUARN_PLAIN_AST_NODE(ConstructorDeclarationNode, NonTerminalNode, StructorDeclarationBase)
QUARN_PLAIN_AST_NODE(DestructorDefinitionNode, NonTerminalNode, FunctionDefinitionBase)
QUARN_PLAIN_AST_NODE(DestructorDeclarationNode, NonTerminalNode, StructorDeclarationBase)
QUARN_PLAIN_AST_NODE(ExternalNameNode, TerminalNode, ASTNode)

constexpr int32_t kUnsized = -1;

// One array dimension; an optional child (an integer literal) gives its size.
class ArrayDimensionNode : public NonTerminalNode<ArrayDimensionNode, ASTNode> {
public:
  ArrayDimensionNode(ASTNode* parent, FrontEndNode* source);
  // The first child's value when it is an integer literal, else declaredSize.
  int32_t size() const;
  // Sizes an unsized dimension once: false, changing nothing, when the node
  // has a child or a size already.
  bool setSize(int32_t n);

  int32_t declaredSize = kUnsized;
};

class FunctionDeclarationNode : public NonTerminalNode<FunctionDeclarationNode, ASTNode> {
public:
  FunctionDeclarationNode(ASTNode* parent, FrontEndNode* source);
  bool isNative = false;  // the text is "native"
};

enum ParameterMode : int32_t { kInParameter = 1, kOutParameter = 2, kInOutParameter = 3 };

class ParameterModeNode : public TerminalNode<ParameterModeNode, ASTNode> {
public:
  ParameterModeNode(ASTNode* parent, FrontEndNode* source);
  int32_t mode = kInParameter;
};

enum TypeModifier : int32_t { kNoModifier = 0, kConstModifier = 1, kUniformModifier = 2 };

class TypeModifierNode : public TerminalNode<TypeModifierNode, ASTNode> {
public:
  TypeModifierNode(ASTNode* parent, FrontEndNode* source);
  int32_t modifier = kNoModifier;
};

enum StorageClass : int32_t { kDefaultStorage = 0, kGlobalStorage = 1 };

class StorageClassSpecifierNode : public TerminalNode<StorageClassSpecifierNode, ASTNode> {
public:
  StorageClassSpecifierNode(ASTNode* parent, FrontEndNode* source);
  int32_t storageClass = kDefaultStorage;
};

enum ClassKind : int32_t { kStructClass = 0, kShaderClass = 1 };

class ClassDeclarationNode : public NonTerminalNode<ClassDeclarationNode, ASTNode> {
public:
  ClassDeclarationNode(ASTNode* parent, FrontEndNode* source);
  int32_t classKind = kStructClass;
};

enum BlockKind : int32_t { kMemberBlock = 0, kInputBlock = 1, kOutputBlock = 2, kNodeBlock = 3, kExportBlock = 4 };

class ClassBlockNode : public NonTerminalNode<ClassBlockNode, ASTNode> {
public:
  ClassBlockNode(ASTNode* parent, FrontEndNode* source);
  int32_t blockKind = kMemberBlock;
};

}  // namespace quarn
