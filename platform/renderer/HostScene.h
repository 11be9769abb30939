// The core type "HostScene": the host scene of a scene file's host nodes
// (HostSceneEntries.h makes the entry), as host texture maps and materials
// find it at their shading points. Parameters: "file" (the scene file) and
// "nodes" (the render loop's nodes of the host mesh nodes, in the host
// scene's render-id order). At renderBegin it reads the host scene and
// gives each host mesh node the loop's node id as its render id; from then
// to renderEnd it is the render's host scene (activeHostScene), whose node
// of a render id and whose face material indices the renderer's shade
// context answers. Set-up on the render loop's thread; lookups from every
// render thread (they only read).
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/CharString.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskPluginList.h"
#include "platform/host/HostScene.h"
#include "platform/host/sdk/Mesh.h"

#include <memory>
#include <vector>

namespace TUtils {

class HostScene : public TeskPlugin {
public:
  explicit HostScene(TeskPluginDesc* desc);
  ~HostScene() override;
  static void declareParams(ParamBlock<HostScene> p);
  void renderBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;

  // The host node of the loop's node id, or null.
  INode* nodeOfRenderID(int id) const;
  // The host scene itself (null before renderBegin or when it did not load).
  ::HostScene* hostScene() const { return scene.get(); }
  // The material index of triangle `face` of the node's mesh (0 outside it).
  int mtlNumOf(INode* node, int face) const;

  CharString file;
  TeskPluginList nodes;

private:
  std::unique_ptr<::HostScene> scene;
  std::vector<std::pair<INode*, std::vector<MtlID>>> byRenderID;
};

// The render's host scene, or null.
HostScene* activeHostScene();
PluginDesc* hostSceneDesc();

}  // namespace TUtils
