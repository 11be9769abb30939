// One module of a compiled MetaSL graph as the mental mill front end hands
// it to the back end (stand-in): its named sub-modules, the types it defines
// and the parse trees of its two tree lists. The operations are virtual, in
// the order of the front end's table, so that a test can watch the back
// end's calls. A module owns its sub-modules and its trees; its types are
// borrowed from their owner (the fixture's graph). Every index outside its
// list answers null. Built by the fixture reader (MslTreeFixture.h) or by
// hand. One thread.
#pragma once
#include "platform/metasl/FrontEndNode.h"
#include "platform/metasl/FrontEndType.h"

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace MI::MSDK {

// An entry of a module's second tree list; the back end asks for it and
// does not read it.
class FrontEndTreeEntry {
public:
  virtual ~FrontEndTreeEntry() = default;
};

class FrontEndModule {
public:
  virtual ~FrontEndModule() = default;
  FrontEndModule() = default;
  FrontEndModule(const FrontEndModule&) = delete;
  FrontEndModule& operator=(const FrontEndModule&) = delete;

  virtual int subModuleCount() { return int(subModules.size()); }
  virtual const char* subModuleName(int i) {
    return inRange(i, subModules) && subModules[size_t(i)].name ? subModules[size_t(i)].name->c_str() : nullptr;
  }
  virtual FrontEndModule* subModule(int i) { return inRange(i, subModules) ? subModules[size_t(i)].module.get() : nullptr; }
  virtual int typeCount() { return int(types.size()); }
  virtual FrontEndType* typeAt(int i) { return inRange(i, types) ? types[size_t(i)] : nullptr; }
  virtual int firstTreeCount() { return int(firstTrees.size()); }
  virtual FrontEndNode* firstTree(int i) { return inRange(i, firstTrees) ? firstTrees[size_t(i)].get() : nullptr; }
  virtual int secondTreeCount() { return int(secondTrees.size()); }
  virtual FrontEndTreeEntry* secondTreeEntry(int i) { return inRange(i, secondTrees) ? &secondEntries[size_t(i)] : nullptr; }
  virtual FrontEndNode* secondTree(int i) { return inRange(i, secondTrees) ? secondTrees[size_t(i)].get() : nullptr; }

  // Building. A null name, module or root is kept as such.
  FrontEndModule& addSubModule(const char* name) {
    SubModule s;
    if (name) s.name = name;
    s.module = std::make_unique<FrontEndModule>();
    subModules.push_back(std::move(s));
    return *subModules.back().module;
  }
  void addType(FrontEndType* type) { types.push_back(type); }
  // The list gets the tree (null for a null root); answers the root.
  FrontEndNode* addFirstTree(std::unique_ptr<FrontEndNode> root) {
    firstTrees.push_back(std::move(root));
    return firstTrees.back().get();
  }
  FrontEndNode* addSecondTree(std::unique_ptr<FrontEndNode> root) {
    secondTrees.push_back(std::move(root));
    secondEntries.emplace_back();
    return secondTrees.back().get();
  }

private:
  template <class V>
  static bool inRange(int i, const V& v) { return i >= 0 && size_t(i) < v.size(); }

  struct SubModule {
    std::optional<std::string> name;
    std::unique_ptr<FrontEndModule> module;
  };
  std::vector<SubModule> subModules;
  std::vector<FrontEndType*> types;
  std::vector<std::unique_ptr<FrontEndNode>> firstTrees, secondTrees;
  std::deque<FrontEndTreeEntry> secondEntries;
};

}  // namespace MI::MSDK
