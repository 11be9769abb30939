/*
 * Turns mouse messages into the creation of one object after another: entering the mode makes an
 * object, the first click opens an undo step and gives the object a node, and the object's own
 * callback then shapes the placement. An object without a node is waiting for its click; one with
 * a node belongs to the scene, and the next first click replaces it here with a new one.
 */
#include "platform/host/HostCreateMode.h"

#include "platform/host/sdk/Hold.h"

namespace {

// The most points the host's creation takes.
constexpr int kCreationPoints = 1000;

}  // namespace

bool hostNodeObjectClass(SClass_ID superClass) {
  return superClass == GEOMOBJECT_CLASS_ID || superClass == CAMERA_CLASS_ID || superClass == LIGHT_CLASS_ID ||
         superClass == HELPER_CLASS_ID;
}

HostCreateMode::~HostCreateMode() { dropObject(); }

MouseCallBack* HostCreateMode::MouseProc(int* numPoints) {
  if (numPoints) *numPoints = kCreationPoints;
  return this;
}

void HostCreateMode::makeObject() {
  object = nullptr;
  node = nullptr;
  Animatable* made = desc ? desc->Create(FALSE) : nullptr;
  if (!made) return;
  if (!hostNodeObjectClass(made->SuperClassID())) {
    made->DeleteThis();
    return;
  }
  object = static_cast<Object*>(made);
  if (IObjParam* panel = scene.GetCommandPanel()) object->BeginEditParams(panel, BEGIN_EDIT_CREATE, nullptr);
}

void HostCreateMode::dropObject() {
  // An object with dependents is in use, by its node for example, and stays; the pointers are
  // forgotten either way.
  if (object && object->NumDependents() == 0) object->DeleteMe();
  object = nullptr;
  node = nullptr;
}

void HostCreateMode::ExitMode() {
  if (IObjParam* panel = object ? scene.GetCommandPanel() : nullptr) object->EndEditParams(panel, END_EDIT_REMOVEUI, nullptr);
  dropObject();
}

void HostCreateMode::cancel() {
  if (!placing) return;
  placing = false;
  if (IObjParam* panel = object ? scene.GetCommandPanel() : nullptr) object->EndEditParams(panel, 0, nullptr);
  // The node's removal deletes the object with it.
  theHold.Cancel();
  object = nullptr;
  node = nullptr;
  scene.RedrawViews(scene.GetTime());
  makeObject();
}

int HostCreateMode::proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) {
  ViewExp* vpt = scene.GetViewport(hwnd);
  if (!vpt) return 0;
  if (msg == MOUSE_PROPCLICK) {
    scene.SetStdCommandMode(CID_OBJSELECT);
    return 0;
  }
  if (msg == MOUSE_POINT && point == 0) {
    // Such a click starts nothing, so no undo step is opened for it.
    if (scene.SetActiveViewport(hwnd) || scene.IsCPEdgeOnInView()) return 0;
    // The object of the last creation stays in the scene; the next one waits for this click.
    if (node) {
      if (IObjParam* panel = scene.GetCommandPanel()) object->EndEditParams(panel, 0, nullptr);
      makeObject();
    }
  }
  if (msg == MOUSE_ABORT) {
    cancel();
    return 0;
  }
  CreateMouseCallBack* cb = object ? object->GetCreateMouseCallBack() : nullptr;
  if (!cb) return 0;
  if (msg == MOUSE_POINT && point == 0) {
    placing = true;
    // The step must be open before the node is made, so that Cancel takes the node back.
    theHold.Begin();
    node = scene.CreateObjectNode(object);
    scene.SelectNode(node);
    placement.IdentityMatrix();
  }
  const int answer = cb->proc(vpt, msg, point, flags, m, placement);
  if (answer == CREATE_ABORT) {
    cancel();
    return 0;
  }
  // The stopping click's placement is applied too, before the step is accepted.
  if (placing) scene.SetNodeTMRelConstPlane(node, placement);
  if (answer == CREATE_STOP && placing) {
    placing = false;
    CStr name("");
    object->GetClassName(name);
    theHold.Accept((std::string("Create ") + name.data()).c_str());
    return 0;
  }
  return answer == CREATE_STOP ? 0 : 1;
}
