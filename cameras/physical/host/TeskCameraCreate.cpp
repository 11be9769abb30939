/*
 * Turns mouse clicks into camera nodes, and later adds or removes the target nodes of existing
 * cameras. Entering the mode makes a camera without a node and opens its rollouts; step() gives it
 * a node at the first click, and a targeted camera then has its target dragged until the second
 * point. The waiting camera and its two nodes live in the one mode object, which
 * cameraBeingCreated() also consults. A placement is one hold step, opened at the first click and
 * closed by Accept, or by Cancel in abort().
 */
#include "cameras/physical/host/TeskCameraCreate.h"

#include "cameras/physical/host/TeskCamera.h"
#include "host/framework/IconTransform.h"
#include "host/framework/OwnerNode.h"
#include "host/framework/TargetNodes.h"
#include "platform/host/sdk/DependentIterator.h"
#include "platform/host/sdk/GraphicsWindow.h"
#include "platform/host/sdk/Hold.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/MacroRecorder.h"
#include "platform/host/sdk/ViewExp.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr const char* kCreateStep = "Create TeskPhysicalCamera";
// A release closer than this (pixels) to the first click is no drag: the creation is aborted.
constexpr float kMinimumDrag = 2;
// What the target switch tells the camera's dependents.
constexpr PartID kSwitchParts = PART_TOPO | PART_GEOM;

TeskCameraCreateMode mode;

// The creation callback of the host's own creation: the camera goes where the click snaps.
class CreateCallback : public CreateMouseCallBack {
public:
  // One click is enough: moves at point 0 carry the matrix along with the snap point, and the
  // click sets it a last time and stops. Only the translation is written, so the rotation in mat
  // stays as passed in.
  int proc(ViewExp* vpt, int msg, int point, int, IPoint2 m, Matrix3& mat) override {
    if (msg == MOUSE_ABORT) return CREATE_ABORT;
    if ((msg == MOUSE_POINT || msg == MOUSE_MOVE) && point == 0) {
      if (vpt) mat.SetTrans(vpt->SnapPoint(m, m, nullptr, SNAP_IN_3D));
      return msg == MOUSE_POINT ? CREATE_STOP : CREATE_CONTINUE;
    }
    if (msg == MOUSE_FREEMOVE && vpt) vpt->SnapPreview(m, m, nullptr, SNAP_IN_3D);
    return CREATE_CONTINUE;
  }
  TeskCamera* camera = nullptr;
};

}  // namespace

TeskCameraCreateMode& TeskCameraCreateMode::instance() { return mode; }

// Overwrites the pointer to the former camera without deleting it or closing its rollouts, so
// callers settle that camera first.
void TeskCameraCreateMode::makeCamera() {
  camera = nullptr;
  Animatable* made = ip ? ip->CreateInstance(CAMERA_CLASS_ID, TeskCamera::classDesc()->ClassID()) : nullptr;
  if (!made) return;
  // Set before the rollouts open, because applyControlRules() compares against this pointer to
  // disable the targeted check box.
  camera = static_cast<TeskCamera*>(made);
  targeted = camera->Type() == TARGETED_CAMERA;
  if (IObjParam* panel = ip->GetCommandPanel()) camera->BeginEditParams(panel, BEGIN_EDIT_CREATE, nullptr);
  cameraNode = targetNode = nullptr;
}

void TeskCameraCreateMode::dropCamera() {
  // A camera that was placed has its node as a dependent and survives; only one that nothing
  // refers to is deleted.
  if (camera && camera->NumDependents() == 0) camera->DeleteMe();
  camera = nullptr;
  cameraNode = targetNode = nullptr;
}

void TeskCameraCreateMode::EnterMode() {
  if (!ip) ip = GetCOREInterface();
  makeCamera();
}

void TeskCameraCreateMode::ExitMode() {
  if (IObjParam* panel = camera && ip ? ip->GetCommandPanel() : nullptr) camera->EndEditParams(panel, END_EDIT_REMOVEUI, nullptr);
  dropCamera();
}

void TeskCameraCreateMode::abort() {
  if (IObjParam* panel = camera && ip ? ip->GetCommandPanel() : nullptr) camera->EndEditParams(panel, 0, nullptr);
  macroRecorder->Cancel();
  // Cancelling the step deletes the nodes made so far, and the camera with its node.
  const bool placed = cameraNode != nullptr;
  if (placed) theHold.Cancel();
  else if (camera) camera->DeleteMe();
  camera = nullptr;
  cameraNode = targetNode = nullptr;
  ip->RedrawViews(ip->GetTime());
  makeCamera();
}

