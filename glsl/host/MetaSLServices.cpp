/*
 * Holds the two MetaSL services and reads what they hand out: graphs, node inputs, compiler
 * messages and file paths. Both sit in file-level pointers that own a reference until the matching
 * release function drops it. The front end loads itself on first use, while the back end must be
 * acquired before getCompilerBackend answers non-null. A load uses collectEndNodes to find
 * candidate nodes; once the chosen one is compiled, collectNodeParameters walks upstream from it
 * and turns unconnected inputs into tweak entries.
 */
#include "glsl/host/MetaSLServices.h"

#include "framework/InterfaceHandle.h"

#include "framework/base/MemoryDiagnostics.h"
#include "metasl/backend/CompilerBackend.h"
#include "platform/metasl/MillInterfaces.h"

#include <dlfcn.h>

#include <cstring>

using namespace MI::MSDK;
using TUtils::debugPrintf;

namespace {

IMill* heldMill = nullptr;
bool millTried = false;  // one failed attempt is not repeated
quarn::CompilerBackend* heldBackend = nullptr;
constexpr uint32_t kNewestRefusedVersion = 0xFFFF;

// Copies [from, to) into a field of `size` bytes; false when it was cut.
bool copyField(char* field, size_t size, const char* from, const char* to) {
  const size_t n = size_t(to - from);
  // The terminator needs a byte too: in a field of 256, 255 characters fit, while 256 are cut to
  // 255.
  const size_t k = n < size ? n : size - 1;
  std::memcpy(field, from, k);
  field[k] = 0;
  return k == n;
}

}  // namespace

std::string mentalMillLibraryPath() {
  Dl_info info{};
  std::string folder = ".";
  // dladdr names the file this function was loaded from, so /opt/x/teskglsl2011.so leads to
  // /opt/x/mentalmill/dxutil.so. Without an answer the current folder is used.
  if (dladdr(reinterpret_cast<void*>(&mentalMillLibraryPath), &info) && info.dli_fname) {
    folder = info.dli_fname;
    const size_t slash = folder.rfind('/');
    folder = slash == std::string::npos ? "." : folder.substr(0, slash);
  }
  return folder + "/mentalmill/dxutil.so";
}

IMill* openMentalMill(const std::string& path) {
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);  // never closed: its objects live to the end
  if (!lib) {
    debugPrintf("TeskGLSL: no MetaSL front end (%s); MetaSL shaders cannot be loaded\n", dlerror());
    return nullptr;
  }
  auto entry = reinterpret_cast<IMill* (*)()>(dlsym(lib, kMillEntryPoint));
  IMill* mill = entry ? entry() : nullptr;
  if (!mill) debugPrintf("TeskGLSL: %s has no %s interface; MetaSL shaders cannot be loaded\n", path.c_str(), kMillEntryPoint);
  return mill;
}

void holdMentalMill(IMill* mill) {
  // Acquired before the old one is released, so that passing the mill already held cannot drop its
  // last reference.
  if (mill) mill->acquire();
  releaseMentalMill();
  heldMill = mill;
  // Set for null too and left set by releaseMentalMill, so getMentalMill does not load again after
  // a failure or a release.
  millTried = true;
}

void releaseMentalMill() {
  if (heldMill) heldMill->release();
  heldMill = nullptr;
}

IMill* getMentalMill() {
  if (!millTried) holdMentalMill(openMentalMill(mentalMillLibraryPath()));
  return heldMill;
}

bool acquireCompilerBackendFrom(quarn::CompilerBackend* (*entry)()) {
  quarn::CompilerBackend* b = entry();
  if (!b) return false;
  // 0xFFFF itself is refused and 0x10000 is the lowest version accepted.
  if (b->version() <= kNewestRefusedVersion) {
    b->release();
    return false;
  }
  heldBackend = b;
  return true;
}

bool acquireCompilerBackend() { return acquireCompilerBackendFrom(compilerBackendMainEntryPoint); }

void releaseCompilerBackend() {
  if (heldBackend) heldBackend->release();
  heldBackend = nullptr;
}

quarn::CompilerBackend* getCompilerBackend() { return heldBackend; }

int nodeKind(INode* node) {
  const char* type = node ? node->typeName() : nullptr;
  if (!type) return kNodeOther;
  // In the enum's order, shifted by one because kNodeOther is 0: "surface" at index 2 gives 3,
  // kNodeSurface.
  static const char* const kNames[] = {"light", "volume", "surface", "environment"};
  for (int k = 0; k < 4; k++)
    if (std::strcmp(type, kNames[k]) == 0) return k + 1;
  return kNodeOther;
}

