/*
 * Turns indented text into a tree of modules with their types and parse trees, and stops at the
 * first error. parseMslTree makes the fixture and a Reader over it; run cuts the text into lines,
 * and readLine tokenizes each and passes it to a directive's handler or to nodeLine. Two stacks
 * carry the state: scopes holds the open modules with their type names, stack the path from a
 * tree's root to its latest node. A tree has no closing word, so the next directive or the end of
 * the text hands it over through endTree. A type must be declared before a line uses it.
 */
#include "platform/metasl/MslTreeFixture.h"

#include "framework/base/RegularFile.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <map>
#include <vector>

namespace MI::MSDK {

namespace {

struct Token {
  std::string text;
  // Tells the text "end" from the word end, and allows an empty text "". An unquoted token has at
  // least one character, which is why nodeLine may look at its text[0].
  bool quoted = false;
};

bool isDirective(const Token& t) {
  return !t.quoted && (t.text == "module" || t.text == "end" || t.text == "type" || t.text == "builtin" ||
                        t.text == "tree");
}

// A whole token as a number of int32's range; false for anything else.
bool parseInt32(const std::string& s, int& value) {
  // Wider than int32, so that 2147483648 still parses and meets the range test below. from_chars
  // itself refuses an empty text, a leading blank or '+', and a number too large even for long
  // long.
  long long v = 0;
  const char* end = s.data() + s.size();
  const auto r = std::from_chars(s.data(), end, v);
  if (r.ec != std::errc() || r.ptr != end) return false;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  value = int(v);
  return true;
}

// Looks at the first character only: 12ab and a lone '-' count as numeric, so nodeLine refuses
// them as bad numbers and does not look them up as kind names.
bool looksNumeric(const std::string& s) { return !s.empty() && (s[0] == '-' || (s[0] >= '0' && s[0] <= '9')); }

// A name of a type or member: letters, digits, '_' and the scope separator ':'.
bool isName(const std::string& s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':'))
      return false;
  return true;
}

// Serves one text: nothing resets line, nodes or scopes after run. It keeps references to the path
// and the fixture, so both must outlive it.
class Reader {
public:
  Reader(const std::string& path, NodeKindNames names, MslTreeFixture& fixture)
      : path(path), names(names), f(fixture), builtInObjects(fixture.graph.typeObjectCount()) {
    // The root module is the outermost scope and stays for the whole run, because 'end' is refused
    // when it is the only one left; scopes.back() therefore always exists.
    scopes.push_back({&f.root, {}, 0, ""});
  }

  bool run(const std::string& text) {
    size_t at = 0;
    // With <= an empty text still yields one empty line. When no newline is left, next becomes
    // text.size(), so at moves past the end and the loop stops.
    while (at <= text.size()) {
      size_t next = text.find('\n', at);
      if (next == std::string::npos) next = text.size();
      std::string l = text.substr(at, next - at);
      if (!l.empty() && l.back() == '\r') l.pop_back();
      ++line;
      if (!readLine(l)) return false;
      at = next + 1;
    }
    // No directive follows the last tree, so it is handed over here, while its module is still the
    // innermost scope.
    endTree();
    if (scopes.size() > 1) {
      // Points the message at the line that opened the module instead of the end of the text.
      line = scopes.back().openedAt;
      return fail("module \"" + scopes.back().name + "\" is not closed (no 'end')");
    }
    return true;
  }

  std::string message;

private:
  // An open module (borrowed from the fixture) and the type names declared in it so far. The names
  // go when the scope is popped, so a later sibling module cannot use them; the type objects stay
  // with the graph.
  struct Scope {
    FrontEndModule* module;
    std::map<std::string, FrontEndType*> types;
    int openedAt;
    std::string name;
  };
  enum class List { First, Second };

  // Returns false so that a caller can report and leave in one statement; resolveType adds ",
  // nullptr" to do the same with a pointer result.
  bool fail(const std::string& what) {
    message = path + ":" + std::to_string(line) + ": " + what;
    return false;
  }

