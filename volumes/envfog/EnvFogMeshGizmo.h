// EnvFogMeshGizmo: the fog gizmo over a triangle mesh. At every frame start
// it turns the mesh of its "geometry" (any plug-in with EXT_MESH_INFO),
// placed by its "transform", into a world-space GizmoTree, and answers the
// fog's questions from it until the frame ends: a segment is inside where it
// has crossed a triangle against the triangle's normal (p1 - p0) x (p2 - p0)
// and not yet crossed one along it, so closed meshes with outward normals
// enclose their inside.
//
// Ownership: the tree (frameBegin to frameEnd) and the light table (the
// first frameBegin of a render to renderEnd, so that no light pointer
// outlives the render its plug-ins were made for).
// Threads: frameBegin, frameEnd and renderEnd run while nothing shades; the
// queries run on all render threads at once (EnvFogGizmoInterface.h).
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/Matrix.h"
#include "framework/base/TeskPlugin.h"
#include "volumes/envfog/EnvFogGizmoInterface.h"
#include "volumes/envfog/GizmoTree.h"

namespace TUtils {
class ProgressCallback;
class TeskPluginParameter;
}  // namespace TUtils

namespace TeskEnvFog {

class EnvFogMeshGizmo : public TeskPlugin, public EnvFogGizmoInterface {
public:
  explicit EnvFogMeshGizmo(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  ~EnvFogMeshGizmo() override;
  EnvFogMeshGizmo(const EnvFogMeshGizmo&) = delete;
  EnvFogMeshGizmo& operator=(const EnvFogMeshGizmo&) = delete;
  static void declareParams(ParamBlock<EnvFogMeshGizmo> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;

  int getIntervals(const TeskContext& context, const Vector& s, const Vector& e, GizmoInterval* out,
                   int capacity) override;
  int getDistance(const Vector& p, float radius, float& distance) override;
  Table<LightInterface*>* getLights() override { return lightTable; }
  float getFadeOutRadius() override { return fadeOutRadius; }

  // The frame's tree, or null outside a frame.
  const GizmoTree* getTree() const { return tree; }

  TraceTransform transform;                 // "transform"
  PluginBase* geometry = nullptr;           // "geometry"
  TeskPluginParameter* lights = nullptr;    // "lights", read whole at a render's first frame
  float fadeOutRadius = 0;                  // "fade_out_radius"

private:
  // A new tree over the mesh at time t, with threadCount traversal stacks;
  // problems go to log (may be null).
  void setupGeometry(double t, ProgressCallback* log, int threadCount);
  void buildLightTable();
  void freeTree();
  void freeLightTable();

  GizmoTree* tree = nullptr;
  Table<LightInterface*>* lightTable = nullptr;
};

}  // namespace TeskEnvFog
