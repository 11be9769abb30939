// The front end's graph interface for parse-tree fixtures (stand-in): the
// type system the back end's type tracker asks (basicType, vectorType) and
// the owner of every type object of a fixture. Built-in types (the scalars
// bool, int, half, float, double, their vectors of 2 to 4 components and the
// half, float and double matrices of 2 to 4 rows and columns, named as
// MetaSL names them) exist from the start, one object each; arrays are made
// once per element type and size, structures and enumerations by the
// fixture reader. Objects live as long as the graph, whatever their counts.
//
// Every add and drop of a reference is counted per type object, so a test
// can ask that a pass left none behind: an object's held count is the
// references handed out with it (basicType, vectorType) plus those added,
// minus those dropped; a drop of an object that holds none is counted apart
// and changes nothing. The graph's own acquire and release are counted the
// same way; the graph is not freed by them. One thread.
#pragma once
#include "platform/metasl/FrontEndType.h"
#include "platform/metasl/MillInterfaces.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace MI::MSDK {

class FixtureGraph final : public IMill_graph {
public:
  FixtureGraph();
  ~FixtureGraph();
  FixtureGraph(const FixtureGraph&) = delete;
  FixtureGraph& operator=(const FixtureGraph&) = delete;

  void acquire() override;
  void release() override;
  // A graph of parse trees loads no project: null.
  IProject* load(const char* path, int flags, ICompiler_errors* errors) override;
  // Null for a kind outside 1 to 5 or a count outside 2 to 4.
  FrontEndType* basicType(int kind) override;
  FrontEndType* vectorType(int kind, int count) override;

  // Building (borrowed answers, no reference counted).
  // A built-in type by its MetaSL name ("float", "int3", "half2x4"); null for any other name.
  FrontEndType* builtIn(const std::string& name) const;
  // The array of element with `size` elements, or of unknown size for size < 0.
  FrontEndType* arrayOf(FrontEndType* element, int size);
  FrontEndType* makeStruct(const std::string& name, std::vector<std::pair<std::string, FrontEndType*>> members);
  FrontEndType* makeEnum(const std::string& name, std::vector<std::pair<std::string, int>> enumerators);

  // Counts.
  long heldReferences() const;            // summed over every type object
  long heldReferences(FrontEndType* type) const;  // of one object (0 for null)
  long overDrops() const;                 // drops of objects that held none
  long graphReferences() const { return graphHeld; }
  long graphOverReleases() const { return graphOver; }
  size_t typeObjectCount() const { return objects.size(); }

  struct Counted;  // one type object's counts (FixtureGraph.cpp)

private:
  template <class Object, class... Args>
  Object* own(Args&&... args);
  FrontEndType* handOut(FrontEndType* type);

  std::vector<std::unique_ptr<Counted>> objects;
  std::map<std::string, FrontEndType*> builtIns;
  std::map<std::pair<FrontEndType*, int>, FrontEndType*> arrays;
  FrontEndType* scalars[6] = {};   // by kind, 1 to 5
  FrontEndType* vectors[6][5] = {};  // by kind and count, 2 to 4
  long graphHeld = 0, graphOver = 0;
};

}  // namespace MI::MSDK
