/*
 * Runs the interactive creation of a sun with its target, and the offer of a sky map that follows.
 * Entering the mode makes a sun without a node so that its rollout can be shown; the press puts it
 * on a node and adds a target, mouse moves drag the target, and the release completes or aborts
 * the step. The work between press and release sits in one undo step. Since an undo can delete the
 * sun behind the mode's back, the stored pointers are checked through sunAlive before the rollout
 * is closed or the sun dropped.
 */
#include "host/lights/sky/TeskSunCreate.h"

#include "host/framework/IconTransform.h"
#include "host/framework/TargetNodes.h"
#include "host/lights/sky/TeskSky.h"
#include "host/lights/sky/TeskSun.h"
#include "platform/host/sdk/GraphicsWindow.h"
#include "platform/host/sdk/HostDialogs.h"
#include "platform/host/sdk/Hold.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/MacroRecorder.h"
#include "platform/host/sdk/Texmap.h"
#include "platform/host/sdk/ViewExp.h"

#include <cmath>

namespace {

constexpr const char* kCreateStep = "Create TeskSun";
// A release no farther than this (pixels) from the press is no drag: the creation is aborted.
constexpr float kMinimumDrag = 1;
constexpr const char* kSkyMapName = "DefaultTeskSky";

// One mode object serves the whole library, so its sun, nodes and undo state are shared by whoever
// calls instance().
TeskSunCreateMode mode;
TeskSunCreateMouseCallback createCallback;

HWND mainWindow() {
  Interface* ip = GetCOREInterface();
  return ip ? ip->GetMAXHWnd() : nullptr;
}

}  // namespace

TeskSunCreateMode& TeskSunCreateMode::instance() { return mode; }

// The pointers are cleared first, so a failed creation leaves `sun` null, which press checks. The
// rollout opens before any node exists.
void TeskSunCreateMode::startSun() {
  sun = nullptr;
  sunNode = targetNode = nullptr;
  Animatable* made = ip ? ip->CreateInstance(LIGHT_CLASS_ID, TeskSun::classDesc()->ClassID()) : nullptr;
  if (!made) return;
  sun = static_cast<TeskSun*>(static_cast<GenLight*>(made));
  if (IObjParam* panel = ip->GetCommandPanel()) sun->BeginEditParams(panel, BEGIN_EDIT_CREATE, nullptr);
}

// A sun without a node counts as alive, as no undo of a node can have removed it. Otherwise the
// stored handle must still lead to the same node; the pointers are compared, not followed, because
// a deleted node's pointer dangles.
bool TeskSunCreateMode::sunAlive() {
  if (!sun) return false;
  if (!sunNode || (ip && ip->GetINodeByHandle(sunHandle) == sunNode)) return true;
  // The node went (an undo of the creation, say) and took the sun with it.
  sun = nullptr;
  sunNode = targetNode = nullptr;
  return false;
}

void TeskSunCreateMode::closeRollout(unsigned long flags) {
  if (!sunAlive()) return;
  if (IObjParam* panel = ip ? ip->GetCommandPanel() : nullptr) sun->EndEditParams(panel, flags, nullptr);
}

// A placed sun has its node as a dependent and stays in the scene; one that nothing refers to is
// deleted here, or it would leak.
void TeskSunCreateMode::dropSun() {
  if (sunAlive() && sun->NumDependents() == 0) sun->DeleteMe();
  sun = nullptr;
  sunNode = targetNode = nullptr;
}

void TeskSunCreateMode::EnterMode() {
  if (!ip) ip = GetCOREInterface();
  startSun();
}

void TeskSunCreateMode::ExitMode() {
  // The rollout is closed first because EndEditParams needs the sun that dropSun may delete.
  closeRollout(END_EDIT_REMOVEUI);
  dropSun();
  holding = false;
}

void TeskSunCreateMode::abort() {
  closeRollout(0);
  macroRecorder->Cancel();
  // Cancelling the step deletes the nodes made so far, and the sun with its
  // node; a sun that no press placed yet goes here.
  theHold.Cancel();
  if (!sunNode) dropSun();
  sun = nullptr;
  sunNode = targetNode = nullptr;
  if (ip) ip->RedrawViews(ip->GetTime());
  startSun();
}

void TeskSunCreateMode::placeTarget(ViewExp* vpt, IPoint2 m) {
  placement.SetTrans(vpt->SnapPoint(m, m, nullptr, SNAP_IN_3D));
  if (targetNode) ip->SetNodeTMRelConstPlane(targetNode, placement);
}

