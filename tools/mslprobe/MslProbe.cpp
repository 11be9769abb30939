/*
 * Prints what the back end makes of one parse-tree fixture: the analysed tree with its types, the
 * generated GLSL, or the text that a built back end library returns. runMslProbe picks the mode
 * from the arguments and reads the fixture. Except for the library mode, it then puts a TypeSystem
 * on the fixture's graph, fills one ASTTree root and runs FunctionVisitor over it, which has to
 * happen before the visitor's results are read. The GLSL modes feed those results to GLSLCodegen,
 * while the tree mode joins them into strings and lets TreePrinter walk the same root. Wherever
 * file descriptor 1 is pointed at standard error for a while, stdout is flushed before each
 * switch.
 */
#include "tools/mslprobe/MslProbe.h"

#include "metasl/backend/ASTNodes.h"
#include "metasl/backend/CodeWriter.h"
#include "metasl/backend/CompilerBackend.h"
#include "metasl/backend/FunctionVisitor.h"
#include "metasl/backend/GLSLCodegen.h"
#include "metasl/backend/Prelude.h"
#include "metasl/backend/TreeBuilder.h"
#include "metasl/backend/TypeTracker.h"
#include "platform/metasl/MslTreeFixture.h"

#include <cstdio>
#include <cstring>
#include <list>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>

#include <dlfcn.h>
#include <unistd.h>

namespace quarn {

namespace {

using namespace MI::MSDK;

// Puts a node's text on one line between quotes. Control bytes become hex escapes, so a tab prints
// as \x09. A NUL becomes \x00 and so cannot cut short the fputs that writes the finished output.
std::string quoted(const std::string& text) {
  std::string q = "\"";
  // The loop variable is unsigned so that bytes from 0x80 up do not compare as negative and fall
  // under 0x20; UTF-8 text passes through unchanged.
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      q += '\\';
      q += char(c);
    } else if (c == '\n') {
      q += "\\n";
    } else if (c < 0x20 || c == 0x7f) {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "\\x%02x", c);
      q += hex;
    } else {
      q += char(c);
    }
  }
  return q + "\"";
}

// A null handle and a type without a name both print as "none", so each expression line has a type
// column.
std::string typeName(const TypeHandle& t) {
  const char* name = t ? t->name() : nullptr;
  return name ? name : "none";
}

// The classes whose nodes stand for a value the type tracker answers for.
template <class X>
constexpr bool kIsExpression =
    (std::is_base_of_v<ExpressionBase, X> || std::is_same_v<X, ConditionalExpressionNode> ||
     std::is_same_v<X, VariableIdNode> || std::is_same_v<X, StateVariableReferenceNode> ||
     std::is_same_v<X, IntLiteralNode> || std::is_same_v<X, ScalarLiteralNode> ||
     std::is_same_v<X, HalfLiteralNode> || std::is_same_v<X, DoubleLiteralNode> ||
     std::is_same_v<X, BoolLiteralNode> || std::is_same_v<X, StringLiteralNode>);

// Prints every node by the class its acceptor calls, indented by depth, and
// collects the array parameters of the function definitions.
class TreePrinter : public ASTVisitorBase<NilContext> {
public:
  explicit TreePrinter(const TypeSystem* typeSystem) : tracker(typeSystem) {}

