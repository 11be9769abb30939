#include "metasl/backend/LiteralNodes.h"

#include "metasl/backend/VocabularyTables.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace quarn {

namespace {

int32_t radixOf(int32_t nodeId) {
  if (nodeId == kOctalIntLiteralId) return 8;
  if (nodeId == kHexIntLiteralId) return 16;
  return 10;
}

// strtol's long is 64 bits here: a number beyond int32 is the range error the
// 32-bit conversion would report.
int32_t parseInt(const std::string& text, int radix) {
  errno = 0;
  const long v = std::strtol(text.c_str(), nullptr, radix);
  if (errno == ERANGE || v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return 0;
  return int32_t(v);
}

// Nothing (0) on a range error.
double parseDouble(const std::string& text) {
  errno = 0;
  const double v = std::strtod(text.c_str(), nullptr);
  return errno == ERANGE ? 0.0 : v;
}

// Rounded to the nearest float; a finite double beyond float's range rounds
// to an infinity, as the conversion does in IEEE arithmetic.
float toFloat(double v) {
  if (std::isfinite(v) && std::fabs(v) > double(FLT_MAX) + 0.5 * std::ldexp(1.0, FLT_MAX_EXP - FLT_MANT_DIG))
    return v > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  return float(v);
}

}  // namespace

IntLiteralNode::IntLiteralNode(ASTNode* parent, FrontEndNode* source)
    : TerminalNode(parent, source), radix(radixOf(nodeId)) {
  value = parseInt(text, radix);
}

ScalarLiteralNode::ScalarLiteralNode(ASTNode* parent, FrontEndNode* source) : TerminalNode(parent, source) {
  value = toFloat(parseDouble(text));
}

HalfLiteralNode::HalfLiteralNode(ASTNode* parent, FrontEndNode* source) : TerminalNode(parent, source) {
  value = toFloat(parseDouble(text));
}

DoubleLiteralNode::DoubleLiteralNode(ASTNode* parent, FrontEndNode* source) : TerminalNode(parent, source) {
  value = parseDouble(text);
}

BoolLiteralNode::BoolLiteralNode(ASTNode* parent, FrontEndNode* source)
    : TerminalNode(parent, source), value(text == "true") {}

StringLiteralNode::StringLiteralNode(ASTNode* parent, FrontEndNode* source)
    : TerminalNode(parent, source), keywordIndex(lookupKeywordId(text.c_str())) {}

}  // namespace quarn