bool TeskSunCreateMode::press(ViewExp* vpt, HWND hwnd, int flags, IPoint2 m) {
  first = m;
  vpt->CommitImplicitGrid(m, flags);
  // A click that merely switches viewports, or one on a construction plane seen edge on, creates
  // nothing.
  if (ip->SetActiveViewport(hwnd) || ip->IsCPEdgeOnInView()) return false;
  // With the lights category hidden, the new sun would be invisible while it is being dragged.
  ip->SetHideByCategoryFlags(ip->GetHideByCategoryFlags() & ~HIDE_LIGHTS);
  // The sun of the last creation stays; this press starts the next one.
  if (sunNode) {
    if (sunAlive()) {
      closeRollout(0);
      macroRecorder->EmitScript();
    }
    startSun();
  }
  if (!sun) return false;
  // `holding` records that this mode opened the undo step, so that a step begun elsewhere is not
  // accepted or cancelled by it.
  if (!theHold.Holding()) {
    theHold.Begin();
    holding = true;
  }
  sunNode = ip->CreateObjectNode(sun);
  if (!sunNode) {
    if (holding) theHold.Cancel();
    holding = false;
    return false;
  }
  sunHandle = sunNode->GetHandle();
  ip->SelectNode(sunNode);
  targetNode = hostkit::createBoundTarget(*ip, sunNode);
  placeNew(vpt, m, sunNode, targetNode);
  sun->Enable(1);
  // The second argument, 0, adds the target to the selection instead of replacing the sun.
  if (targetNode) ip->SelectNode(targetNode, 0);
  sunNode->SetWireColor(hostkit::wireBytes(GetUIColor(COLOR_LIGHT_OBJ)));
  return true;
}

void TeskSunCreateMode::release(ViewExp* vpt, IPoint2 m) {
  // A press at (100, 100) released at (101, 100) is 1 pixel away and aborts; at (101, 101) the
  // distance is about 1.41 and the sun is kept.
  if (std::hypot(float(m.x - first.x), float(m.y - first.y)) <= kMinimumDrag) {
    abort();
    return;
  }
  placeTarget(vpt, m);
  ip->SelectNode(sunNode);
  ip->AddLightToScene(sunNode);
  ip->RedrawViews(ip->GetTime());
  // The offer comes before Accept, while the undo step is still open.
  if (sun) sun->offerSkyEnvironment();
  if (holding) theHold.Accept(kCreateStep);
  holding = false;
}

int TeskSunCreateMode::step(ViewExp* vpt, HWND hwnd, int msg, int point, int flags, IPoint2 m) {
  int answer = 0;
  switch (msg) {
    case MOUSE_ABORT:
      abort();
      holding = false;
      break;
    case MOUSE_POINT:
      // Point 0 is the press, later points the release. A press that made no node leaves `sunNode`
      // null, so there is nothing to release.
      if (point == 0) answer = press(vpt, hwnd, flags, m) ? 1 : 0;
      else if (sunNode) release(vpt, m);
      break;
    case MOUSE_MOVE:
      placeTarget(vpt, m);
      ip->RedrawViews(ip->GetTime());
      answer = 1;
      break;
    case MOUSE_FREEMOVE:
      freeMove(vpt, m);
      answer = 1;
      break;
    case MOUSE_PROPCLICK:
      ip->RemoveMode(ip->GetCommandMode());
      if (holding) theHold.Cancel();
      holding = false;
      break;
    default:
      break;
  }
  return answer;
}

// The callback object is shared, so it works for the sun that asked last.
CreateMouseCallBack* TeskSun::GetCreateMouseCallBack() {
  createCallback.bind(this);
  return &createCallback;
}

void TeskSun::offerSkyEnvironment() {
  if (MessageBoxA(mainWindow(), "Would you like to automatically add a TeskSky environment map?", "Tesk Sun",
                  MB_YESNO) == IDYES)
    addSkyEnvironmentMap();
}

void TeskSun::addSkyEnvironmentMap() {
  Interface* ip = GetCOREInterface();
  if (!ip) return;
  if (ip->GetEnvironmentMap() &&
      MessageBoxA(mainWindow(), "There already is a map in the Environment slot. Would you like to replace it?",
                  "Tesk Sky", MB_YESNO) != IDYES)
    return;
  // The sky is made before the slot is touched, so a failed creation leaves the present
  // environment map in place.
  Animatable* made = ip->CreateInstance(TEXMAP_CLASS_ID, TeskSky::classDesc()->ClassID());
  if (!made) return;
  auto* sky = static_cast<Texmap*>(made);
  sky->SetName(CStr(kSkyMapName));
  ip->SetEnvironmentMap(sky);
  ip->SetUseEnvironmentMap(TRUE);
}
