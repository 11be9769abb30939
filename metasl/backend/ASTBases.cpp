/*
 * Derives operator codes, jump kinds and flags from a node's text, once, while the node is
 * constructed. The ASTNode part runs first and has copied the text by then; with a null source it
 * stays empty and matches no word. Changing the text later does not update these values. Qualified
 * names are instead joined from the children on demand.
 */
#include "metasl/backend/ASTBases.h"

#include "metasl/backend/WordValue.h"

namespace quarn {

int32_t operatorCodeOf(const std::string& text) {
  return wordValue(text,
                   {{"!", 1},   {"++", 2},  {"--", 3},  {"==", 4},  {"!=", 5},  {"<", 6},   {">", 7},
                    {"<=", 8},  {">=", 9},  {"*", 10},  {"/", 11},  {"%", 12},  {"+", 13},  {"-", 14},
                    {"&&", 15}, {"^^", 16}, {"||", 17}, {"|", 18},  {"^", 19},  {"&", 20},  {"=", 21},
                    {"*=", 22}, {"/=", 23}, {"%=", 24}, {"+=", 25}, {"-=", 26}, {"in", 28}},
                   0);
}

// Relies on the table numbering the assignments without a gap, "=" 21 to "-=" 26; kCallOperator,
// 27, falls just outside.
bool isModifyingOperator(int32_t code) { return code == 2 || code == 3 || (code >= 21 && code <= 26); }

ExpressionBase::ExpressionBase(ASTNode* parent, FrontEndNode* source)
    : ASTNode(parent, source), operatorCode(operatorCodeOf(text)) {}

// Bypasses the text lookup, so a call keeps kCallOperator whatever its function is called.
ExpressionBase::ExpressionBase(ASTNode* parent, FrontEndNode* source, int32_t operatorCode)
    : ASTNode(parent, source), operatorCode(operatorCode) {}

ASTNode* UnaryExpressionBase::modifiedOperand() { return isModifyingOperator(operatorCode) ? firstChild : nullptr; }

ASTNode* BinaryExpressionBase::modifiedOperand() { return isModifyingOperator(operatorCode) ? firstChild : nullptr; }

JumpStatementBase::JumpStatementBase(ASTNode* parent, FrontEndNode* source)
    : ASTNode(parent, source),
      jumpKind(wordValue(text, {{"return", kReturnJump}, {"break", kBreakJump}, {"continue", kContinueJump}}, kNoJump)) {}

QualifiedNameBase::QualifiedNameBase(ASTNode* parent, FrontEndNode* source)
    : ASTNode(parent, source), isGlobal(text == "global") {}

const std::string& QualifiedNameBase::qualifiedName() {
  // Call only once all children have joined: a name built earlier is kept and misses later ones.
  if (!nameCache.empty()) return nameCache;
  for (ASTNode* c = firstChild; c; c = c->nextSibling) {
    if (c->text == "state") continue;  // neither its text nor a separator
    nameCache += c->text;
    // Children "state", "normal" give "normal", but "a", "state" give "a_".
    if (c->nextSibling) nameCache += '_';
  }
  return nameCache;
}

StructorDeclarationBase::StructorDeclarationBase(ASTNode* parent, FrontEndNode* source)
    : ASTNode(parent, source), isConst(text == "const") {}

}  // namespace quarn
