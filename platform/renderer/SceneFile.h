// Scene files of the stand-in renderer: JSON naming plug-ins by type with
// their parameter values, references between them ("@name", "@name::output"),
// animated values ({"keys": [[time, value], ...]}) and meshes from Wavefront
// OBJ files ("obj": "path", relative to the scene file; a plug-in that
// declares "origFaces" gets the file's polygons as "origFaces" and
// "origFacesDegree" besides "vertices" and "faces"). Values are converted
// by the type each class declares for the parameter. Every error names the
// file, the plug-in and the parameter, and nothing of a broken scene is kept.
#pragma once
#include "framework/base/Vector.h"
#include "platform/core/PluginManagerAccess.h"
#include "platform/core/TeskSettableParam.h"

#include <memory>
#include <string>
#include <vector>

class Plugin;
class PluginManager;

namespace TUtils {

struct SceneCamera {
  Vector position{0, 0, 5};
  Vector target{0, 0, 0};
  Vector up{0, 1, 0};
  float fov = 45.0f;  // horizontal, degrees
};

struct SceneRender {
  int width = 320;
  int height = 240;
  int samples = 16;
  int seed = 1;
  // "frame": the frame rendered (its number, and its time in frames).
  int frame = 0;
  bool jitter = true;  // false: every sample through its pixel's centre
  // "light_evaluation": how lights are evaluated at a shading point:
  // through their illuminate ("illuminate", the default) or sample by
  // sample through their samplers ("samplers").
  bool lightSamplers = false;
  // "light_mis": light samples are weighed against the BSDFs' own rays
  // (multiple importance sampling); off, they take all the light they
  // reach, and the core's diffuse rays none of the environment's.
  bool lightMIS = true;
  // "filter_textures": false makes textures look up without filtering, even
  // for rays with differentials.
  bool filterTextures = true;
  // "sub_bsdfs": BRDFs that list sub-BSDFs are shaded through them, layer
  // by layer, rather than as they shade themselves.
  bool subBSDFs = false;
  // "max_expanded" and "throw_at_touch": the on-demand geometry manager's
  // test policies: keep at most this many primitives expanded (-1: no
  // limit), and make the raycasters restart their query once, at the n-th
  // touch of an on-demand primitive (0: never).
  int maxExpanded = -1;
  int throwAtTouch = 0;
  std::string output;
  // "channels": the render channels to write beside the image, by id, each
  // as an image file of its own (ChannelImages.h).
  std::vector<int> channels;
  SceneCamera camera;
};

// The most render channels a scene may ask for.
constexpr int maxRenderChannels = 64;

// A plug-in of the scene, with the core's writable-parameter part attached
// to it (EXT_SETTABLE_PARAM; deleted after the plug-in).
struct ScenePlugin {
  std::string type;
  std::string name;
  Plugin* plugin = nullptr;
  std::shared_ptr<TeskSettableParam> settable;
};

// The plug-ins of a loaded scene, created through the manager and deleted
// through their descriptors when the scene goes (before the manager unloads).
class Scene {
public:
  Scene() = default;
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  SceneRender render;
  std::vector<ScenePlugin> plugins;
  std::string path;
  PluginManager* manager = nullptr;  // that made the plug-ins

  Plugin* find(const std::string& name) const;
  void clear();
};

// The renderer's EXT_PLUGIN_MANAGER_ACCESS over the manager that made a
// scene (null: it finds nothing). The render loop and texprobe attach one to
// their renderer for the render.
class ScenePluginFinder : public PluginManagerAccess {
public:
  explicit ScenePluginFinder(PluginManager* manager) : manager(manager) {}
  PluginDesc* findPluginDescByName(const char* name) override;

private:
  PluginManager* manager;
};

// Reads `path` and creates its plug-ins with `manager`; false with a message
// in `error` (the scene is left empty then).
bool loadScene(const std::string& path, PluginManager& manager, Scene& scene, std::string& error);

}  // namespace TUtils
