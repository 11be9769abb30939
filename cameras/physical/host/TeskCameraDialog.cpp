/*
 * Keeps the camera's rollouts in step with its parameters and carries out their three buttons. The
 * host hands a camera to the shared procedure through SetThing(); opening a dialog then runs
 * applyControlRules(), and a click goes to one of the button functions, which write to the
 * parameter block. Other code reruns the rules through refreshRollout(), which acts only if the
 * open rollout shows that same camera. EndEditParams() ends the procedure's hold on the camera.
 */
#include "cameras/physical/host/TeskCameraDialog.h"

#include "cameras/physical/host/TeskCamera.h"
#include "cameras/physical/host/TeskCameraRollouts.h"
#include "cameras/physical/host/TeskCameraCreate.h"
#include "platform/host/sdk/HostDialogs.h"
#include "platform/host/sdk/HostWindow.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Interface.h"

#include <cmath>
#include <cstdio>

TimeValue hostTime() { return GetCOREInterface() ? GetCOREInterface()->GetTime() : 0; }

namespace {

// A control the dialog may lack (a label, a static text, a button without a parameter).
void enableItem(HWND rollout, int id, bool on) {
  if (HWND c = GetDlgItem(rollout, id)) EnableWindow(c, on ? TRUE : FALSE);
}
void showItem(HWND rollout, int id, bool on) {
  if (HWND c = GetDlgItem(rollout, id)) ShowWindow(c, on ? SW_SHOW : SW_HIDE);
}

// The one node selected, or null.
INode* soleSelectedNode() {
  Interface* ip = GetCOREInterface();
  return ip && ip->GetSelNodeCount() == 1 ? ip->GetSelNode(0) : nullptr;
}

// A shift's slope −s / √(1 − q), s = √q negated when `negative`; NaN or an
// infinity where the node looks straight up or down (q = 1) or its axes are
// no unit vectors.
float slope(float q, bool negative) {
  // With q = 0.36 the result is -0.6 / 0.8 = -0.75, or +0.75 when negative is set. Subtracting
  // from zero, where a unary minus would give -0, keeps the level case at +0.
  const float minusS = negative ? std::sqrt(q) : 0.0f - std::sqrt(q);  // a level node's shift is +0
  return minusS / std::sqrt(1 - q);
}

void setShift(TeskCamera* camera, ParamID p, float value) {
  // No finite shift takes such a node's tilt out: the shift stays as it is.
  if (!std::isfinite(value) || !camera->pblock) return;
  camera->pblock->SetValue(p, hostTime(), value);
}

}  // namespace

TeskCameraDlgProc& cameraDlgProc() {
  static TeskCameraDlgProc proc;
  return proc;
}

// Null or an object of another class leaves the present camera in place; EndEditParams() is what
// clears it.
void TeskCameraDlgProc::SetThing(ReferenceTarget* thing) {
  if (thing && thing->ClassID() == TeskCamera::classDesc()->ClassID()) camera = static_cast<TeskCamera*>(thing);
}

// The procedure may be called while no camera is set, hence the first test. Returning 0 even for
// handled clicks leaves further processing to the host.
INT_PTR TeskCameraDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam, LPARAM) {
  if (!camera) return 0;
  if (msg == WM_INITDIALOG) {
    applyControlRules(camera, map, t);
  } else if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    switch (int(LOWORD(wParam))) {
      case tcc_guess_vertical: guessVerticalShift(camera); break;
      case tcc_guess_horizontal: guessHorizontalShift(camera); break;
      case tcc_lens_file_button: browseLensFile(camera, hWnd); break;
      default: break;
    }
  }
  return 0;
}

// One pass serves both maps that use the procedure, since enableItem() and showItem() pass over a
// control that the dialog lacks.
void applyControlRules(TeskCamera* camera, IParamMap2* map, TimeValue t) {
  IParamBlock2* pb = camera ? camera->pblock : nullptr;
  HWND w = map ? map->GetHWnd() : nullptr;
  if (!pb || !w) return;
  auto enable = [&](ParamID p, bool on) { map->Enable(p, on ? TRUE : FALSE); };
  const bool free = !cameraBeingCreated(camera);
  enable(pc_targeted, free);
  enableItem(w, tcc_targeted_label, free);

  const bool targeted = pb->GetInt(pc_targeted, 0) != 0;
  // A targeted camera shows its distance as plain text; a free one gets the edit box and spinner
  // in the same role, so exactly one of the two forms is visible.
  showItem(w, tcc_target_distance_text, targeted);
  showItem(w, tcc_target_distance_edit, !targeted);
  showItem(w, tcc_target_distance_spinner, !targeted);
  if (targeted)
    if (HWND text = GetDlgItem(w, tcc_target_distance_text))
      SetWindowTextA(text, FormatUniverseValue(camera->targetDistanceAt(hostTime())));

  // At most one shutter group is enabled; a type that matches none of the three values disables
  // them all.
  const int type = pb->GetInt(pc_type, t);
  enable(pc_shutter_speed, type == TUtils::shutterStill);
  enableItem(w, tcc_shutter_speed_label, type == TUtils::shutterStill);
  enable(pc_shutter_angle, type == TUtils::shutterMovie);
  enable(pc_shutter_offset, type == TUtils::shutterMovie);
  enableItem(w, tcc_shutter_angle_label, type == TUtils::shutterMovie);
  enableItem(w, tcc_shutter_offset_label, type == TUtils::shutterMovie);
  enable(pc_latency, type == TUtils::shutterVideo);
  enableItem(w, tcc_latency_label, type == TUtils::shutterVideo);

  enable(pc_lens_shift, pb->GetInt(pc_lens_shift_auto, t) == 0);
  enable(pc_vignetting_amount, pb->GetInt(pc_vignetting, t) != 0);

  const int distortion = pb->GetInt(pc_distortion_type, t);
  enableItem(w, tcc_lens_file_button, distortion == TUtils::lensFileModel);
  enableItem(w, tcc_lens_file_edit, distortion == TUtils::lensFileModel);
  enable(pc_lens_file, distortion == TUtils::lensFileModel);
  // Relies on the enumerators' order: the types below lensFileModel are the ones that take a
  // distortion amount.
  enableItem(w, tcc_distortion_label, distortion < TUtils::lensFileModel);
  enable(pc_distortion, distortion < TUtils::lensFileModel);
  // In dialog 101 this id is the temperature spinner: the temperature's rule below decides it.
  enableItem(w, tcc_distortion_map_label, distortion == TUtils::lensTexture);
  enable(pc_distortion_map, distortion == TUtils::lensTexture);

  // Temperature and colour exclude each other, so just one of the two controls accepts input;
  // field of view and focal length below follow the same pattern.
  const bool byTemperature = pb->GetInt(pc_whiteBalance_preset, t) == wbTemperature;
  enable(pc_temperature, byTemperature);
  enable(pc_whiteBalance, !byTemperature);

  const bool byFov = pb->GetInt(pc_specify_fov, t) != 0;
  enable(pc_fov, byFov);
  enable(pc_focal_length, !byFov);
}

