/*
 * Builds generated text in one string and keeps a table of named functions and a list of scope
 * identifiers beside it. printf and append both go through appendIndented, which alone puts in the
 * tabs. Lookups are linear searches by exact name.
 */
#include "platform/core/ShaderSource.h"

#include "framework/base/PluginBase.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace TUtils {

ShaderSource::~ShaderSource() = default;

std::string commentSafe(const char* text, char replacement) {
  std::string s = text ? text : "";
  // The unsigned cast keeps bytes from 0x80 up, such as UTF-8 sequences, from comparing as
  // negative and being replaced.
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '\\') c = replacement;
  return s;
}


void ShaderSource::printReference(const char* keyword, ::PluginInterface* object, const char* name) {
  printf("%s %u %s\n", commentSafe(keyword).c_str(), unsigned(PluginInterface::getPluginId(object)),
         commentSafe(name).c_str());
}

ShaderSource::ShaderSource(const char* text) : text(text ? text : "") {}

void ShaderSource::appendIndented(const char* s, size_t n) {
  for (size_t i = 0; i < n; i++) {
    // Tabs go in when a line's first character arrives, so an indent change after a newline still
    // affects the next line. At level 2, "a\nb" on empty text gives two tabs before each letter;
    // an empty line gets them too.
    if (level > 0 && (text.empty() || text.back() == '\n')) text.append(size_t(level), '\t');
    text.push_back(s[i]);
  }
}

void ShaderSource::setScopeParamIdent(const char* name, const char* ident) {
  if (!name || !ident) return;
  for (auto& [n, i] : scopeParams)
    if (n == name) {
      i = ident;
      return;
    }
  scopeParams.emplace_back(name, ident);
}

const char* ShaderSource::getScopeParamIdent(const char* name) const {
  if (!name) return nullptr;
  for (const auto& [n, i] : scopeParams)
    if (n == name) return i.c_str();
  return nullptr;
}

void ShaderSource::printf(const char* format, ...) {
  if (!format) return;
  va_list args, again;
  va_start(args, format);
  // The first vsnprintf uses up args, so a second pass needs its own copy.
  va_copy(again, args);
  char small[512];
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) {
    va_end(again);
    return;
  }
  // n leaves out the terminator: 511 characters fit the stack buffer, 512 take the heap path.
  if (size_t(n) < sizeof small) {
    appendIndented(small, size_t(n));
  } else {
    std::vector<char> big(size_t(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, again);
    appendIndented(big.data(), size_t(n));
  }
  va_end(again);
}

void ShaderSource::append(const char* s) {
  if (s) appendIndented(s, std::strlen(s));
}

void ShaderSource::indent(int levels) {
  if (levels > 0) level += levels;
}

void ShaderSource::deindent(int levels) {
  // Stops at 0: deindent(3) at level 2 gives 0.
  if (levels > 0) level = levels > level ? 0 : level - levels;
}

int ShaderSource::findFunctionIndex(const char* name) const {
  if (!name) return -1;
  for (size_t i = 0; i < functions.size(); i++)
    if (functions[i].name == name) return int(i);
  return -1;
}

int ShaderSource::addFunction(const char* name, const ShaderSource& body) {
  if (!name) return -1;
  const int found = findFunctionIndex(name);
  if (found >= 0) return found;
  // Only the body's text is copied; functions in its own table must be brought over with
  // appendShaderSourceFunctions.
  functions.push_back(Function{name, body.text});
  return int(functions.size()) - 1;
}

void ShaderSource::appendShaderSourceFunctions(const ShaderSource& other) {
  if (&other == this) return;
  for (const Function& f : other.functions)
    if (findFunctionIndex(f.name.c_str()) < 0) functions.push_back(f);
}

void ShaderSource::clearFunctions() { functions.clear(); }

// The pointer belongs to the table and may dangle once functions are added or cleared.
const char* ShaderSource::getFunctionName(int i) const {
  return i >= 0 && i < int(functions.size()) ? functions[size_t(i)].name.c_str() : nullptr;
}

const char* ShaderSource::getFunctionText(int i) const {
  return i >= 0 && i < int(functions.size()) ? functions[size_t(i)].body.c_str() : nullptr;
}

}  // namespace TUtils