  // Splits a line into tokens and counts its leading spaces. A '#' outside quotes starts a comment
  // even inside a word, and a quote ends the word before it: abc"d e" gives abc and the quoted
  // text d e. The tab check comes first, so it applies to blank and comment lines too.
  bool tokenize(const std::string& l, size_t& indent, std::vector<Token>& out) {
    size_t i = 0;
    while (i < l.size() && (l[i] == ' ' || l[i] == '\t')) {
      if (l[i] == '\t') return fail("a tab in the indentation (indent with two spaces per level)");
      ++i;
    }
    indent = i;
    for (;;) {
      while (i < l.size() && (l[i] == ' ' || l[i] == '\t')) ++i;
      if (i == l.size() || l[i] == '#') return true;
      Token t;
      if (l[i] == '"') {
        t.quoted = true;
        for (++i;; ++i) {
          if (i == l.size()) return fail("a quoted text is not closed");
          char c = l[i];
          if (c == '"') break;
          if (c == '\\') {
            if (++i == l.size()) return fail("a quoted text is not closed");
            switch (l[i]) {
              case 'n': c = '\n'; break;
              case 't': c = '\t'; break;
              case '"': c = '"'; break;
              case '\\': c = '\\'; break;
              default: return fail(std::string("unknown escape \\") + l[i] + " in a quoted text");
            }
          }
          t.text += c;
        }
        ++i;
      } else {
        while (i < l.size() && l[i] != ' ' && l[i] != '\t' && l[i] != '#' && l[i] != '"') t.text += l[i++];
      }
      out.push_back(std::move(t));
    }
  }

  bool readLine(const std::string& l) {
    size_t indent = 0;
    std::vector<Token> tokens;
    if (!tokenize(l, indent, tokens)) return false;
    if (tokens.empty()) return true;
    if (!isDirective(tokens[0])) return nodeLine(indent, tokens);
    // Must come before the handlers change scopes: an 'end' that popped first would give the tree
    // to the outer module. It also means that nodes cannot go on after a 'type' line without a new
    // 'tree' line.
    endTree();
    const std::string& word = tokens[0].text;
    if (word == "module") return openModule(tokens);
    if (word == "end") {
      if (tokens.size() != 1) return fail("'end' takes nothing after it");
      if (scopes.size() == 1) return fail("'end' without an open module");
      scopes.pop_back();
      return true;
    }
    if (word == "tree") {
      if (tokens.size() != 2 || tokens[1].quoted || (tokens[1].text != "first" && tokens[1].text != "second"))
        return fail("a tree begins with 'tree first' or 'tree second'");
      inTree = true;
      list = tokens[1].text == "first" ? List::First : List::Second;
      return true;
    }
    return declareType(tokens);
  }

  bool openModule(const std::vector<Token>& tokens) {
    if (tokens.size() > 2) return fail("a module is 'module' or 'module NAME'");
    // scopes counts the root as well, so its size is the level the new module would get: at size
    // 16 the sixteenth level still opens, at 17 the module is refused.
    if (int(scopes.size()) > kMaxMslTreeModuleDepth)
      return fail("sub-modules nest deeper than " + std::to_string(kMaxMslTreeModuleDepth) + " levels");
    const bool named = tokens.size() == 2;
    FrontEndModule& m = scopes.back().module->addSubModule(named ? tokens[1].text.c_str() : nullptr);
    scopes.push_back({&m, {}, line, named ? tokens[1].text : "(no name)"});
    return true;
  }

  // NAME, then any number of "[N]" (N elements) or "[]" (size unknown).
  FrontEndType* resolveType(const std::string& spec) {
    const size_t open = spec.find('[');
    const std::string base = spec.substr(0, open);
    if (!isName(base)) return fail("malformed type \"" + spec + "\""), nullptr;
    FrontEndType* t = nullptr;
    // Searches from the innermost module outwards, so an inner type hides an outer one of the same
    // name. The graph's built-in types come last, but declareType refuses their names, so they are
    // not hidden.
    for (auto s = scopes.rbegin(); s != scopes.rend() && !t; ++s) {
      const auto it = s->types.find(base);
      if (it != s->types.end()) t = it->second;
    }
    if (!t) t = f.graph.builtIn(base);
    if (!t) return fail("unknown type \"" + base + "\""), nullptr;
    std::vector<int> sizes;
    for (size_t at = open; at != std::string::npos && at < spec.size();) {
      const size_t close = spec.find(']', at);
      if (spec[at] != '[' || close == std::string::npos) return fail("malformed type \"" + spec + "\""), nullptr;
      const std::string inner = spec.substr(at + 1, close - at - 1);
      // -1 stands for the unknown size of "[]". A written negative size is refused, so "[-1]"
      // cannot be mistaken for it.
      int n = -1;
      if (!inner.empty() && (!parseInt32(inner, n) || n < 0))
        return fail("array size \"" + inner + "\" is not a number from 0 to 2147483647"), nullptr;
      if (int(sizes.size()) == kMaxMslTreeArrayDimensions)
        return fail("an array of more than " + std::to_string(kMaxMslTreeArrayDimensions) + " dimensions"), nullptr;
      sizes.push_back(n);
      at = close + 1;
    }
    // float[8][2] is an array of 8 arrays of 2.
    for (auto n = sizes.rbegin(); n != sizes.rend(); ++n) t = f.graph.arrayOf(t, *n);
    if (!typesWithinBound()) return nullptr;
    return t;
  }