  using ASTVisitor::enter;
  using ASTVisitor::visit;
// The node is printed before depth grows, so it stands at its own level and its children one step
// further in. The matching visit takes the step back once the children are done. Returning true
// keeps the traversal going.
#define QUARN_PRINT_ENTER(X)                            \
  bool enter(X& node, ASTContext&) override {           \
    print(node, #X);                                    \
    ++depth;                                            \
    track(node, true);                                  \
    return true;                                        \
  }
#define QUARN_PRINT_LEAVE(X)                            \
  bool visit(X& node, ASTContext&) override {           \
    --depth;                                            \
    track(node, false);                                 \
    return true;                                        \
  }
#define QUARN_PRINT_TERMINAL(X)                         \
  bool visit(X& node, ASTContext&) override {           \
    print(node, #X);                                    \
    return true;                                        \
  }
  // The node list is expanded twice: the classes with children get an enter here and a visit in
  // the next line, the terminal ones a visit alone.
  QUARN_AST_NODE_CLASSES(QUARN_AST_IGNORE, QUARN_PRINT_ENTER)
  QUARN_AST_NODE_CLASSES(QUARN_PRINT_TERMINAL, QUARN_PRINT_LEAVE)
#undef QUARN_PRINT_ENTER
#undef QUARN_PRINT_LEAVE
#undef QUARN_PRINT_TERMINAL

  std::string text;
  std::string arrayParameters;  // "f: 8, g: -1"

private:
  template <class X>
  void print(X& node, const char* className) {
    // Two spaces for each level: the root has none, and a function definition three levels down
    // starts after six.
    text.append(size_t(2 * depth), ' ');
    text += className;
    if (!node.text.empty()) text.append(" ").append(quoted(node.text));
    if constexpr (kIsExpression<X>) text.append(" : ").append(typeName(tracker.typeOf(&node)));
    // A dimension is collected just when it lies in a parameter of a function definition, so local
    // arrays and the parameters of mere declarations are left out. The flags and the name come
    // from track, called as the enclosing nodes were entered.
    if constexpr (std::is_same_v<X, ArrayDimensionNode>) {
      text.append(" size ").append(std::to_string(node.size()));
      if (inParameter && inFunction)
        arrayParameters.append(arrayParameters.empty() ? "" : ", ").append(function).append(" ").append(
            std::to_string(node.size()));
    }
    text += '\n';
  }
  template <class X>
  void track(X& node, bool entering) {
    if constexpr (std::is_same_v<X, FunctionDefinitionNode>) inFunction = entering;
    if constexpr (std::is_same_v<X, ParameterDeclarationNode>) inParameter = entering;
    // The name is taken on entering the declarator, before its children are visited, so that it is
    // already there when a dimension among the parameters needs it.
    if constexpr (std::is_same_v<X, FunctionDeclaratorNode>)
      if (entering && inFunction) function = node.qualifiedName();
  }

  TypeTracker tracker;
  int depth = 0;
  bool inFunction = false, inParameter = false;
  std::string function;
};

// Joins strings as they are and anything else through std::to_string. The order is the container's
// own, and an empty container gives an empty string.
template <class Set>
std::string joined(const Set& set) {
  std::string s;
  for (const auto& v : set) {
    if (!s.empty()) s += ", ";
    if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::string>)
      s += v;
    else
      s += std::to_string(v);
  }
  return s;
}

// Takes the first direct child that is a function declarator; a declaration without one is listed
// as "?".
std::string declarationName(FunctionDeclarationNode* d) {
  for (ASTNode* c = d->firstChild; c; c = c->nextSibling)
    if (auto* declarator = dynamic_cast<FunctionDeclaratorNode*>(c)) return declarator->qualifiedName();
  return "?";
}

}  // namespace

void buildFixtureTrees(ASTTree& root, FrontEndModule* module) {
  // A null module adds nothing, which also ends the recursion for an absent sub-module. Each new
  // tree gets root as its parent, so the pointer is not kept here, and a second call on the same
  // root would add the trees again.
  if (!module) return;
  for (int i = 0; i < module->subModuleCount(); ++i) buildFixtureTrees(root, module->subModule(i));
  for (int i = 0; i < module->secondTreeCount(); ++i) new ASTTree(&root, module->secondTree(i));
  for (int i = 0; i < module->firstTreeCount(); ++i) new ASTTree(&root, module->firstTree(i));
}

