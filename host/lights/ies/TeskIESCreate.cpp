// The IES light's create mode and the switch of `targeted` on placed lights.
#include "host/lights/ies/TeskIESCreate.h"

#include "host/framework/IconTransform.h"
#include "host/framework/OwnerNode.h"
#include "host/framework/TargetNodes.h"
#include "host/lights/ies/TeskIES.h"
#include "platform/host/sdk/GraphicsWindow.h"
#include "platform/host/sdk/Hold.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/MacroRecorder.h"
#include "platform/host/sdk/ViewExp.h"

#include <cmath>

namespace {

constexpr const char* kCreateStep = "Create Tesk IES light";
// A release closer than this (pixels) to the press is no drag: nothing is made.
constexpr float kMinimumDrag = 2;
// The host's hide-by-category flag a creation clears.
constexpr DWORD kCreationShows = 0x4;
// What the target switch tells the light's dependents.
constexpr PartID kSwitchParts = PART_TOPO | PART_GEOM;

// The one mode object, which keeps the light, its nodes and the hold state between mouse messages.
TeskIESCreateMode mode;

}  // namespace

TeskIESCreateMode& TeskIESCreateMode::instance() { return mode; }

// Makes the light before any click, so its parameters can be edited in the rollout first. It has
// no node until step places it, and until then this mode must delete it if it is not used.
void TeskIESCreateMode::startLight() {
  light = new TeskIES;
  light->syncViewportLight(true);
  targeted = light->pblock && light->pblock->GetInt(ies_targeted, 0);
  if (IObjParam* panel = ip ? ip->GetCommandPanel() : nullptr) light->BeginEditParams(panel, BEGIN_EDIT_CREATE, nullptr);
  rolloutOpen = true;
}

void TeskIESCreateMode::closeRollout(unsigned long flags) {
  if (light && rolloutOpen)
    if (IObjParam* panel = ip ? ip->GetCommandPanel() : nullptr) light->EndEditParams(panel, flags, nullptr);
  rolloutOpen = false;
}

void TeskIESCreateMode::dropLight() {
  // A light with dependents belongs to the scene, through its node for one, and must survive the
  // mode. Only a light nothing refers to is deleted.
  if (light && light->NumDependents() == 0) light->DeleteMe();
  light = nullptr;
  lightNode = targetNode = nullptr;
}

void TeskIESCreateMode::cancelHold() {
  if (holding) theHold.Cancel();
  holding = false;
}

void TeskIESCreateMode::EnterMode() {
  if (!ip) ip = GetCOREInterface();
  lightNode = targetNode = nullptr;
  startLight();
}

void TeskIESCreateMode::ExitMode() {
  closeRollout(END_EDIT_REMOVEUI);
  dropLight();
  holding = false;
}

void TeskIESCreateMode::restart() {
  // The rollout has to close while the light still exists, because EndEditParams is called on the
  // light itself.
  closeRollout(0);
  macroRecorder->Cancel();
  // Cancelling the step deletes the nodes made so far, and the light with its node.
  const bool placed = lightNode != nullptr;
  cancelHold();
  if (!placed && light) light->DeleteMe();
  light = nullptr;
  lightNode = targetNode = nullptr;
  if (ip) ip->RedrawViews(ip->GetTime());
  startLight();
}

// Runs one creation: the press (point 0) makes the nodes, moves drag the target, and the release
// accepts the step or starts over. The answer is 1 after a successful press and after moves; it
// stays 0 when the press is refused, on release and on abort.
int TeskIESCreateMode::step(ViewExp* vpt, HWND hwnd, int msg, int point, int flags, IPoint2 m) {
  int answer = 0;
  switch (msg) {
    case MOUSE_ABORT: restart(); break;
    case MOUSE_POINT:
      if (point == 0) {
        first = m;
        vpt->SnapPreview(m, m, nullptr, SNAP_IN_3D);
        vpt->CommitImplicitGrid(m, flags);
        if (ip->SetActiveViewport(hwnd) || ip->IsCPEdgeOnInView()) break;
        ip->SetHideByCategoryFlags(ip->GetHideByCategoryFlags() & ~kCreationShows);
        // A node still held here comes from the previous, finished creation. Its light is left in
        // the scene, its script is emitted, and a fresh light is started for this press.
        if (lightNode) {
          closeRollout(0);
          macroRecorder->EmitScript();
          lightNode = targetNode = nullptr;
          startLight();
        }
        if (!light) break;
        // The hold opens at the press and is accepted at the release, so light, target and
        // placement undo as one step. The flag prevents a second Begin when one is still open.
        if (!holding) theHold.Begin(), holding = true;
        lightNode = ip->CreateObjectNode(light);
        if (!lightNode) break;
        ip->SelectNode(lightNode);
        targetNode = targeted ? hostkit::createBoundTarget(*ip, lightNode) : nullptr;
        placeNew(vpt, m, lightNode, targetNode);
        light->Enable(1);
        // The 0 keeps the current selection, so light and target are both selected during the
        // drag. The release selects the light alone.
        if (targetNode) ip->SelectNode(targetNode, 0);
        lightNode->SetWireColor(hostkit::wireBytes(GetUIColor(COLOR_LIGHT_OBJ)));
        answer = 1;
      } else {
        // A press at (100, 100) released at (101, 101) moved about 1.4 pixels and is dropped; a
        // release at (102, 100) moved exactly 2 and is kept.
        if (std::hypot(float(m.x - first.x), float(m.y - first.y)) < kMinimumDrag) {
          restart();
          break;
        }
        placeDragged(vpt, m, targetNode);
        ip->SelectNode(lightNode);
        ip->RedrawViews(ip->GetTime());
        theHold.Accept(kCreateStep);
        holding = false;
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
      cancelHold();
      break;
    default: break;
  }
  return answer;
}

void TeskIES::setTargeted() {
  Interface* ip = GetCOREInterface();
  if (!ip || !pblock) return;
  const TimeValue t = ip->GetTime();
  // Nodes made or removed here are kept out of the undo record. Each Suspend needs its Resume, so
  // no return may be added between the two.
  theHold.Suspend();
  if (pblock->GetInt(ies_targeted, t)) createTarget(t);
  else removeTarget(t);
  theHold.Resume();
  NotifyDependents(FOREVER, kSwitchParts, REFMSG_CHANGE);
  NotifyDependents(FOREVER, kSwitchParts, REFMSG_CAMERA_TARGET_CHANGED);
  ip->RedrawViews(t);
}

void TeskIES::createTarget(TimeValue t) {
  Interface* ip = GetCOREInterface();
  if (!ip || !pblock) return;
  // Nodes that already have a target are passed over, so a repeated call adds no second one.
  for (INode* n : hostkit::ownerNodesOfDependents(this))
    if (!n->GetTarget()) hostkit::createTargetNode(*ip, n, t, pblock->GetFloat(ies_target_distance, t));
}

void TeskIES::removeTarget(TimeValue t) {
  Interface* ip = GetCOREInterface();
  if (!ip) return;
  for (INode* n : hostkit::ownerNodesOfDependents(this)) {
    INode* target = n->GetTarget();
    if (!target) continue;
    // The distance is measured while the target still exists, then stored so that the light keeps
    // its reach: a light at height 100 over a target at height 20 stores 80. The light's nodes
    // share one block, so with several targeted nodes the last one visited decides the value.
    const float d = (n->GetNodeTM(t).GetTrans() - target->GetNodeTM(t).GetTrans()).Length();
    hostkit::removeTargetNode(*ip, n);
    SetTDist(0, d);
  }
}
