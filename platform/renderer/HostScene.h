// The core type "HostScene": the host scene of a scene file's host nodes
// (HostSceneEntries.h makes the entry), as host texture maps and materials
// find it at their shading points, and the renderer for the host's road
// for the host objects on its nodes. Parameters: "file" (the scene file)
// and "nodes" (the render loop's nodes of the host nodes that render, in
// the host scene's render-id order).
//
// At renderBegin it loads the host's start-up libraries (once a process,
// loadStartupHostLibraries), reads the host scene (its auto-backup folder
// a folder of the system's temporary one, where plug-ins write scratch
// files) (its host objects and modifier
// stacks made through the scene's host libraries), gives each such node
// the loop's node id as its render id, becomes the host's core interface,
// and broadcasts NOTIFY_PRE_RENDER (20) with the render's RendParams; then
// for every node (hidden-for-render ones left out) whose evaluated object
// answers TRenderObject (I_TRENDEROBJECT) it runs the calls of the
// renderer for the host: init, newRenderInstance, renderBegin (object, then
// instance); per frame frameBegin (object, instance); in addGeometry each
// instance's geometry registration (its core instance: the loop node's,
// through HostGeometry; for a node the notification made, that of the file
// node it took its properties from, else one of its own); frameEnd (instances, objects); at renderEnd renderEnd (instances,
// objects), deleteRenderInstance, NOTIFY_POST_RENDER (21), and the core
// interface as it was. An object whose instance answers null renders
// nothing. From renderBegin to renderEnd it is the render's host scene
// (activeHostScene), whose node of a render id and whose face material
// indices the renderer's shade context answers. Set-up and the brackets on
// the render loop's thread; lookups from every render thread (they only
// read).
#pragma once
#include "framework/ParamBlock.h"
#include "framework/TeskGeomGen.h"
#include "framework/base/CharString.h"
#include "platform/core/TeskPluginList.h"
#include "platform/host/HostScene.h"
#include "platform/host/sdk/Mesh.h"
#include "platform/host/sdk/Notify.h"
#include "platform/host/trender/TeskCore.h"

#include <memory>
#include <string>
#include <vector>

namespace TUtils {

class BaseInstance;
class TRenderObject;
class TRenderInstance;

class HostScene : public TeskGeomGen {
public:
  explicit HostScene(TeskPluginDesc* desc);
  ~HostScene() override;
  static void declareParams(ParamBlock<HostScene> p);
  void renderBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;
  void addGeometry(TeskRenderer* renderer) override;

  // The host node of the loop's node id, or null.
  INode* nodeOfRenderID(int id) const;
  // The host scene itself (null before renderBegin or when it did not load).
  ::HostScene* hostScene() const { return scene.get(); }
  // The material index of triangle `face` of the node's mesh (0 outside it).
  int mtlNumOf(INode* node, int face) const;
  // The loop's core instance of a host node for this frame (HostGeometry's).
  void setCoreInstance(const char* nodeName, BaseInstance* instance);
  ::HostScene* hostScene() { return scene.get(); }

  CharString file;
  TeskPluginList nodes;

private:
  struct Rendered {
    INode* node = nullptr;
    TRenderObject* object = nullptr;
    TRenderInstance* instance = nullptr;  // null: the node renders nothing
    BaseInstance* coreInstance = nullptr;
    std::unique_ptr<BaseInstance> ownInstance;  // for a node without a loop node
  };
  void lendMaterial(TeskPluginInterface* loopNode, HostSceneNode* hostNode);
  void beginHostObjects(TeskRenderer* renderer);
  void endHostObjects();
  TimeValue ticks(double frames) const;

  std::unique_ptr<::HostScene> scene;
  std::vector<std::pair<INode*, std::vector<MtlID>>> byRenderID;
  std::vector<Rendered> rendered;
  std::vector<TRenderObject*> objects;  // each once, in first-node order
  std::vector<std::pair<std::string, BaseInstance*>> loopInstances;  // this frame's, by host node name
  TeskCore core;
  RendParams params;
  Interface* previousCore = nullptr;
  bool notified = false;
};

// The render's host scene, or null.
HostScene* activeHostScene();
PluginDesc* hostSceneDesc();

}  // namespace TUtils