  // Subtracts the type objects the graph already held when the Reader was made, so that only those
  // added by the text count against the limit. The check runs after objects are made, so the graph
  // may briefly hold more.
  bool typesWithinBound() {
    if (f.graph.typeObjectCount() - builtInObjects <= size_t(kMaxMslTreeTypes)) return true;
    return fail("more than " + std::to_string(kMaxMslTreeTypes) + " user and array types");
  }

  bool declareType(const std::vector<Token>& tokens) {
    static const char* const form = "a type is 'type NAME struct MEMBER:TYPE ...' or 'type NAME enum NAME[=VALUE] ...'";
    if (tokens.size() < 3 || tokens[1].quoted || tokens[2].quoted || !isName(tokens[1].text)) return fail(form);
    const std::string& name = tokens[1].text;
    if (f.graph.builtIn(name)) return fail("type \"" + name + "\" is built in");
    Scope& scope = scopes.back();
    if (scope.types.count(name)) return fail("type \"" + name + "\" is defined twice in its module");
    FrontEndType* t = nullptr;
    if (tokens[2].text == "struct") {
      std::vector<std::pair<std::string, FrontEndType*>> members;
      for (size_t i = 3; i < tokens.size(); ++i) {
        const std::string& m = tokens[i].text;
        // The first colon ends the member's name and the rest is the type, which may contain
        // colons itself: a:ns::T is member a of type ns::T. The struct is not registered yet, so
        // its own name here finds a type of an outer module or none.
        const size_t colon = m.find(':');
        if (tokens[i].quoted || colon == std::string::npos || !isName(m.substr(0, colon)) || colon + 1 == m.size())
          return fail("a member is NAME:TYPE, not \"" + m + "\"");
        FrontEndType* type = resolveType(m.substr(colon + 1));
        if (!type) return false;
        members.emplace_back(m.substr(0, colon), type);
      }
      t = f.graph.makeStruct(name, std::move(members));
    } else if (tokens[2].text == "enum") {
      std::vector<std::pair<std::string, int>> enumerators;
      // The value for an enumerator without one: A B=5 C gives 0, 5 and 6. It is a long long so
      // that the step after 2147483647 does not overflow; that is refused only if another
      // enumerator without a value follows.
      long long next = 0;
      for (size_t i = 3; i < tokens.size(); ++i) {
        const std::string& e = tokens[i].text;
        const size_t eq = e.find('=');
        if (tokens[i].quoted || !isName(e.substr(0, eq))) return fail("an enumerator is NAME or NAME=VALUE, not \"" + e + "\"");
        int value = 0;
        if (eq != std::string::npos) {
          if (!parseInt32(e.substr(eq + 1), value)) return fail("enumerator value of \"" + e + "\" is not a 32-bit number");
        } else if (next > std::numeric_limits<int32_t>::max()) {
          return fail("enumerator \"" + e + "\" would be 2147483648 (give it a value)");
        } else {
          value = int(next);
        }
        enumerators.emplace_back(e.substr(0, eq), value);
        next = (long long)value + 1;
      }
      t = f.graph.makeEnum(name, std::move(enumerators));
    } else {
      return fail(form);
    }
    if (!typesWithinBound()) return false;
    scope.types[name] = t;
    // A built-in type of the front end (Color, texture2D, Light_iterator...)
    // is known here but belongs to no module.
    if (tokens[0].text == "type") scope.module->addType(t);
    return true;
  }

