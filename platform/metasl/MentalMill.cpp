// dxutil.so: the stand-in of the mental mill front end. Projects come from
// .xmsl files (XmslProject.h); every object of one project shares the
// project's reference count, so nodes may point at one another freely and
// the last release of any of them frees the whole project. Types and the
// interface objects (IMill, IMill_graph, IMill_compiler) are process-wide
// and not freed. A compile hands the MetaSL back end the parse trees the
// project names for the node's type (a .msltree fixture, node kinds by
// number, read with the fixture reader's checks) as its root module; the
// graph interface answers the built-in types of the back end's type
// tracker, shared by every compile and, like the rest of the front end's
// objects, used by one thread at a time.
#include "platform/metasl/MillInterfaces.h"
#include "platform/metasl/MslTreeFixture.h"
#include "platform/metasl/XmslProject.h"

#include "framework/base/RegularFile.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace MI::MSDK;

namespace {

// Base for objects made with new and handed out: the count starts at 1 for the receiver, so a
// creator returns the object without calling acquire. Objects must live on the heap, since the
// last release deletes them.
template <class I>
struct Counted : I {
  void acquire() override { refs.fetch_add(1); }
  void release() override {
    // fetch_sub answers the count before the subtraction, so 1 means this call gave up the last
    // reference.
    if (refs.fetch_sub(1) == 1) delete this;
  }
  virtual ~Counted() = default;
  std::atomic<int> refs{1};
};

// Base for objects with static or cached storage. Counting does nothing here, so unbalanced
// acquire and release calls cannot end their lives.
template <class I>
struct Unfreed : I {
  void acquire() override {}
  void release() override {}
};

// Types --------------------------------------------------------------------

class TypeObj final : public Unfreed<IType> {
public:
  explicit TypeObj(const xmsl::TypeInfo& t) : t(t) {}
  bool isBool() override { return t.cls == xmsl::TypeClass::Scalar && t.code == kMillBool; }
  bool isInt() override { return t.cls == xmsl::TypeClass::Scalar && t.code == kMillInt; }
  // Tests a range, so it relies on the codes of the floating-point scalars lying next to one
  // another, from kMillFloat to kMillDouble.
  bool isFloat() override { return t.cls == xmsl::TypeClass::Scalar && t.code >= kMillFloat && t.code <= kMillDouble; }
  bool isVector() override { return t.cls == xmsl::TypeClass::Vector; }
  bool isColorAlpha() override { return t.cls == xmsl::TypeClass::ColorAlpha; }
  bool isColor() override { return t.cls == xmsl::TypeClass::Color; }
  bool isShaderLike() override { return t.cls == xmsl::TypeClass::ShaderLike; }
  IType* elementType() override;
  int componentCount() override { return t.components; }
  // Leaves code untouched when it answers false, which it does for types of class Other.
  bool typeCode(int& code) override {
    if (t.cls == xmsl::TypeClass::Other) return false;
    code = t.code;
    return true;
  }
  // Borrowed from the type lookup, not copied: the entry must stay at its address as long as this
  // object. typeObject also compares this address to find the object again.
  const xmsl::TypeInfo& t;
};

// Answers one object per type entry, made on first request, so two requests for the same entry
// give the same pointer. The vector holds unique_ptrs, so its growth does not move objects already
// handed out. An unknown name answers null.
IType* typeObject(const std::string& name) {
  static std::vector<std::unique_ptr<TypeObj>> objects;
  const xmsl::TypeInfo* t = xmsl::findType(name);
  if (!t) return nullptr;
  for (auto& o : objects)
    if (&o->t == t) return o.get();
  objects.push_back(std::make_unique<TypeObj>(*t));
  return objects.back().get();
}

IType* TypeObj::elementType() {
  // For a vector, the type's code is that of its components, so it picks the scalar's name
  // directly: a vector whose code is kMillInt answers the type object of "int".
  if (t.cls != xmsl::TypeClass::Vector) return nullptr;
  // Indexed by type code, so the order must match the kMill codes. Position 0 is a filler that the
  // range check below keeps from being used.
  static const char* const kScalars[] = {"", "bool", "int", "float", "half", "double"};
  return t.code >= kMillBool && t.code <= kMillDouble ? typeObject(kScalars[t.code]) : nullptr;
}

// Projects -----------------------------------------------------------------

struct ProjectData;

// A part of a project: counts on the project.
template <class I>
struct Part : I {
  // Both operations work on the project's count, not on one of the part's own. A caller holding
  // just a port or a value therefore keeps the whole project alive.
  void acquire() override;
  void release() override;
  // Must be set before the part is first handed out, because acquire and release go through it.
  // buildProject, makePort and addLink do this as they make the parts.
  ProjectData* data = nullptr;
};

struct NodeObj;

struct ConnectionObj final : Part<IConnection> {
  INode* sourceNode() override;
  // Borrowed: it points to a node of the same project without counting it, so nodes linked in a
  // ring do not keep each other alive.
  NodeObj* source = nullptr;
};

struct ValueObj final : Part<IValue> {
  bool getBool(bool& v) override {
    // Reads into a local first, so v keeps its value on failure. The comma expression makes the
    // answer true even when the value read is false.
    bool b[1];
    return getBools(b, 1) && (v = b[0], true);
  }
  bool getInt(int& v) override { return getInts(&v, 1); }
  bool getFloat(float& v) override { return getFloats(&v, 1); }
  bool getBools(bool* v, int n) override {
    if (!fits(xmsl::TypeClass::Scalar, kMillBool, n) && !fits(xmsl::TypeClass::Vector, kMillBool, n)) return false;
    // Accepts the word "true" or a number other than zero: "1" and "0.5" give true, while "0" and
    // "false" give false because strtod reads both as 0.
    for (int i = 0; i < n; i++) v[i] = words[size_t(i)] == "true" || std::strtod(words[size_t(i)].c_str(), nullptr) != 0;
    return true;
  }
  bool getInts(int* v, int n) override {
    if (!fits(xmsl::TypeClass::Scalar, kMillInt, n) && !fits(xmsl::TypeClass::Vector, kMillInt, n)) return false;
    for (int i = 0; i < n; i++) v[i] = int(std::strtol(words[size_t(i)].c_str(), nullptr, 10));
    return true;
  }
  // One reader for all floating-point scalars and vectors; half and double values are also
  // delivered as float. n must equal the type's component count, so a three-component vector is
  // not read with n = 2.
  bool getFloats(float* v, int n) override {
    const bool ok = type->cls == xmsl::TypeClass::Scalar || type->cls == xmsl::TypeClass::Vector;
    if (!ok || type->code < kMillFloat || type->code > kMillDouble || n != type->components) return false;
    for (int i = 0; i < n; i++) v[i] = std::strtof(words[size_t(i)].c_str(), nullptr);
    return true;
  }
  bool getColor(float rgba[4]) override {
    if (type->cls != xmsl::TypeClass::Color && type->cls != xmsl::TypeClass::ColorAlpha) return false;
    // Alpha is preset to 1 and then overwritten only if the type has a fourth component. A type
    // with three components leaves it at 1.
    rgba[3] = 1.0f;
    for (int i = 0; i < type->components; i++) rgba[i] = std::strtof(words[size_t(i)].c_str(), nullptr);
    return true;
  }
  // Requires the exact component count and enough stored words, so a value that was never given
  // any words is refused before the caller indexes them.
  bool fits(xmsl::TypeClass cls, int code, int n) const {
    return type->cls == cls && type->code == code && n == type->components && size_t(n) <= words.size();
  }
  const xmsl::TypeInfo* type = nullptr;
  std::vector<std::string> words;
};

// Walks a snapshot of pointers taken when the list was asked for. The pointers are borrowed; the
// iterator's own reference on the project keeps them valid, even after the caller has released the
// node or port it came from.
template <class T>
struct ListIterator final : Counted<IIterator<T>> {
  ListIterator(ProjectData* data, std::vector<T*> items);
  ~ListIterator() override;
  T* current() override {
    if (at >= items.size()) return nullptr;
    // Each call hands out a new reference, so a caller asking twice for the same item must release
    // it twice. At the end the answer is null and there is nothing to release.
    items[at]->acquire();
    return items[at];
  }
  void next() override {
    if (at < items.size()) at++;
  }
  ProjectData* data;
  std::vector<T*> items;
  size_t at = 0;
};

struct PortObj final : Part<IPort> {
  const char* name() override { return portName.c_str(); }
  int connectionCount() override { return int(links.size()); }
  IType* type() override { return typeObject(typeName); }
  IValue* defaultValue() override {
    if (!hasValue) return nullptr;
    // The value is a member of the port, so this reference counts on the project like those of
    // other parts.
    value.acquire();
    return &value;
  }
  IIterator<IConnection>* connections() override;
  std::string portName, typeName;
  bool hasValue = false;
  ValueObj value;
  std::vector<std::unique_ptr<ConnectionObj>> links;
};

struct NodeObj final : Part<INode> {
  const char* name() override { return nodeName.c_str(); }
  const char* typeName() override { return hasType ? type.c_str() : nullptr; }
  IIterator<IPort>* inputs() override;
  IIterator<IPort>* outputs() override;
  std::string nodeName, type;
  bool hasType = false;
  std::vector<std::unique_ptr<PortObj>> in, out;
};

struct ProjectObj final : Part<IProject> {
  // Each owner opens the project once more; it closes when every opening is closed.
  void acquireFor(void*) override;
  int nodeCount() override;
  INode* node(int i) override;
  void close() override;
};

// Owns everything a project consists of, including the project object itself. The count starts at
// 1 for the reference that load returns.
struct ProjectData {
  std::atomic<int> refs{1};
  std::vector<std::unique_ptr<NodeObj>> nodes;
  std::string folder;                  // the project file's, with its '/'
  std::vector<xmsl::TreeFile> trees;   // the parse trees by node type
  ProjectObj project;
  // Separate from refs: openings decide whether nodes can still be listed, refs decide when the
  // memory goes.
  int openings = 1;  // the load's
};

template <class I>
void Part<I>::acquire() {
  data->refs.fetch_add(1);
}
template <class I>
void Part<I>::release() {
  // Deleting the data destroys the part this is running in as well, so nothing may touch a member
  // after this line.
  if (data->refs.fetch_sub(1) == 1) delete data;
}

template <class T>
ListIterator<T>::ListIterator(ProjectData* data, std::vector<T*> items) : data(data), items(std::move(items)) {
  data->refs.fetch_add(1);
}
template <class T>
ListIterator<T>::~ListIterator() {
  // The iterator may hold the last reference, in which case the project goes with it. The item
  // list holds plain pointers, so destroying it afterwards does not touch the freed parts.
  if (data->refs.fetch_sub(1) == 1) delete data;
}

INode* ConnectionObj::sourceNode() {
  source->acquire();
  return source;
}

IIterator<IConnection>* PortObj::connections() {
  std::vector<IConnection*> items;
  for (auto& l : links) items.push_back(l.get());
  return new ListIterator<IConnection>(data, std::move(items));
}

IIterator<IPort>* portList(ProjectData* data, std::vector<std::unique_ptr<PortObj>>& ports) {
  std::vector<IPort*> items;
  for (auto& p : ports) items.push_back(p.get());
  return new ListIterator<IPort>(data, std::move(items));
}
IIterator<IPort>* NodeObj::inputs() { return portList(data, in); }
IIterator<IPort>* NodeObj::outputs() { return portList(data, out); }

// Adds a reference and an opening, which are given back separately: release for the first, close
// for the second. After a load and one acquireFor there are two openings, so a single close leaves
// the nodes listed.
void ProjectObj::acquireFor(void*) {
  acquire();
  data->openings++;
}
// A closed project reports no nodes, and node() then answers null for every index through its
// range check. Nodes already handed out stay valid as long as references remain.
int ProjectObj::nodeCount() { return data->openings == 0 ? 0 : int(data->nodes.size()); }
INode* ProjectObj::node(int i) {
  if (i < 0 || i >= nodeCount()) return nullptr;
  data->nodes[size_t(i)]->acquire();
  return data->nodes[size_t(i)].get();
}
void ProjectObj::close() {
  if (data->openings > 0) data->openings--;
}

// The port and its embedded value each need the project pointer, since each is counted separately.
// The port's type must be one that findType knows, because the default test below reads its class.
PortObj* makePort(ProjectData* d, const xmsl::Port& p) {
  auto* o = new PortObj;
  o->data = o->value.data = d;
  o->portName = p.name;
  o->typeName = p.type;
  o->value.type = xmsl::findType(p.type);
  // Texture and shader inputs always have a default: an unset one.
  o->hasValue = p.hasValue || o->value.type->cls == xmsl::TypeClass::ShaderLike;
  o->value.words = p.words;
  return o;
}

// Adds one end of a connection. The source is the feeding node at both ends, so a connection
// listed on an output names the output's own node, not the consumer.
void addLink(ProjectData* d, PortObj& port, NodeObj* source) {
  port.links.push_back(std::make_unique<ConnectionObj>());
  port.links.back()->data = d;
  port.links.back()->source = source;
}

// A new project (one reference) from a parsed one whose connections check.
IProject* buildProject(const xmsl::Project& p, const std::string& path) {
  auto* d = new ProjectData;
  d->project.data = d;
  // Keeps the last '/': "a/b.xmsl" gives "a/". Without a slash rfind answers npos, which wraps to
  // 0 when 1 is added, so the folder is empty and tree files are looked up relative to the working
  // directory.
  d->folder = path.substr(0, path.rfind('/') + 1);
  d->trees = p.trees;
  for (const xmsl::Node& n : p.nodes) {
    auto node = std::make_unique<NodeObj>();
    node->data = d;
    node->nodeName = n.name;
    node->type = n.type;
    node->hasType = n.hasType;
    for (const xmsl::Port& in : n.inputs) node->in.emplace_back(makePort(d, in));
    for (const xmsl::Port& out : n.outputs) node->out.emplace_back(makePort(d, out));
    d->nodes.push_back(std::move(node));
  }
  auto find = [&](const std::string& name) -> NodeObj* {
    for (auto& n : d->nodes)
      if (n->nodeName == name) return n.get();
    return nullptr;
  };
  // A second pass, because an input may name a node that comes later in the file. Inputs were
  // added in the order of the parsed list, so i and k index both sides alike.
  for (size_t i = 0; i < p.nodes.size(); i++)
    for (size_t k = 0; k < p.nodes[i].inputs.size(); k++) {
      const std::string& from = p.nodes[i].inputs[k].source;
      NodeObj* source = from.empty() ? nullptr : find(from);
      if (!source) continue;
      addLink(d, *d->nodes[i]->in[k], source);
      // The link is entered on the source's first output, which must exist. If one node feeds two
      // inputs, that output counts two connections and each input one.
      addLink(d, *source->out.front(), source);
    }
  // Hands out the reference and the opening that ProjectData starts with, so no acquire is needed
  // here.
  return &d->project;
}

// Messages, options, compiled graphs -------------------------------------

struct ErrorsObj final : Counted<ICompiler_errors> {
  int count() override { return int(messages.size()); }
  size_t length(int i) override { return i >= 0 && i < count() ? messages[size_t(i)].size() : 0; }
  // Copies at most n bytes and adds no terminating zero; callers size the buffer with length and
  // use the answer. A 12-byte message copied with n = 8 answers 8.
  size_t copy(int i, char* buffer, size_t n) override {
    if (!buffer || i < 0 || i >= count()) return 0;
    const size_t k = std::min(n, messages[size_t(i)].size());
    std::memcpy(buffer, messages[size_t(i)].data(), k);
    return k;
  }
  std::vector<std::string> messages;
};

struct OptionsObj final : Counted<ICompiler_options> {
  // A name set again replaces the earlier value, so each name occurs once. A null value is stored
  // as an empty text.
  void set(const char* name, const char* value) override {
    if (!name) return;
    for (auto& o : options)
      if (o.first == name) {
        o.second = value ? value : "";
        return;
      }
    options.emplace_back(name, value ? value : "");
  }
  // The pointer is into the option list and can become invalid with the next set. Null means the
  // option was not set.
  const std::string* get(const char* name) const {
    for (auto& o : options)
      if (o.first == name) return &o.second;
    return nullptr;
  }
  std::vector<std::pair<std::string, std::string>> options;
};

// Holds its own reference on the project until it is freed. project() and modules() answer
// borrowed pointers without counting, valid as long as this object is held.
struct CompiledObj final : Counted<ICompiledGraph> {
  CompiledObj(IProject* p, std::string name, std::unique_ptr<MslTreeFixture> trees)
      : owned(p), name(std::move(name)), trees(std::move(trees)) {
    owned->acquire();
  }
  ~CompiledObj() override { owned->release(); }
  IProject* project() override { return owned; }
  const char* shaderName() override { return name.c_str(); }
  FrontEndModule* modules() override { return trees ? &trees->root : nullptr; }
  IProject* owned;
  std::string name;
  std::unique_ptr<MslTreeFixture> trees;
};

// Without an error list the message is dropped. The cast requires the list to be one made by the
// compiler object's errors().
void report(ICompiler_errors* errors, const std::string& text) {
  if (errors) static_cast<ErrorsObj*>(errors)->messages.push_back(text);
}

// The node reached again while its inputs are being followed closes a
// cycle; a node whose upstream was followed to the end is not entered again.
bool hasCycle(INode* node, std::vector<INode*>& path, std::vector<INode*>& done, std::string& where) {
  // The path holds the chain from the target to here, so meeting one of its nodes again is a
  // cycle: with A fed by B and B fed by A, the second arrival at A ends the search with where =
  // "A". Comparing pointers is enough, as each node is one object.
  for (INode* n : path)
    if (n == node) return where = node->name(), true;
  // Keeps shared inputs cheap: if B and C are both fed by A and both feed D, A is followed through
  // B and answered from this list through C.
  for (INode* n : done)
    if (n == node) return false;
  path.push_back(node);
  bool cycle = false;
  IIterator<IPort>* inputs = node->inputs();
  // A found cycle stops both loops through their conditions, not by a return, so the port,
  // connection, source and iterators obtained so far are still released on the way out.
  for (IPort* in; !cycle && (in = inputs->current()); inputs->next()) {
    IIterator<IConnection>* links = in->connections();
    for (IConnection* c; !cycle && (c = links->current()); links->next()) {
      INode* source = c->sourceNode();
      cycle = hasCycle(source, path, done, where);
      source->release();
      c->release();
    }
    links->release();
    in->release();
  }
  inputs->release();
  path.pop_back();
  done.push_back(node);
  return cycle;
}

struct CompilerObj final : Unfreed<IMill_compiler> {
  ICompiler_options* options() override { return new OptionsObj; }
  ICompiler_errors* errors() override { return new ErrorsObj; }
  ICompiledGraph* compile(IProject* project, ICompiler_errors* errors, ICompiler_options* options) override {
    if (!project || !options) {
      report(errors, "error: compile needs a project and options");
      return nullptr;
    }
    const std::string* name = static_cast<OptionsObj*>(options)->get("shader_name");
    INode* target = nullptr;
    // The first node of that name is taken, and its reference is kept until the cycle search is
    // over; the others are released at once. A missing option or a closed project leaves target
    // null and ends in the error below.
    for (int i = 0, n = project->nodeCount(); name && i < n && !target; i++) {
      INode* node = project->node(i);
      if (*name == node->name()) target = node;
      else node->release();
    }
    if (!target) {
      report(errors, "error: shader_name \"" + (name ? *name : std::string()) + "\" names no node of the project");
      return nullptr;
    }
    std::vector<INode*> path, done;
    std::string where;
    const bool cycle = hasCycle(target, path, done, where);
    const std::string type = target->typeName() ? target->typeName() : "";
    target->release();
    if (cycle) {
      report(errors, "error: the connections of node " + *name + " run in a cycle through node " + where);
      return nullptr;
    }
    const ProjectData* data = static_cast<ProjectObj*>(project)->data;
    const xmsl::TreeFile* tree = nullptr;
    // The loop does not stop at a match, so of two entries for one node type the later is used.
    for (const xmsl::TreeFile& t : data->trees)
      if (t.nodeType == type) tree = &t;
    if (!tree) {
      report(errors, "error: node " + *name + ": the project names no parse trees for node type \"" + type + "\"");
      return nullptr;
    }
    std::string message;
    // The tree file's name is appended to the project's folder. The file is read anew for each
    // compile, so every compiled graph owns its trees.
    std::unique_ptr<MslTreeFixture> trees = readMslTree(data->folder + tree->file, message);
    if (!trees) {
      report(errors, "error: node " + *name + ": " + message);
      return nullptr;
    }
    return new CompiledObj(project, *name, std::move(trees));
  }
};

// The whole project file: only a regular file of at most the project limit.
bool readWhole(const char* path, std::string& text, std::string& why) {
  return TUtils::readRegularFile(path, xmsl::kMaxFileBytes, "a MetaSL project", text, why);
}

struct GraphObj final : Unfreed<IMill_graph> {
  IProject* load(const char* path, int, ICompiler_errors* errors) override {
    if (!path || !*path) {
      report(errors, "error: no project file named");
      return nullptr;
    }
    std::string text, why;
    if (!readWhole(path, text, why)) {
      report(errors, std::string(path) + ": error: " + why);
      return nullptr;
    }
    xmsl::Project parsed;
    std::vector<std::string> messages;
    const bool ok = xmsl::parseProject(text, path, parsed, messages);
    // Messages are passed on whether or not parsing succeeded; only ok decides if a project is
    // built.
    for (const std::string& m : messages) report(errors, m);
    return ok ? buildProject(parsed, path) : nullptr;
  }
  // The built-in types of every compile, one object each for the process.
  FrontEndType* basicType(int kind) override { return builtInTypes().basicType(kind); }
  FrontEndType* vectorType(int kind, int count) override { return builtInTypes().vectorType(kind, count); }
  // Made on first use and shared by all compiles, so the reference counts on its types run on from
  // one compile to the next.
  static FixtureGraph& builtInTypes() {
    static FixtureGraph types;
    return types;
  }
};

struct MillObj final : Unfreed<IMill> {
  // The interface objects are made at the first query and the same ones are answered from then on.
  // An unknown id answers null.
  IRefCounted* query(int id) override {
    static CompilerObj compiler;
    static GraphObj graph;
    if (id == kQueryCompiler) return &compiler;
    if (id == kQueryGraph) return &graph;
    return nullptr;
  }
};

}  // namespace

// C linkage keeps the symbol name unmangled, so a host can look it up by name after loading the
// library; the attribute exports it even when the build hides symbols by default.
extern "C" __attribute__((visibility("default"))) IMill* GetIMillPointer() {
  static MillObj mill;
  return &mill;
}
