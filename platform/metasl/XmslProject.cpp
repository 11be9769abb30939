/*
 * Reads a project's XML text into nodes, ports and tree references with a small parser of its own,
 * which covers elements, attributes, comments and five entities. Reader moves one position forward
 * through the text: read takes tags from nextTag and passes them to readNode, which calls
 * readPort, or to readTree. Connections are kept as node names and tested by check once all nodes
 * are known. An error adds a message and ends the reading, while a warning only adds a message.
 * findType and valueWords give the type table's view of a type, which readPort uses to test
 * values.
 */
#include "platform/metasl/XmslProject.h"

#include "platform/metasl/MillInterfaces.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace xmsl {

namespace {

using namespace MI::MSDK;

// The class matters beside the element code and count: color and float3 are both three floats and
// differ only in class. The 1 given for shader-like types and string is no word count, since
// valueWords answers 0 for their classes.
constexpr TypeInfo kTypes[] = {
    {"bool", TypeClass::Scalar, kMillBool, 1},       {"int", TypeClass::Scalar, kMillInt, 1},
    {"float", TypeClass::Scalar, kMillFloat, 1},     {"half", TypeClass::Scalar, kMillHalf, 1},
    {"double", TypeClass::Scalar, kMillDouble, 1},   {"bool2", TypeClass::Vector, kMillBool, 2},
    {"bool3", TypeClass::Vector, kMillBool, 3},      {"bool4", TypeClass::Vector, kMillBool, 4},
    {"int2", TypeClass::Vector, kMillInt, 2},        {"int3", TypeClass::Vector, kMillInt, 3},
    {"int4", TypeClass::Vector, kMillInt, 4},        {"float2", TypeClass::Vector, kMillFloat, 2},
    {"float3", TypeClass::Vector, kMillFloat, 3},    {"float4", TypeClass::Vector, kMillFloat, 4},
    {"color", TypeClass::Color, kMillFloat, 3},      {"color4", TypeClass::ColorAlpha, kMillFloat, 4},
    {"texture1d", TypeClass::ShaderLike, kMillTexture1D, 1}, {"texture2d", TypeClass::ShaderLike, kMillTexture2D, 1},
    {"texture3d", TypeClass::ShaderLike, kMillTexture3D, 1}, {"texturecube", TypeClass::ShaderLike, kMillTextureCube, 1},
    {"shader", TypeClass::ShaderLike, kMillShader, 1},       {"string", TypeClass::Other, kMillOther, 1},
};

// One element as the reader sees it: name, attributes, self-closing or not.
struct Tag {
  std::string name;
  std::vector<std::pair<std::string, std::string>> attributes;
  // closing marks </name>, empty marks <name/>; nextTag never sets both.
  bool closing = false, empty = false;
  int line = 1;
};

// Holds references to the text, the file name and the message list, which must outlive it. pos
// never exceeds text.size(), which the compare calls rely on, since they throw beyond it.
class Reader {
public:
  Reader(const std::string& text, const std::string& file, std::vector<std::string>& messages)
      : text(text), file(file), messages(messages) {}

  bool read(Project& out);

private:
  bool fail(int line, const std::string& what) {
    messages.push_back(file + ":" + std::to_string(line) + ": error: " + what);
    return false;
  }
  void warn(int line, const std::string& what) {
    messages.push_back(file + ":" + std::to_string(line) + ": warning: " + what);
  }
  // Counted on from the last answer: the reader asks in increasing order.
  int lineAt(size_t p) {
    if (p < countedTo) countedTo = 0, countedLine = 1;
    for (; countedTo < p && countedTo < text.size(); countedTo++) countedLine += text[countedTo] == '\n';
    return countedLine;
  }
  // strchr also finds the zero that ends its list, so a zero byte would pass for a blank; read
  // refuses such texts before any blank is skipped.
  void skipBlanks() {
    while (pos < text.size() && std::strchr(" \t\r\n", text[pos])) pos++;
  }
  bool startsWith(const char* s) const { return text.compare(pos, std::strlen(s), s) == 0; }
  // Skips blanks, comments and processing instructions; false on an unterminated one.
  bool skipMisc();
  // The next tag; false at the end of the text (ok stays true) or on an error.
  bool nextTag(Tag& tag, bool& ok);
  bool readName(std::string& name);
  bool readValue(std::string& value, int line);
  bool readNode(const Tag& open, Node& node);
  bool readTree(const Tag& tag, Project& out);
  bool readPort(const Tag& tag, Port& port, const Node& node);
  bool check(Project& out);