// The names of the fixture's enumeration types, "::" joined by "_", as the
// compiler hands them to the code generator.
static void collectEnumNames(FrontEndModule* module, std::set<std::string>& names) {
  if (!module) return;
  for (int i = 0; i < module->subModuleCount(); ++i) collectEnumNames(module->subModule(i), names);
  for (int i = 0; i < module->typeCount(); ++i) {
    FrontEndType* t = module->typeAt(i);
    // Empty entries, other kinds of type and enumerations without a name are passed over.
    if (!t || !t->isEnum() || !t->name()) continue;
    std::string name = t->name();
    // The search resumes just behind the underscore it put in: "a::b::c" becomes "a_b::c", then
    // "a_b_c".
    for (size_t at = name.find("::"); at != std::string::npos; at = name.find("::", at + 1)) name.replace(at, 2, "_");
    names.insert(name);
  }
}

// Glsl and Whole take the same path and differ only in the version line and prelude. The library
// mode is no value here, since it leaves runMslProbe before the output kind is looked at.
enum class Output { Tree, Glsl, Whole };

// The whole compilation through a built back end library's export: its
// code generator's text for the fixture, or the line saying what failed.
int compileThroughLibrary(const char* library, MslTreeFixture& fixture) {
  // A path, never a bare name the loader would search for.
  const std::string path = std::strchr(library, '/') ? library : std::string("./") + library;
  // RTLD_NOW resolves the library's symbols at once, so a missing one is reported here by dlerror
  // and does not stop the program in mid-compilation. RTLD_LOCAL keeps its symbols from being used
  // by libraries loaded later.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    std::fprintf(stderr, "mslprobe: cannot load %s: %s\n", path.c_str(), dlerror());
    return 1;
  }
  // A missing export, a null back end and a missing generator each pass a null pointer down these
  // three lines, so the one check on generator covers them all.
  auto entry = reinterpret_cast<CompilerBackend* (*)()>(dlsym(handle, kCompilerBackendEntryPoint));
  CompilerBackend* backend = entry ? entry() : nullptr;
  CodeGenerator* generator = backend ? backend->createCodeGenerator(kGLSLCodeGenerator) : nullptr;
  if (!generator) {
    std::fprintf(stderr, "mslprobe: %s gives no GLSL code generator\n", path.c_str());
    dlclose(handle);
    return 1;
  }
  // The input holds pointers into the fixture, which therefore has to live until generate returns.
  const CodeGeneratorInput input{&fixture.graph, &fixture.root, "shader", nullptr};
  // The passes' messages go to standard error, so that the text compiles as it is.
  std::fflush(stdout);
  // The descriptor itself is switched, not the stdio stream, so output written past stdio is
  // diverted too. The flush before it keeps earlier text out of standard error, and the flush
  // after generate keeps the passes' messages out of the real output.
  const int savedOut = dup(1);
  dup2(2, 1);
  GeneratedShader* shader = generator->generate(&input);
  std::fflush(stdout);
  if (savedOut >= 0) {
    dup2(savedOut, 1);
    close(savedOut);
  }
  std::string text;
  if (shader) {
    text.resize(shader->size());
    shader->copy(text.data(), uint32_t(text.size()));
    text.resize(text.size() - 1);
    shader->release();
  }
  // The shader and the generator are released before dlclose, because the code of their methods
  // lives in the library. The text is by then in a string of our own and can be printed after the
  // unload.
  generator->release();
  dlclose(handle);
  if (!shader) {
    std::fprintf(stderr, "mslprobe: %s generated no shader\n", path.c_str());
    return 1;
  }
  std::fflush(stdout);
  std::fputs(text.c_str(), stdout);
  return 0;
}

