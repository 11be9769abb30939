// The MetaSL services of teskglsl2011: the mental mill front end (the
// library dxutil.so in the folder "mentalmill" beside teskglsl2011.so,
// reached through its GetIMillPointer), the MetaSL compiler back end, the
// choice of a graph's compilable end nodes, the collection of a node's
// parameters as tweak groups, the printing of compiler messages, and the
// bounded file-name splitter PathParts. The two holders are process-wide,
// set at library load and dropped at unload; everything runs on the host's
// main thread, never during shading.
#pragma once
#include "framework/base/Table.h"
#include "glsl/host/TweakEntry.h"

#include <string>
#include <vector>

namespace MI::MSDK {
struct IMill;
struct INode;
struct IPort;
struct IProject;
struct ICompiler_errors;
}  // namespace MI::MSDK
namespace quarn {
class CompilerBackend;
}

// The held front end, loaded on the first call; null (for the rest of the
// process) when the library or its export is missing, said once in the
// debugger output.
MI::MSDK::IMill* getMentalMill();
// The front end of the library at `path`, or null (said in the debugger output).
MI::MSDK::IMill* openMentalMill(const std::string& path);
// Makes `mill` the held front end (one reference taken; the first call of
// getMentalMill then loads nothing). Null empties the holder.
void holdMentalMill(MI::MSDK::IMill* mill);
void releaseMentalMill();
// Where getMentalMill looks: "mentalmill/dxutil.so" in the folder of the
// library (or program) holding this code.
std::string mentalMillLibraryPath();

// Takes the back end of the linked entry point when it reports a version
// above 0xFFFF; else releases it and answers false.
bool acquireCompilerBackend();
bool acquireCompilerBackendFrom(quarn::CompilerBackend* (*entry)());
quarn::CompilerBackend* getCompilerBackend();
void releaseCompilerBackend();

// 1 light, 2 volume, 3 surface, 4 environment, 0 any other or no type name.
enum MetaSLNodeKind : int { kNodeOther = 0, kNodeLight, kNodeVolume, kNodeSurface, kNodeEnvironment };
int nodeKind(MI::MSDK::INode* node);
// Appends the graph's end nodes (not a light, volume or environment node,
// no output connected), each with one reference, announcing each node.
void collectEndNodes(MI::MSDK::IProject* graph, TUtils::Table<MI::MSDK::INode*>& list, void* host);
// Empties `groups`, then one group per node with parameters, from `end`
// upstream. A node already on the path being followed is not entered
// again, and at most kMaxParameterVisits nodes are visited, so a cyclic or
// deeply shared graph ends.
constexpr int kMaxParameterVisits = 4096;
void collectNodeParameters(MI::MSDK::INode* end, std::vector<TweakGroup>& groups);
// The group named `name`, or null.
TweakGroup* findParameterGroup(std::vector<TweakGroup>& groups, const char* name);
// Each message of the list on a line of the debugger output.
void printCompilerMessages(MI::MSDK::ICompiler_errors* errors);

// A path split into drive (always empty here), directory (up to and with
// the last '/'), base name and extension (from the last '.' of the file
// name, with the dot), each field zero-terminated in its fixed size. A
// part that does not fit is cut at the field's end and `cut` is set.
struct PathParts {
  explicit PathParts(const char* path);
  char drive[3] = {};
  char directory[256] = {};
  char baseName[256] = {};
  char extension[256] = {};
  bool cut = false;
};
