// Parse-tree fixtures: a compiled MetaSL graph as the front end would hand it
// to the back end (a root module with named sub-modules, user types and two
// lists of parse trees, with the graph that owns the types), read from a
// small text file (`.msltree`; the format is in this folder's README). The
// reader checks every count, identifier, number and nesting depth against
// the limits below and refuses a file with one line naming the file and the
// line: "<path>:<line>: <what is wrong>". A fixture is read on one thread and
// then used by one thread at a time.
#pragma once
#include "platform/metasl/FixtureGraph.h"
#include "platform/metasl/FrontEndModule.h"

#include <cstddef>
#include <memory>
#include <string>

namespace MI::MSDK {

struct MslTreeFixture {
  FixtureGraph graph;  // first, so that the types outlive the trees that point at them
  FrontEndModule root;
};

// The bounds a fixture is checked against.
constexpr size_t kMaxMslTreeBytes = 1 << 20;
constexpr int kMaxMslTreeNodes = 50000;
constexpr int kMaxMslTreeDepth = 100;       // levels below a tree's root
constexpr int kMaxMslTreeModuleDepth = 16;  // sub-modules inside sub-modules
constexpr int kMaxMslTreeTypes = 4096;      // user types and array types together
constexpr int kMaxMslTreeArrayDimensions = 4;

// Node kinds by name: sets the front end's identifier of the kind `name`
// and answers true, or answers false for a name it does not know. Without
// one, kinds are written as numbers only.
using NodeKindNames = bool (*)(const std::string& name, int& nodeId);

// The fixture of `text`, whose messages name `path`; null with the message.
std::unique_ptr<MslTreeFixture> parseMslTree(const std::string& text, const std::string& path, std::string& message,
                                             NodeKindNames names = nullptr);
// The fixture of the file `path` (a regular file of at most kMaxMslTreeBytes).
std::unique_ptr<MslTreeFixture> readMslTree(const std::string& path, std::string& message,
                                            NodeKindNames names = nullptr);

}  // namespace MI::MSDK