IParamMap2* openRollout(TeskCamera* camera, int mapID) {
  if (!camera || !camera->pblock) return nullptr;
  IParamMap2* map = TeskCamera::classDesc()->GetParamMap(camera->pblock->GetDesc(), mapID);
  // The open rollouts may be another camera's.
  return map && map->GetHWnd() && map->GetParamBlock() == camera->pblock ? map : nullptr;
}

void refreshRollout(TeskCamera* camera, int mapID) {
  if (IParamMap2* map = openRollout(camera, mapID)) applyControlRules(camera, map, hostTime());
}

void guessVerticalShift(TeskCamera* camera) {
  INode* node = camera ? soleSelectedNode() : nullptr;
  if (!node) return;
  const Matrix3 tm = node->GetNodeTM(hostTime());
  const Point3 U = tm.GetRow(1), Z = tm.GetRow(2);
  // The horizontal part of the up axis gives the squared sine of the tilt. An up axis of (0, -0.6,
  // 0.8) gives q = 0.36, and a Z axis pointing downward, as when the camera looks up, makes the
  // shift +0.75.
  setShift(camera, pc_lens_shift, slope(U.x * U.x + U.y * U.y, Z.z < 0));
}

void guessHorizontalShift(TeskCamera* camera) {
  INode* node = camera ? soleSelectedNode() : nullptr;
  if (!node) return;
  const Matrix3 tm = node->GetNodeTM(hostTime());
  const Point3 X = tm.GetRow(0), Z = tm.GetRow(2);
  const float p = Z.x * Z.y;
  // The two candidates measure the turn from the two horizontal world axes, and the smaller one
  // wins. For X = (0.8, 0.6, 0) and Z = (0.6, -0.8, 0), p is -0.48, c1 is +1.33 and c2 is -0.75,
  // so -0.75 is set. If either is NaN the comparison fails and c2 is taken, which setShift() drops
  // unless it is finite.
  const float c1 = slope(X.x * X.x + X.z * X.z, p < 0);
  const float c2 = slope(X.y * X.y + X.z * X.z, p > 0);
  // An infinite candidate never wins against a finite one.
  setShift(camera, pc_lens_horShift, std::fabs(c2) > std::fabs(c1) ? c1 : c2);
}

void browseLensFile(TeskCamera* camera, HWND owner) {
  if (!camera || !camera->pblock) return;
  // The camera's own buffer is both the dialog's starting name and its result. A current path
  // longer than the buffer is cut, and cancelling changes only the buffer, not the parameter.
  char* path = camera->lensFileScratch();
  const MCHAR* current = camera->pblock->GetStr(pc_lens_file, 0);
  std::snprintf(path, TeskCamera::kLensPathBuffer, "%s", current ? current : "");
  // Label and pattern alternate, each ended by a zero; the literal's own terminator adds the
  // second zero that closes the list.
  static const char filters[] =
      "All lens files (*.lens;*.trlens)\0*.lens;*.trlens\0"
      "Lens file (*.lens)\0*.lens\0"
      "Tesk lens file (*.trlens)\0*.trlens\0"
      "All files (*.*)\0*.*\0";
  OPENFILENAMEA ofn;
  ofn.hwndOwner = owner;
  ofn.lpstrFilter = filters;
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = path;
  ofn.nMaxFile = TeskCamera::kLensPathBuffer;
  ofn.lpstrTitle = "Choose lens file";
  ofn.Flags = OFN_FILEMUSTEXIST;
  if (GetOpenFileNameA(&ofn)) camera->pblock->SetValue(pc_lens_file, 0, path);
}

void TeskCamera::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
  classDesc()->BeginEditParams(ip, this, flags, prev);
}

void TeskCamera::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
  // The descriptor closes the rollouts while the procedure still has its camera, and only then is
  // the pointer cleared.
  classDesc()->EndEditParams(ip, this, flags, next);
  // The procedure keeps no camera whose rollouts are closed (it may be deleted next).
  if (cameraDlgProc().camera == this) cameraDlgProc().camera = nullptr;
}
