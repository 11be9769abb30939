/*
 * Lets a host camera object drive the render: its physical sampler becomes the sequence's camera,
 * and its node's transform becomes the frame's view. checkObject has to succeed first, since it
 * finds the sampler and builds the host nodes that the later steps use. Each frame then moves
 * those nodes to the current transforms, turns the camera towards its target if it has one, and
 * writes the view matrices in both directions.
 */
#include "platform/renderer/HostCamera.h"

#include "cameras/physical/PhysicalCameraSampler.h"
#include "framework/PluginDescList.h"
#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/host/HostScene.h"
#include "platform/host/sdk/GenCamera.h"
#include "platform/host/sdk/Interface.h"

#include <cmath>

namespace TUtils {

namespace {
// The renderer for the host's query for a camera object's sampler part.
constexpr ULONG physicalCameraSamplerQuery = 0x2072003;

// The core's transform (columns: axes) as the host's (rows: axes), and back.
Matrix3 hostOf(const Transform& t) {
  return Matrix3(Point3(t.m[0].x, t.m[0].y, t.m[0].z), Point3(t.m[1].x, t.m[1].y, t.m[1].z),
                 Point3(t.m[2].x, t.m[2].y, t.m[2].z), Point3(t.offs.x, t.offs.y, t.offs.z));
}
Vector coreOf(const Point3& p) { return Vector(p.x, p.y, p.z); }

// The node turned about its position to look down -z at `aim`, its y axis as
// near `up` as the view allows (any other axis of the node where it looks along `up`).
Matrix3 lookingAt(const Matrix3& tm, const Point3& aim) {
  const Point3 at = tm.GetTrans(), back = at - aim;
  // An aim at the node's own position gives no direction, so the transform is kept.
  if (!(back.Length() > 0)) return tm;
  const Point3 z = back / back.Length();
  // With y (0, 1, 0) and z (0, 0, 1) this gives x (1, 0, 0), a right-handed frame. Nearly parallel
  // axes give a cross product too short to normalize, hence the length tests.
  Point3 x = CrossProd(tm.GetRow(1), z);
  if (!(x.Length() > 1e-6f)) x = CrossProd(z, tm.GetRow(2));
  if (!(x.Length() > 1e-6f)) x = CrossProd(tm.GetRow(0), z);
  x = x / x.Length();
  return Matrix3(x, CrossProd(z, x), z, at);
}
}  // namespace

HostCamera::HostCamera(TeskPluginDesc* desc) : HostSceneObject(desc, CAMERA_CLASS_ID) {}
HostCamera::~HostCamera() = default;

void HostCamera::declareParams(ParamBlock<HostCamera> p) {
  declareHostParams(p);
  p.Transform("transform", Transform::identity(),
              "The camera node's transform (it looks down its -z); not given: the scene's view");
  p.Transform("target_transform", Transform::identity(),
              "The camera node's target node's transform (its position is the look-at point); not given: no target");
}

PluginInterface* HostCamera::getInterface(PluginInterfaceId id) {
  if (id == EXT_RENDER_SETTINGS) return static_cast<RenderSettingsInterface*>(this);
  return TeskPlugin::getInterface(id);
}

// Builds the node only when a transform is given; a target transform without one has no effect.
// With no node, setupFrameData leaves the view alone.
bool HostCamera::checkObject(std::string& why) {
  auto* part = static_cast<PhysicalCameraSampler*>(target->GetInterface(physicalCameraSamplerQuery));
  if (!part) {
    why = "the camera object answers no physical camera sampler (0x2072003)";
    return false;
  }
  sampler = part;
  if (getParameter("transform")) {
    node = std::make_unique<HostSceneNode>();
    node->name = getPluginName() ? getPluginName() : "camera";
    node->object = static_cast<Object*>(target);
    if (getParameter("target_transform")) {
      targetNode = std::make_unique<HostSceneNode>();
      targetNode->name = node->name + ".Target";
      // The node only points at its target; the targetNode member keeps ownership.
      node->target = targetNode.get();
    }
  }
  return true;
}

void HostCamera::setupSequenceData(TeskSequenceData& sdata) {
  // Without a sampler the sequence keeps the camera it had.
  if (sampler) sdata.camera = sampler;
}

void HostCamera::setupFrameData(TeskFrameData& fdata) {
  if (!sampler || !node) return;
  const TimeValue t = hostTicks(fdata.t);
  Matrix3 tm = hostOf(getParameter("transform")->getTransform(0, fdata.t));
  if (targetNode) {
    // A single key at this frame's time replaces the previous frame's.
    targetNode->keys = {{t, hostOf(getParameter("target_transform")->getTransform(0, fdata.t))}};
    tm = lookingAt(tm, targetNode->GetNodeTM(t).GetTrans());
  }
  node->keys = {{t, tm}};
  // Comes after the node has its key, since the camera object is handed that node to update its
  // target distance.
  static_cast<CameraObject*>(target)->UpdateTargDistance(t, node.get());
  // Turns the host's rows back into the core's columns.
  const Transform camToWorld(Matrix(coreOf(tm.GetRow(0)), coreOf(tm.GetRow(1)), coreOf(tm.GetRow(2))),
                             coreOf(tm.GetTrans()));
  Transform worldToCam;
  if (!camToWorld.tryInverse(worldToCam)) return;  // a flat transform leaves the scene's view
  fdata.camToWorld = TraceTransform(camToWorld.m, TracePoint(camToWorld.offs));
  fdata.worldToCam = TraceTransform(worldToCam.m, TracePoint(worldToCam.offs));
}

// The base class's own end step runs last, even when there is no sampler or renderer.
void HostCamera::renderEnd(TeskRenderer* r) {
  if (r && sampler) r->setCameraRaySampler(nullptr, 1, sampler);
  HostSceneObject::renderEnd(r);
}

PluginDesc* hostCameraDesc() {
  // Built on the first call and kept, so the returned pointer stays valid.
  static PluginClassDesc<HostCamera> desc(2026122820, "HostCamera", {EXT_TESK_PLUGIN, EXT_RENDER_SETTINGS});
  return &desc;
}

}  // namespace TUtils
