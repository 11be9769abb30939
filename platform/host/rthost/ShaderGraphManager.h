// The host's shade-graph managers (stand-in of rthost): a host material may
// have a manager whose graph, when it is a MetaSL graph, holds the
// material's MetaSL project as its graph library. The creator is one per
// process (the shared library tesk_hostrthost); graphs and managers belong
// to whoever registered them and must outlive their registration. Main
// thread only.
#pragma once

namespace MI::MSDK {
struct IProject;
}
#define RTHOST_API __attribute__((visibility("default")))

class Mtl;
class MetaSLBaseGraph;

class RTHOST_API IGraph {
public:
  virtual ~IGraph() = default;
  // This graph as a MetaSL graph, or null for another kind.
  virtual MetaSLBaseGraph* asMetaSLGraph() { return nullptr; }
};

// A MetaSL graph. The stand-in's surface graph is present from the start
// or only after a rebuild, as it was set up.
class RTHOST_API MetaSLBaseGraph : public IGraph {
public:
  MetaSLBaseGraph* asMetaSLGraph() override { return this; }
  virtual bool surfaceNodeGraph() { return hasSurfaceGraph; }
  virtual void rebuild(int) { hasSurfaceGraph = hasSurfaceGraph || surfaceGraphAfterRebuild; }
  virtual MI::MSDK::IProject* graphLibrary() { return library; }  // borrowed

  bool hasSurfaceGraph = true, surfaceGraphAfterRebuild = false;
  MI::MSDK::IProject* library = nullptr;
};

class RTHOST_API IShaderGraphManager {
public:
  virtual ~IShaderGraphManager() = default;
  virtual IGraph* graph() { return managed; }
  IGraph* managed = nullptr;
};

class RTHOST_API IShaderGraphManagerCreator {
public:
  static IShaderGraphManagerCreator* GetManagerCreator();
  // The material's manager, or null when it has none.
  virtual IShaderGraphManager* managerOf(Mtl* material);
  // Registers (null: removes) the manager of a material.
  virtual void setManager(Mtl* material, IShaderGraphManager* manager);

protected:
  virtual ~IShaderGraphManagerCreator() = default;
};