void collectEndNodes(IProject* graph, TUtils::Table<INode*>& list, void*) {
  for (int i = 0, n = graph ? graph->nodeCount() : 0; i < n; i++) {
    InterfaceHandle<INode> node(graph->node(i));
    if (!node) continue;
    const int k = nodeKind(node.get());
    if (k == kNodeLight || k == kNodeVolume || k == kNodeEnvironment) {
      debugPrintf("Skipping node: %s\n", node->name());
      continue;
    }
    bool feeds = false;
    if (InterfaceHandle<IIterator<IPort>> outputs{node->outputs()})
      for (IPort* out; !feeds && (out = outputs->current()); outputs->next()) {
        feeds = out->connectionCount() > 0;
        out->release();
      }
    if (feeds) continue;
    debugPrintf("End node: %s\n", node->name());
    // The handle gives up its reference after this pass, so the list takes its own, which
    // closeMetaSLProject releases.
    node->acquire();
    list.append(node.get());
  }
}

TweakGroup* findParameterGroup(std::vector<TweakGroup>& groups, const char* name) {
  for (TweakGroup& g : groups)
    if (g.name == name) return &g;
  return nullptr;
}

namespace {

// Lists the unconnected inputs as this node's group, then enters the sources of the connected
// ones. A node without unconnected inputs leaves no group, so it can be entered again by another
// route; the path test breaks cycles and the visit count bounds the repeats.
void visitNode(INode* node, std::vector<TweakGroup>& groups, std::vector<INode*>& path, int& visits) {
  InterfaceHandle<IIterator<IPort>> inputs(node->inputs());
  if (!inputs) return;
  // The count is shared by the whole walk: visit 4096 still goes through, visit 4097 prints the
  // message, later ones return silently.
  if (++visits > kMaxParameterVisits) {
    if (visits == kMaxParameterVisits + 1) debugPrintf("Too many nodes to visit; the rest get no parameters\n");
    return;
  }
  debugPrintf("--------------------------------\n");
  debugPrintf("%s parameters:\n", node->name());
  groups.emplace_back();
  const size_t mine = groups.size() - 1;
  groups[mine].name = node->name();
  TUtils::Table<INode*> keep(100);
  for (IPort* in; (in = inputs->current()); inputs->next()) {
    InterfaceHandle<IPort> hold(in);
    if (in->connectionCount() == 0) {
      debugPrintf("\t%s\n", in->name());
      groups[mine].entries.emplace_back();
      groups[mine].entries.back().fromMetaSLInput(in, node->name());
      continue;
    }
    InterfaceHandle<IIterator<IConnection>> links(in->connections());
    InterfaceHandle<IConnection> first(links ? links->current() : nullptr);
    if (!first) continue;
    INode* source = first->sourceNode();
    if (!source) continue;
    // sourceNode handed over a reference: it is dropped here if the source already has a group,
    // else after its visit below.
    if (source == node || findParameterGroup(groups, source->name())) source->release();
    else keep.append(source);
  }
  if (groups[mine].entries.empty()) groups.erase(groups.begin() + long(mine));
  path.push_back(node);
  for (int i = 0; i < keep.count(); i++) {
    bool onPath = false;
    for (INode* p : path) onPath = onPath || p == keep[i];
    if (!onPath) visitNode(keep[i], groups, path, visits);
    keep[i]->release();
  }
  path.pop_back();
}

}  // namespace

void collectNodeParameters(INode* end, std::vector<TweakGroup>& groups) {
  groups.clear();
  std::vector<INode*> path;
  int visits = 0;
  if (end) visitNode(end, groups, path, visits);
}

void printCompilerMessages(ICompiler_errors* errors) {
  for (int i = 0, n = errors ? errors->count() : 0; i < n; i++) {
    const size_t len = errors->length(i);
    std::string text(len + 1, '\0');
    const size_t got = errors->copy(i, text.data(), len);
    text.resize(got < len ? got : len);
    debugPrintf("%s\n", text.c_str());
  }
}

// "/a/b.c/tex.v1.xmsl" splits into "/a/b.c/", "tex.v1" and ".xmsl"; the dot is sought after the
// last slash, so one in a folder name does not count. Null leaves the fields empty and `cut`
// false.
PathParts::PathParts(const char* path) {
  if (!path) return;
  const char* end = path + std::strlen(path);
  const char* slash = std::strrchr(path, '/');
  const char* name = slash ? slash + 1 : path;
  const char* dot = std::strrchr(name, '.');
  if (!dot) dot = end;
  bool fits = copyField(directory, sizeof directory, path, name);
  fits = copyField(baseName, sizeof baseName, name, dot) && fits;
  fits = copyField(extension, sizeof extension, dot, end) && fits;
  cut = !fits;
}
