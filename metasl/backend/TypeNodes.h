// The type node classes: a simple type by its name (its code from the type
// table) and a nested type (Outer::Inner, always the user type code).
#pragma once
#include "metasl/backend/ASTBases.h"
#include "metasl/backend/ASTNodeBase.h"

namespace quarn {

class SimpleTypeNode : public TerminalNode<SimpleTypeNode, TypeNodeBase> {
public:
  SimpleTypeNode(ASTNode* parent, FrontEndNode* source);
  const std::string& typeName() override { return text; }
  int32_t typeCode() override { return code; }

  int32_t code;  // the type table's code; kUserTypeCode for every name it does not hold
};

class NestedTypeNode : public NonTerminalNode<NestedTypeNode, TypeNodeBase> {
public:
  NestedTypeNode(ASTNode* parent, FrontEndNode* source);
  // The children's texts joined by "::", built on the first call and kept.
  const std::string& typeName() override;
  int32_t typeCode() override;

  std::string nameCache;
};

}  // namespace quarn
