// The render object's scene services of the stand-in core
// (platform/core/TeskRenderServices.h), over a loaded scene and the frame
// being rendered: the scene's plug-ins in scene order, the nearest surface
// along a context's ray through the frame's main ray server, and the
// environment a ray that leaves the scene sees (the GI environment: the
// rays that ask are the plug-ins' own, not camera rays). Set to a frame once
// its ray server is built (setFrame), back to none when the frame ends;
// without a frame no ray hits and the environment is the one set apart for
// that time (setEnvironment: a manager's render begin), else black.
#pragma once
#include "platform/core/TeskRenderServices.h"

namespace TUtils {

class EnvironmentLight;
class Scene;
struct RenderFrame;

class SceneServices final : public TeskRenderServices, public TeskSceneAccessor {
public:
  explicit SceneServices(const Scene& scene) : scene(scene) {}
  void setFrame(const RenderFrame* f) { frame = f; }
  void setEnvironment(const EnvironmentLight* e) { environment = e; }

  int intersectScene(TeskContext& rc, IntersectionData& hit) override;
  void traceEnvironment(TeskContext& rc) override;
  TeskSceneAccessor* getSceneAccessor() override { return this; }
  int enumPlugins(ScenePluginCallback& cb) override;

private:
  const Scene& scene;
  const RenderFrame* frame = nullptr;
  const EnvironmentLight* environment = nullptr;
};

}  // namespace TUtils