  const std::string& text;
  const std::string& file;
  std::vector<std::string>& messages;
  size_t pos = 0;
  size_t countedTo = 0;
  int countedLine = 1;
};

// Loops because comments, declarations and blanks may follow each other in any number. Other
// markup that begins with "<!", such as a DOCTYPE, is left in place, and nextTag then refuses it
// as a bad element name.
bool Reader::skipMisc() {
  for (;;) {
    skipBlanks();
    const char* end = startsWith("<!--") ? "-->" : startsWith("<?") ? "?>" : nullptr;
    if (!end) return true;
    const size_t at = text.find(end, pos + 2);
    if (at == std::string::npos) return fail(lineAt(pos), "unterminated comment or declaration");
    pos = at + std::strlen(end);
  }
}

// Takes the longest run of name characters. An empty run is a failure, which is how a stray
// character where a name belongs is noticed. The cast is needed because isalnum is undefined for
// negative char values.
bool Reader::readName(std::string& name) {
  const size_t start = pos;
  while (pos < text.size() && (std::isalnum(static_cast<unsigned char>(text[pos])) || text[pos] == '_' ||
                               text[pos] == '-' || text[pos] == ':' || text[pos] == '.'))
    pos++;
  name.assign(text, start, pos - start);
  return !name.empty() && name.size() <= kMaxName;
}

bool Reader::readValue(std::string& value, int line) {
  if (pos >= text.size() || (text[pos] != '"' && text[pos] != '\'')) return fail(line, "attribute value without quotes");
  // The value ends at the same kind of quote that opened it, so the other kind may stand inside
  // it.
  const char quote = text[pos++];
  value.clear();
  while (pos < text.size() && text[pos] != quote) {
    if (text[pos] == '<') return fail(line, "'<' inside an attribute value");
    if (text[pos] != '&') {
      value += text[pos++];
      continue;
    }
    // Only these five are known; a numeric reference such as &#10; or a bare '&' is an error. Each
    // is decoded once, since pos moves past it: &amp;lt; becomes the text &lt; and not '<'.
    static const struct {
      const char* entity;
      char c;
    } kEntities[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    bool known = false;
    for (const auto& e : kEntities)
      if (startsWith(e.entity)) {
        value += e.c;
        pos += std::strlen(e.entity);
        known = true;
        break;
      }
    if (!known) return fail(line, "unknown entity in an attribute value");
  }
  if (pos >= text.size()) return fail(line, "unterminated attribute value");
  pos++;
  // Measured after decoding, so an entity counts as one character.
  if (value.size() > kMaxName * 16) return fail(line, "attribute value too long");
  return true;
}

// Has three outcomes: true with a tag, false with ok true at the end of the text, and false with
// ok false after an error. "return ok = fail(...)" sets ok and the result together.
bool Reader::nextTag(Tag& tag, bool& ok) {
  ok = true;
  if (!skipMisc()) return ok = false;
  if (pos >= text.size()) return false;
  // Callers pass the same Tag again and again, so the attributes and flags of the previous element
  // must go first.
  tag = Tag{};
  tag.line = lineAt(pos);
  if (text[pos] != '<') return ok = fail(tag.line, "text outside an element");
  pos++;
  if (pos < text.size() && text[pos] == '/') {
    tag.closing = true;
    pos++;
  }
  if (!readName(tag.name)) return ok = fail(tag.line, "bad element name");
  for (;;) {
    skipBlanks();
    if (pos >= text.size()) return ok = fail(tag.line, "unterminated element <" + tag.name + ">");
    if (text[pos] == '>') {
      pos++;
      return true;
    }
    // "/>" is not accepted in a closing element, so </node/> falls through to the error about
    // attributes below.
    if (text.compare(pos, 2, "/>") == 0 && !tag.closing) {
      tag.empty = true;
      pos += 2;
      return true;
    }
    if (tag.closing) return ok = fail(tag.line, "attributes in a closing element");
    std::string name, value;
    if (!readName(name)) return ok = fail(tag.line, "bad attribute name in <" + tag.name + ">");
    skipBlanks();
    if (pos >= text.size() || text[pos] != '=') return ok = fail(tag.line, "attribute " + name + " without a value");
    pos++;
    skipBlanks();
    if (!readValue(value, tag.line)) return ok = false;
    for (const auto& a : tag.attributes)
      if (a.first == name) return ok = fail(tag.line, "attribute " + name + " given twice");
    tag.attributes.emplace_back(name, value);
  }
}

// The pointer leads into the tag's own list and is valid until nextTag refills that tag; null
// means the attribute is absent, which differs from an empty value.
const std::string* attribute(const Tag& tag, const char* name) {
  for (const auto& a : tag.attributes)
    if (a.first == name) return &a.second;
  return nullptr;
}

// Fills port from one tag and checks what can be judged without the other nodes. An input may have
// both a connection and a value.
bool Reader::readPort(const Tag& tag, Port& port, const Node& node) {
  const bool input = tag.name == "input";
  for (const auto& a : tag.attributes)
    if (a.first != "name" && a.first != "type" && !(input && (a.first == "value" || a.first == "connect")))
      warn(tag.line, "unknown attribute " + a.first + " of <" + tag.name + ">");
  const std::string* name = attribute(tag, "name");
  const std::string* type = attribute(tag, "type");
  if (!name || name->empty() || name->size() > kMaxName)
    return fail(tag.line, "<" + tag.name + "> of node " + node.name + " needs a name of 1 to 255 characters");
  if (!type) return fail(tag.line, "<" + tag.name + "> " + *name + " needs a type");
  const TypeInfo* t = findType(*type);
  if (!t) return fail(tag.line, "unknown type \"" + *type + "\" of " + *name);
  port.name = *name;
  port.type = *type;
  // Only the name is stored, because the source node may come later in the text; check looks it
  // up.
  if (const std::string* c = attribute(tag, "connect")) {
    if (c->empty() || c->size() > kMaxName) return fail(tag.line, "input " + *name + " connects to no node name");
    port.source = *c;
  }
  if (const std::string* v = attribute(tag, "value")) {
    port.hasValue = true;
    const char* p = v->c_str();
    while (*p) {
      while (*p == ' ' || *p == '\t') p++;
      const char* start = p;
      while (*p && *p != ' ' && *p != '\t') p++;
      if (p > start) port.words.emplace_back(start, p);
    }
    // The test for 0 is needed beside the count: value="" on a texture2d has no words, which would
    // equal the 0 wanted, yet such a type takes no value at all. For float3 the text "1 0 0.5"
    // gives the three words needed.
    const int want = valueWords(*t);
    if (want == 0 || int(port.words.size()) != want)
      return fail(tag.line, "value of " + *name + " needs " + std::to_string(want) + " numbers for type " + *type);
    for (const std::string& w : port.words) {
      if (t->code == kMillBool && (w == "true" || w == "false")) continue;
      char* end = nullptr;
      // strtod must use up the whole word: 1.5 passes, 1.5f leaves the f and is refused. The
      // number itself is dropped, and the port keeps the words as text.
      std::strtod(w.c_str(), &end);
      if (end == w.c_str() || *end) return fail(tag.line, "value of " + *name + " is not a number: " + w);
    }
  }
  return true;
}

// Reads a node from its opening tag up to and including </node>. A missing type is allowed and
// recorded through hasType, so that it can be told from an empty one.
bool Reader::readNode(const Tag& open, Node& node) {
  for (const auto& a : open.attributes)
    if (a.first != "name" && a.first != "type") warn(open.line, "unknown attribute " + a.first + " of <node>");
  const std::string* name = attribute(open, "name");
  if (!name || name->empty() || name->size() > kMaxName)
    return fail(open.line, "<node> needs a name of 1 to 255 characters");
  node.name = *name;
  if (const std::string* type = attribute(open, "type")) node.type = *type, node.hasType = true;
  if (open.empty) return true;
  // A separate tag, because open refers to the caller's, whose line is still needed if the node
  // turns out not to be closed.
  Tag tag;
  bool ok = true;
  while (nextTag(tag, ok)) {
    if (tag.closing) {
      if (tag.name != "node") return fail(tag.line, "</" + tag.name + "> closes <node>");
      return true;
    }
    if (tag.name == "input" || tag.name == "output") {
      if (!tag.empty) return fail(tag.line, "<" + tag.name + "> must be empty (<" + tag.name + " .../>)");
      std::vector<Port>& list = tag.name == "input" ? node.inputs : node.outputs;
      if (list.size() >= (tag.name == "input" ? kMaxInputs : kMaxOutputs))
        return fail(tag.line, "node " + node.name + " has too many " + tag.name + "s");
      Port port;
      if (!readPort(tag, port, node)) return false;
      // Inputs and outputs are compared within their own list, so an input and an output of one
      // node may share a name.
      for (const Port& p : list)
        if (p.name == port.name) return fail(tag.line, tag.name + " " + port.name + " of node " + node.name + " given twice");
      list.push_back(std::move(port));
      continue;
    }
    warn(tag.line, "unknown element <" + tag.name + "> in node " + node.name);
    // An unknown element is tolerated only without content, as nothing here skips nested elements
    // up to a matching end.
    if (!tag.empty) return fail(tag.line, "unknown element <" + tag.name + "> must be empty");
  }
  // ok is still true when the text simply ended, which has no message yet; after an error in
  // nextTag there is one already.
  return ok ? fail(open.line, "node " + node.name + " is not closed") : false;
}

// A parse-tree fixture named beside the project: a relative path that
// stays inside the project's folder.
bool plainRelativePath(const std::string& path) {
  if (path.empty() || path.size() > kMaxName || path[0] == '/') return false;
  size_t start = 0;
  // <= makes a trailing slash yield a last, empty part: "trees/" gives "trees" and "", and is
  // refused like "a//b". In "a/../b" the second part is the one refused.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = end + 1;
  }
  return true;
}

// Records which file belongs to a node type without opening it. A type may appear once, so that a
// type leads to one file, but several types may name the same file.
bool Reader::readTree(const Tag& tag, Project& out) {
  for (const auto& a : tag.attributes)
    if (a.first != "type" && a.first != "file") warn(tag.line, "unknown attribute " + a.first + " of <tree>");
  if (!tag.empty) return fail(tag.line, "<tree> must be empty (<tree .../>)");
  const std::string* type = attribute(tag, "type");
  const std::string* file = attribute(tag, "file");
  if (!type || type->empty() || type->size() > kMaxName)
    return fail(tag.line, "<tree> needs a node type of 1 to 255 characters");
  if (!file || !plainRelativePath(*file))
    return fail(tag.line, "<tree> of node type " + *type +
                              " needs a file inside the project's folder (a relative path without \"..\")");
  if (out.trees.size() >= kMaxNodes) return fail(tag.line, "more than 256 trees");
  for (const TreeFile& t : out.trees)
    if (t.nodeType == *type) return fail(tag.line, "a tree of node type " + *type + " given twice");
  out.trees.push_back({*type, *file});
  return true;
}

bool Reader::check(Project& out) {
  for (size_t i = 0; i < out.nodes.size(); i++)
    for (size_t j = 0; j < i; j++)
      if (out.nodes[i].name == out.nodes[j].name) return fail(1, "node " + out.nodes[i].name + " given twice");
  for (const Node& n : out.nodes)
    for (const Port& p : n.inputs) {
      if (p.source.empty()) continue;
      const Node* source = nullptr;
      for (const Node& s : out.nodes)
        if (s.name == p.source) source = &s;
      if (!source) return fail(1, "input " + p.name + " of node " + n.name + " connects to unknown node " + p.source);
      // A connection names a node and no port, so the source must have at least one output to
      // connect to.
      if (source->outputs.empty())
        return fail(1, "input " + p.name + " of node " + n.name + " connects to node " + p.source + ", which has no output");
    }
  return true;
}

// Checks size and zero bytes first, then reads the root element and its content. An empty
// <project/> is accepted and gives a project without nodes.
bool Reader::read(Project& out) {
  if (text.size() > kMaxFileBytes) return fail(1, "larger than 1 MiB");
  if (std::memchr(text.data(), 0, text.size())) return fail(lineAt(text.find('\0')), "a zero byte in the text");
  Tag tag;
  bool ok = true;
  if (!nextTag(tag, ok)) return ok ? fail(1, "no <project> element") : false;
  if (tag.name != "project" || tag.closing) return fail(tag.line, "the root element must be <project>");
  if (!tag.empty) {
    bool closed = false;
    while (nextTag(tag, ok)) {
      if (tag.closing) {
        if (tag.name != "project") return fail(tag.line, "</" + tag.name + "> closes <project>");
        closed = true;
        break;
      }
      if (tag.name == "tree") {
        if (!readTree(tag, out)) return false;
        continue;
      }
      if (tag.name != "node") {
        warn(tag.line, "unknown element <" + tag.name + "> in the project");
        if (!tag.empty) return fail(tag.line, "unknown element <" + tag.name + "> must be empty");
        continue;
      }
      if (out.nodes.size() >= kMaxNodes) return fail(tag.line, "more than 256 nodes");
      // The node is added first and filled in place, so after a failure out may end in a half-read
      // node.
      out.nodes.emplace_back();
      if (!readNode(tag, out.nodes.back())) return false;
    }
    // Comes before the test for closed, so that an error already reported does not get a second
    // message about the missing </project>.
    if (!ok) return false;
    if (!closed) return fail(lineAt(pos), "<project> is not closed");
  }
  // Comments and blanks may still follow the root element; anything else is refused.
  if (!skipMisc()) return false;
  if (pos < text.size()) return fail(lineAt(pos), "text after </project>");
  return check(out);
}

}  // namespace

// Matches the exact, case-sensitive name. The result points into the static table, so it stays
// valid and is not to be freed.
const TypeInfo* findType(const std::string& name) {
  for (const TypeInfo& t : kTypes)
    if (name == t.name) return &t;
  return nullptr;
}

// The number of words a value attribute must have: 4 for float4, 3 for color, 1 for int. 0 means
// that the type takes no value.
int valueWords(const TypeInfo& t) {
  switch (t.cls) {
    case TypeClass::Scalar: case TypeClass::Vector: case TypeClass::Color: case TypeClass::ColorAlpha:
      return t.components;
    default: return 0;
  }
}

// Adds to out and messages without clearing them, so out should start empty: nodes already in it
// would count towards the limit and the duplicate check. When the answer is false, out may be
// partly filled and should not be used.
bool parseProject(const std::string& text, const std::string& file, Project& out, std::vector<std::string>& messages) {
  return Reader(text, file, messages).read(out);
}

}  // namespace xmsl