int TeskCameraCreateMode::step(ViewExp* vpt, HWND hwnd, int msg, int point, int flags, IPoint2 m) {
  int answer = 0;
  switch (msg) {
    case MOUSE_ABORT:
      abort();
      break;
    case MOUSE_POINT:
      if (point == 0) {
        first = m;
        vpt->CommitImplicitGrid(m, flags);
        // These exits come before the hold step is opened, so such a click leaves nothing to undo.
        if (ip->SetActiveViewport(hwnd) || ip->IsCPEdgeOnInView()) break;
        ip->SetHideByCategoryFlags(ip->GetHideByCategoryFlags() & ~HIDE_CAMERAS);
        // A node left from the last placement means that its camera is still the waiting one; its
        // script is emitted and a fresh camera takes its place.
        if (cameraNode) {
          if (IObjParam* panel = camera && ip ? ip->GetCommandPanel() : nullptr) camera->EndEditParams(panel, 0, nullptr);
          macroRecorder->EmitScript();
          makeCamera();
        }
        if (!camera) break;
        // For a targeted camera this step stays open across the whole drag.
        theHold.Begin();
        cameraNode = ip->CreateObjectNode(camera);
        targetNode = targeted ? hostkit::createBoundTarget(*ip, cameraNode) : nullptr;
        placeNew(vpt, m, cameraNode, targetNode);
        camera->Enable(1);
        ip->SelectNode(cameraNode);
        cameraNode->SetWireColor(hostkit::wireBytes(GetUIColor(COLOR_CAMERA_OBJ)));
        if (targetNode) {
          answer = 1;
        } else {
          theHold.Accept(kCreateStep);
        }
      } else {
        // From a first click at (100, 100), a second point at (101, 101) is 1.41 pixels away and
        // aborts, while (102, 100) is exactly 2 away and counts as a drag.
        if (std::hypot(float(m.x - first.x), float(m.y - first.y)) < kMinimumDrag) {
          abort();
          break;
        }
        placeDragged(vpt, m, targetNode);
        ip->SelectNode(cameraNode);
        theHold.Accept(kCreateStep);
      }
      break;
    case MOUSE_MOVE:
      placeDragged(vpt, m, targetNode);
      ip->RedrawViews(ip->GetTime());
      answer = 1;
      break;
    case MOUSE_FREEMOVE:
      freeMove(vpt, m);
      answer = 1;
      break;
    case MOUSE_PROPCLICK:
      ip->SetStdCommandMode(CID_OBJSELECT);
      break;
    default:
      break;
  }
  return answer;
}

// A placed camera still counts until the next first click replaces it or the mode ends.
bool cameraBeingCreated(const TeskCamera* camera) { return camera && camera == mode.waiting(); }

CreateMouseCallBack* TeskCamera::GetCreateMouseCallBack() {
  static CreateCallback callback;
  callback.camera = this;
  return &callback;
}

void switchCameraTarget(TeskCamera* camera) {
  Interface* ip = GetCOREInterface();
  if (!camera || !camera->pblock || !ip) return;
  const TimeValue t = ip->GetTime();
  theHold.Suspend();
  const std::vector<INode*> nodes = hostkit::ownerNodesOfDependents(camera);
  // Switching on caches the parameter's distance, say 200, and puts new targets 200 away;
  // switching off writes the cached distance back to the parameter. Nodes already in the wanted
  // state are skipped.
  if (camera->pblock->GetInt(pc_targeted, 0)) {
    camera->cachedTargetDistance = camera->pblock->GetFloat(pc_target_distance, t);
    for (INode* n : nodes)
      if (!n->GetTarget()) hostkit::createTargetNode(*ip, n, t, camera->cachedTargetDistance);
  } else {
    camera->pblock->SetValue(pc_target_distance, t, camera->cachedTargetDistance);
    for (INode* n : nodes)
      if (n->GetTarget()) hostkit::removeTargetNode(*ip, n);
  }
  theHold.Resume();
  camera->NotifyDependents(FOREVER, kSwitchParts, REFMSG_CHANGE);
  camera->NotifyDependents(FOREVER, kSwitchParts, REFMSG_CAMERA_TARGET_CHANGED);
  ip->RedrawViews(t);
}
