// The core's own scene node, type name "Node": it places one geometry source
// in the scene with a material, a transform, a visibility switch, an object
// id, user attributes and the medium its object encloses. Other plug-ins reach it through EXT_GEOM_GEN and
// its node part (getRenderID). The render loop gives the node its render id
// before any plug-in's renderBegin, makes the node's render instance under
// that id after every plug-in's frameBegin, compiles it into the frame's ray
// server, clears it after the frame and deletes it when the render ends.
//
// Through EXT_NODE_INSTANCING it makes further render instances of its
// geometry placed by given transforms (an instancer's copies); they end
// with deleteInstance, at clear or with the node. The first copy of a frame
// compiles one more instance, in the geometry's own space, into the ray
// server's shared geometry; each copy of it then costs the server an
// instance record. Geometry that adds more than static triangles, or a
// server that places no instances, leaves each copy to add its own.
//
// Used from the render loop's thread only; getRenderID may be called from
// any thread (it only reads).
#pragma once
#include "framework/TeskStaticGeomSource.h"
#include "platform/core/TeskLightLinker.h"
#include "platform/core/TeskNode.h"
#include "platform/core/TeskNodeInstancing.h"
#include "tools/paramdump/PluginManager.h"

#include <memory>
#include <string>
#include <vector>

namespace TUtils {

class RayServerInterface;
class SharedGeometryCapture;

class SceneNode : public TeskPlugin,
                  public GeomGenInterface,
                  public TeskNodeInterface,
                  public NodeInstancingInterface {
public:
  explicit SceneNode(TeskPluginDesc* desc);
  ~SceneNode() override;
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  int getRenderID(TeskContext& context) override { return renderID; }

  // The geometry source the scene gave, or null with a message in `error`.
  StaticGeomSourceInterface* geometrySource(std::string& error);
  // Whether `material` names a plug-in that is neither a material nor a BSDF.
  bool materialIsNone() const;
  // Makes the render instance (once per render), lit by the lights the
  // renderer's light linker gives the node; false with a message.
  bool createInstance(int id, std::string& error, TeskRenderer* renderer = nullptr);
  // Puts the instance's geometry into the renderer's ray server with one
  // transform per time (the node's transform at each motion sample).
  void compile(TeskRenderer* renderer, const std::vector<double>& times);
  void clear();
  void deleteInstance();

  bool isVisible() const { return visible != 0; }

  // The node instancing part.
  int createInstance(TeskRenderer* renderer, int count, const TraceTransform* transforms,
                     const double* times) override;
  void deleteInstance(TeskRenderer* renderer, int instance) override;
  void setParticleData(int instance, const ParticleChannel* data, int index) override;
  // The placed copies alive (null where deleted).
  const std::vector<BaseInstance*>& placedInstances() const { return placed; }

  PluginBase* geometry = nullptr;
  PluginBase* material = nullptr;
  Transform transform = Transform::identity();
  int visible = 1;
  int objectID = 0;
  CharString userAttributes;
  PluginBase* volume = nullptr;  // handed to the geometry with the node's other arguments
  int renderID = -1;
  BaseInstance* instance = nullptr;

private:
  StaticGeomSourceInterface* source = nullptr;  // that made `instance`
  TeskNodeLights lights;                        // handed to `instance`
  std::vector<BaseInstance*> placed;            // createInstance's, by number

  // The shared geometry of the copies: its handle in `sharedServer` (-1:
  // none, the copies add their own triangles), made by `prototype`
  // through `capture`. Made by the first copy, deleted with the last.
  int sharedGeometryFor(TeskRenderer* renderer, MaterialInterface* mtl, BSDFInterface* bsdf);
  void deletePrototype();
  BaseInstance* prototype = nullptr;
  std::unique_ptr<SharedGeometryCapture> capture;
  RayServerInterface* sharedServer = nullptr;
  int sharedHandle = -1;
};

// The descriptor the render program registers with its plug-in manager.
PluginDesc* sceneNodeDesc();

// A plug-in manager that knows the scene node and holds every library of the
// ';'-separated `folders` matching `mask`, load messages to `log` (may be
// null; it outlives the manager). A library whose classes are known from an
// earlier start is loaded when a scene first names one of them
// (tools/paramdump/OnDemandPluginManager.h). closeScenePlugins deletes its plug-ins, unloads its libraries and
// releases it; the caller owns the manager in between.
DefaultPluginManager* openScenePlugins(const char* folders, const char* mask = "/tesk_*.so",
                                       PluginManagerLog* log = nullptr);
void closeScenePlugins(DefaultPluginManager* manager);

}  // namespace TUtils