int runMslProbe(int argc, char** argv) {
  Output output = Output::Tree;
  // The index of the fixture argument, which also has to be the last one. With "-glsl x" argc is 3
  // and at becomes 2; "-glsl" alone leaves at on 1, where the leading dash leads to the usage
  // text. A fixture whose name starts with a dash has to be given as "./-name".
  int at = 1;
  const char* library = nullptr;
  if (argc == 3 && std::strcmp(argv[1], "-glsl") == 0) output = Output::Glsl, at = 2;
  if (argc == 3 && std::strcmp(argv[1], "-whole") == 0) output = Output::Whole, at = 2;
  if (argc == 4 && std::strcmp(argv[1], "-lib") == 0) library = argv[2], at = 3;
  if (argc != at + 1 || argv[at][0] == '-') {
    std::fputs("usage: mslprobe [-glsl | -whole | -lib LIBRARY] FIXTURE.msltree\n"
               "prints the syntax tree the MetaSL back end builds from a parse-tree fixture, each\n"
               "expression's type and the function visitor's results; -glsl the code generator's\n"
               "text instead, -whole that text behind the version line and the prelude, -lib the\n"
               "whole text compiled through the export of the back end library at that path\n",
               stderr);
    return 1;
  }
  std::string message;
  std::unique_ptr<MslTreeFixture> fixture = readMslTree(argv[at], message, &nodeIdOfClass);
  if (!fixture) {
    std::fprintf(stderr, "%s\n", message.c_str());
    return 1;
  }
  if (library) return compileThroughLibrary(library, *fixture);
  std::string out;
  {
    // The order of these objects matters: the visitor and the trees are destroyed before the type
    // system they were built with, and the fixture outside the block outlives all of them.
    TypeSystem typeSystem;
    // The reference is taken for the type system and has no release here. The fuzz target goes
    // through the same steps and aborts unless the graph's count is back at zero after the block.
    fixture->graph.acquire();
    typeSystem.reset(&fixture->graph);
    ASTTree root;
    buildFixtureTrees(root, &fixture->root);
    FunctionVisitor functions(&typeSystem);
    functions.traverse(root);
    if (output != Output::Tree) {
      // The compiler's order: the analysis, the version line and the
      // prelude, then the generator. The analysis's messages go to standard
      // error here, so that the text on standard output compiles as it is.
      std::fflush(stdout);
      const int savedOut = dup(1);
      dup2(2, 1);
      // Both calls stand between the redirection and its undoing because the analysis prints while
      // they run. What they give are references, so functions has to stay alive while the
      // generator works.
      std::set<std::string>& used = functions.usedFunctionNames();
      const std::list<FunctionDeclarationNode*>& declarations = functions.declarations();
      std::fflush(stdout);
      if (savedOut >= 0) {
        dup2(savedOut, 1);
        close(savedOut);
      }
      std::set<std::string> enumNames, opaqueStructNames;
      collectEnumNames(&fixture->root, enumNames);
      std::ostringstream text;
      {
        // The writer and the generator end with this block, before text.str() reads the stream, so
        // nothing can write to it any more when the output is taken.
        CodeWriter writer(text, "\t");
        if (output == Output::Whole) {
          writer.write("#version 110").newLine();
          writePrelude(writer, functions.typeCodes(), functions.stateNames());
        }
        GLSLCodegen generator(writer, functions.stateNames(), used, declarations, enumNames, opaqueStructNames,
                              "shader", &typeSystem);
        generator.traverse(root);
      }
      out = text.str();
    } else {
      // The compiler's order of reading; the analysis prints its messages here.
      const std::string states = joined(functions.stateNames());
      const std::string used = joined(functions.usedFunctionNames());
      const std::string codes = joined(functions.typeCodes());
      std::string declarations;
      for (FunctionDeclarationNode* d : functions.declarations())
        declarations += (declarations.empty() ? "" : ", ") + declarationName(d) + " (line " +
                        std::to_string(d->sourceLine) + ")";
      // The printer runs once the results above have been read, so the tree it shows is the
      // analysed one. Its text is held back until the end and so follows the analysis's messages.
      TreePrinter printer(&typeSystem);
      printer.traverse(root);
      out = printer.text + "state names: " + states + "\nused functions: " + used + "\ntype codes: " + codes +
            "\ndeclarations: " + declarations + "\narray parameters: " + printer.arrayParameters + "\n";
    }
  }
  std::fflush(stdout);
  std::fputs(out.c_str(), stdout);
  return 0;
}

}  // namespace quarn
