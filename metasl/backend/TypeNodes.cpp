/*
 * Looks up a simple type's code from its text at construction, and puts a nested type's name
 * together from its children when first asked.
 */
#include "metasl/backend/TypeNodes.h"

#include "metasl/backend/VocabularyTables.h"

namespace quarn {

SimpleTypeNode::SimpleTypeNode(ASTNode* parent, FrontEndNode* source)
    : TerminalNode(parent, source), code(lookupTypeCode(text.c_str())) {}

NestedTypeNode::NestedTypeNode(ASTNode* parent, FrontEndNode* source) : NonTerminalNode(parent, source) {}

const std::string& NestedTypeNode::typeName() {
  // The first call has to come after all children have joined, since a later child would not enter
  // the kept name.
  if (!nameCache.empty()) return nameCache;
  for (ASTNode* c = firstChild; c; c = c->nextSibling) {
    nameCache += c->text;
    if (c->nextSibling) nameCache += "::";
  }
  return nameCache;
}

int32_t NestedTypeNode::typeCode() { return kUserTypeCode; }

}  // namespace quarn