  // Reads a kind, then in any order at most one text, one :TYPE and @LINE, and hangs the node into
  // the current tree by its indentation. Quoted tokens count as text even when they begin with ':'
  // or '@'.
  bool nodeLine(size_t indent, const std::vector<Token>& tokens) {
    if (!inTree) return fail("a node outside a tree (begin one with 'tree first' or 'tree second')");
    const Token& kind = tokens[0];
    int id = 0;
    if (kind.quoted) return fail("a node line begins with its kind, not a quoted text");
    if (looksNumeric(kind.text)) {
      if (kind.text.find_first_not_of("0123456789", kind.text[0] == '-' ? 1 : 0) != std::string::npos ||
          kind.text == "-")
        return fail("node identifier \"" + kind.text + "\" is not a number");
      if (!parseInt32(kind.text, id))
        return fail("node identifier \"" + kind.text + "\" is out of range (a 32-bit integer)");
    } else if (!names || !names(kind.text, id)) {
      return fail("unknown node kind \"" + kind.text + "\"");
    }
    // Stays null when the line has no text, which the node receives as a null pointer, distinct
    // from an empty "".
    const std::string* text = nullptr;
    FrontEndType* type = nullptr;
    bool typed = false;
    // Without an @LINE the node carries its line in the fixture file.
    int sourceLine = line;
    for (size_t i = 1; i < tokens.size(); ++i) {
      const Token& t = tokens[i];
      if (!t.quoted && t.text[0] == ':') {
        if (typed) return fail("a node with two types");
        typed = true;
        if (!(type = resolveType(t.text.substr(1)))) return false;
      } else if (!t.quoted && t.text[0] == '@') {
        if (!parseInt32(t.text.substr(1), sourceLine)) return fail("source line \"" + t.text + "\" is not a 32-bit number");
      } else {
        if (text) return fail("a node with two texts (quote a text with spaces)");
        text = &t.text;
      }
    }
    if (++nodes > kMaxMslTreeNodes) return fail("more than " + std::to_string(kMaxMslTreeNodes) + " nodes");
    FrontEndNode* node = nullptr;
    if (!root) {
      // The first node sets the base, so a tree may start at any indentation: with a root at 2
      // spaces, a node at 6 has d = 4 and depth 2.
      rootIndent = indent;
      root = std::make_unique<FrontEndNode>(id, text ? text->c_str() : nullptr, sourceLine, path.c_str());
      node = root.get();
      stack.assign(1, node);
    } else {
      // Also keeps the unsigned subtraction below from wrapping.
      if (indent <= rootIndent) return fail("a second root in one tree (indent the node below the root)");
      const size_t d = indent - rootIndent;
      if (d % 2) return fail("an indentation of " + std::to_string(d) + " spaces below the root (use two per level)");
      const size_t depth = d / 2;
      if (depth > size_t(kMaxMslTreeDepth))
        return fail("the tree nests deeper than " + std::to_string(kMaxMslTreeDepth) + " levels");
      if (depth > stack.size()) return fail("a node indented more than one level below the node above it");
      // Cuts the path back to the parent. With root, a and b on the stack, a node of depth 1
      // leaves only root, which becomes its parent; a node of depth 3 keeps all three and goes
      // below b.
      stack.resize(depth);
      node = &stack.back()->addChild(id, text ? text->c_str() : nullptr, sourceLine);
      stack.push_back(node);
    }
    if (typed) node->setExpressionType(type);
    return true;
  }

  // The tree being read joins its module's list (a tree without nodes as a null root).
  void endTree() {
    if (!inTree) return;
    FrontEndModule& m = *scopes.back().module;
    if (list == List::First)
      m.addFirstTree(std::move(root));
    else
      m.addSecondTree(std::move(root));
    // nodeLine takes an empty root to mean that the next node begins a tree, and stack points into
    // the tree just handed over, so both must be cleared.
    root.reset();
    stack.clear();
    inTree = false;
  }

  const std::string& path;
  NodeKindNames names;
  MslTreeFixture& f;
  const size_t builtInObjects;
  std::vector<Scope> scopes;
  int line = 0;
  int nodes = 0;
  bool inTree = false;
  List list = List::First;
  std::unique_ptr<FrontEndNode> root;
  size_t rootIndent = 0;
  std::vector<FrontEndNode*> stack;  // the latest node of each level
};

}  // namespace

// Returns a fixture only for a text read to its end; on an error the partly filled one is freed
// with its types and trees. message is written only on failure.
std::unique_ptr<MslTreeFixture> parseMslTree(const std::string& text, const std::string& path, std::string& message,
                                             NodeKindNames names) {
  auto fixture = std::make_unique<MslTreeFixture>();
  Reader reader(path, names, *fixture);
  if (!reader.run(text)) {
    message = reader.message;
    return nullptr;
  }
  return fixture;
}

std::unique_ptr<MslTreeFixture> readMslTree(const std::string& path, std::string& message, NodeKindNames names) {
  std::string text, why;
  if (!TUtils::readRegularFile(path.c_str(), kMaxMslTreeBytes, "a parse-tree fixture", text, why)) {
    // The file could not be read at all, so this message has no line number, unlike those of the
    // parser.
    message = path + ": " + TUtils::fileReasonPredicate(why);
    return nullptr;
  }
  return parseMslTree(text, path, message, names);
}

}  // namespace MI::MSDK
