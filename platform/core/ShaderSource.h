// The text a plug-in writes for the core's real-time renderer: a
// material or texture description ("MaterialDescriptor" lines) or OpenCL
// statements, plus a table of named functions that several writers share
// (a function is added once per source, by name).
//
// Lines are indented by the current level (indent/deindent): each line that
// printf or append begins gets one tab per level in front of it.
//
// Owned by whoever builds the real-time scene; one thread at a time.
#pragma once
#include "framework/base/TeskCoreApi.h"

#include <string>
#include <utility>
#include <vector>

class PluginInterface;

namespace TUtils {

class TESK_CORE_API ShaderSource {
public:
  ShaderSource() = default;
  // Out of line: the text is freed where it was allocated, in the core.
  ~ShaderSource();
  ShaderSource(const ShaderSource&) = default;
  ShaderSource& operator=(const ShaderSource&) = default;
  // A source that starts with `text` (no indent applied).
  explicit ShaderSource(const char* text);

  void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void append(const char* text);
  void indent(int levels = 1);
  // Never below level 0.
  void deindent(int levels = 1);

  // A reference to a parameter of a plug-in object, in this stand-in's own
  // form: one line "<keyword> <id> <name>", the id being that of the plug-in
  // behind `object` (0 for none), keyword and name made line-safe as by
  // commentSafe.
  void printReference(const char* keyword, ::PluginInterface* object, const char* name);

  // The index of the function named `name` in the table, or -1.
  int findFunctionIndex(const char* name) const;
  // Adds `body`'s text as the function `name`; a name already in the table
  // keeps its first body. Answers the function's index (-1 for a null name).
  int addFunction(const char* name, const ShaderSource& body);
  // Adds every function of `other` whose name this table lacks.
  void appendShaderSourceFunctions(const ShaderSource& other);
  void clearFunctions();

  // The device identifiers of the scope's parameters: what the enclosing
  // shader declares under a name ("uvwOffset"), for writers to use.
  // Declaring a name again replaces its identifier.
  void setScopeParamIdent(const char* name, const char* ident);
  // The identifier declared for `name`, or null.
  const char* getScopeParamIdent(const char* name) const;

  // What was written.
  const std::string& getText() const { return text; }
  int getIndent() const { return level; }
  int getFunctionCount() const { return int(functions.size()); }
  const char* getFunctionName(int i) const;
  const char* getFunctionText(int i) const;

private:
  struct Function {
    std::string name;
    std::string body;
  };
  void appendIndented(const char* s, size_t n);

  std::string text;
  int level = 0;
  std::vector<Function> functions;
  std::vector<std::pair<std::string, std::string>> scopeParams;
};

// Scene text (a plug-in's name) as it may stand in a generated comment line:
// line breaks and other control characters and backslashes (which would join
// the next line to the comment) become `replacement`; null gives "".
TESK_CORE_API std::string commentSafe(const char* text, char replacement = '_');

}  // namespace TUtils
