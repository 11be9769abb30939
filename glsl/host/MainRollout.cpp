// The main rollout's labels, node list and enabled states, the shell's
// "Open Containing Folder" and "Save compiled shader".
#include "glsl/host/MetaSLServices.h"
#include "glsl/host/MtlTweaks.h"
#include "glsl/host/SkelTexParamDlg.h"
#include "glsl/host/engine/MtlGLSL.h"
#include "platform/glslfront/ShaderLang.h"
#include "platform/host/sdk/HostDialogs.h"
#include "platform/host/sdk/HostWindow.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/sdk/Mtl.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kSaveCaption = "Save";
// Counts the terminating null. The path buffer and the limit given to the dialog both use it, so
// they cannot drift apart.
constexpr int kSavePathSize = 260;

void showSaveProblem(const char* text) { MessageBoxA(nullptr, text, kSaveCaption, MB_ICONINFORMATION); }

// Writes all of `data` to a new file at `path`; a failed open, write, flush
// or close is a failure, and a failure after the open leaves no file behind.
bool writeArchiveFile(const char* path, const void* data, uint32_t size) {
  FILE* f = std::fopen(path, "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  // The call stands left of && so that it runs even after a failed write. With ok first, a failure
  // would skip fclose too and leak the file.
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) std::remove(path);
  return ok;
}

}  // namespace

// Uses mainBlock unchecked, as do several of the helpers below; refreshMainRollout tests it before
// calling them.
void MtlTweaks::showShaderFileName(IParamMap2* map) {
  const char* file = mainBlock->GetStr(glsl_shader_file);
  std::string text = "None";
  if (file && *file) {
    const PathParts parts(file);
    text = std::string(parts.baseName) + parts.extension;
  }
  map->SetText(glsl_shader_file, text.c_str());
}

void MtlTweaks::showMaterialName(IParamMap2* map) {
  Mtl* m = mainBlock->GetMtl(glsl_material);
  map->SetText(glsl_material, m ? m->GetName().data() : "None");
}

void MtlTweaks::fillShaderNodeList(IParamMap2* map) {
  HWND list = GetDlgItem(map->GetHWnd(), kShaderNodeListControl);
  if (!list) return;
  SendMessageA(list, CB_RESETCONTENT, 0, 0);
  int shown = 0;
  if (nodes.count() == 0) {
    SendMessageA(list, CB_ADDSTRING, 0, LPARAM("None"));
    SendMessageA(list, CB_SETITEMDATA, 0, 0);
  } else {
    for (int i = 0; i < nodes.count(); i++) {
      MI::MSDK::INode* node = nodes[i];
      if (!node) continue;
      SendMessageA(list, CB_ADDSTRING, 0, LPARAM(node->name()));
      // The position counts entries added, not nodes passed, so a skipped null node does not shift
      // the pointers: with nodes A, null, B, the pointer to B goes to entry 1.
      SendMessageA(list, CB_SETITEMDATA, WPARAM(shown++), LPARAM(node));
      if (node == selectedNode) selectedNodeIndex = i;
    }
  }
  // An index left over from a longer list falls back to 0, which for an empty node list is the
  // "None" entry.
  if (selectedNodeIndex < 0 || selectedNodeIndex >= nodes.count()) selectedNodeIndex = 0;
  // Posted rather than sent: the selection is made when the message queue is next processed, after
  // this method has returned.
  PostMessageA(list, CB_SETCURSEL, WPARAM(selectedNodeIndex), 0);
}

void MtlTweaks::enableBuiltInParams(IParamMap2* map) {
  const TUtils::MtlGLSL& e = engine();
  // An id of -1 marks a variable the shader does not have; its control is greyed because the value
  // would go nowhere.
  map->Enable(glsl_refraction_ior, e.refractedIorId != -1);
  map->Enable(glsl_incident_ior, e.incidentIorId != -1);
  map->Enable(glsl_animation_time, e.animationTimeId != -1);
}

void MtlTweaks::updateClampControl(IParamMap2* map) {
  map->Enable(glsl_clamping_limit, mainBlock->GetInt(glsl_clamp_result) != 0);
}

void MtlTweaks::showTweakTexmapName(int block, int id) {
  SkelTexParamDlg& dlg = getSkelTexParamDlg();
  if (block < 0 || block >= tweakBlocks.count() || !tweakBlocks[block]) return;
  IParamBlock2* pb = tweakBlocks[block];
  for (int i = 0; i < dlg.tweakMaps.count(); i++) {
    IParamMap2* map = dlg.tweakMaps[i];
    // The rollout is found by the parameter block it shows. If none shows this block, there is no
    // label to update and the loop ends without effect.
    if (!map || map->GetParamBlock() != pb) continue;
    Texmap* t = pb->GetTexmap(ParamID(id), 0);
    map->SetText(ParamID(id), t ? t->GetFullName().data() : "None");
    return;
  }
}

bool MtlTweaks::updateExportButton(IParamMap2* map) {
  const bool on = engine().isReady() && sourceKind() == kSourceGLSL;
  if (HWND button = GetDlgItem(map->GetHWnd(), kExportControl)) EnableWindow(button, on);
  // The answer depends on the engine and the source kind alone, so it holds even when the rollout
  // has no such button.
  return on;
}

bool MtlTweaks::refreshMainRollout() {
  if (!mainMap || !mainBlock) return false;
  showShaderFileName(mainMap);
  showMaterialName(mainMap);
  fillShaderNodeList(mainMap);
  enableBuiltInParams(mainMap);
  updateClampControl(mainMap);
  return updateExportButton(mainMap);
}

// The folder goes to the shell only when it is one: a scene-given path
// never makes the shell open a file or run a program.
void MtlTweaks::openContainingFolder() {
  const char* file = mainBlock ? mainBlock->GetStr(glsl_shader_file) : nullptr;
  // The folder is whatever precedes the last backslash; a name without one has no folder to open.
  const char* cut = file ? std::strrchr(file, '\\') : nullptr;
  if (!cut) return;
  const std::string folder(file, size_t(cut - file));
  struct stat st;
  if (folder.empty() || stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  ShellExecuteA(nullptr, "open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

// Problems reach the user through message boxes, not through the result, which is 0 when the
// dialog is cancelled and otherwise what ShExFreeArchive returns.
int MtlTweaks::exportCompiledShader() {
  char path[kSavePathSize] = {};
  // Pairs of label and pattern, each ended by a null. The literal's own terminator supplies the
  // second null that closes the list.
  static const char kFilter[] = "Precompiled fragment shaders (*.pfrag)\0*.pfrag\0All Files (*.*)\0*.*\0";
  OPENFILENAMEA ofn;
  ofn.lpstrFilter = kFilter;
  ofn.lpstrFile = path;
  ofn.nMaxFile = kSavePathSize;
  ofn.lpstrDefExt = "pfrag";
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_EXPLORER | OFN_ENABLESIZING;
  if (!GetSaveFileNameA(&ofn)) return 0;
  glslfront::ShArchive* archive = nullptr;
  if (glslfront::ShExStoreShader(engine().frontEnd, &archive) != 0 || !archive) {
    showSaveProblem("Failed to export the shader.");
  } else {
    // These bytes are obtained from the archive, so it is freed only after the file has been
    // written.
    const void* data = nullptr;
    uint32_t size = 0;
    glslfront::ShExGetArchiveData(archive, &data, &size);
    if (!writeArchiveFile(path, data, size)) {
      // The fixed words take 16 characters, so with a full path of 259 and the null the text needs
      // 276 of the 292 bytes.
      char text[kSavePathSize + 32];
      std::snprintf(text, sizeof text, "Failed to save %s.", path);
      showSaveProblem(text);
    }
  }
  return glslfront::ShExFreeArchive(archive);
}

namespace {

// The library's "&Shader" menu: a pop-up with its commands.
constexpr UINT kMenuReload = 40002, kMenuClear = 40003, kMenuOpenFolder = 40004;

// The outer menu is never shown; it only owns the pop-up. Once appended, the pop-up is destroyed
// along with it, so callers destroy just the returned handle.
HMENU makeShaderMenu() {
  HMENU bar = CreatePopupMenu();
  HMENU popup = CreatePopupMenu();
  AppendMenuA(popup, MF_STRING, kMenuClear, "&Clear");
  AppendMenuA(popup, MF_STRING, kMenuReload, "&Reload");
  AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(popup, MF_STRING, kMenuOpenFolder, "Open Containing Folder");
  AppendMenuA(bar, MF_POPUP, uintptr_t(popup), "&Shader");
  return bar;
}

}  // namespace

void MtlTweaks::showShaderMenu(int controlId, DWORD pos, HWND owner) {
  HMENU bar = makeShaderMenu();
  HMENU popup = GetSubMenu(bar, 0);
  if (!popup) {
    DestroyMenu(bar);
    return;
  }
  const int kind = sourceKind();
  // The commands apply only when the clicked control is the one the current shader came from: the
  // file control for MetaSL or GLSL, the material control for a material.
  const bool live = ((kind == kSourceMetaSL || kind == kSourceGLSL) && controlId == kShaderFileControl) ||
                    (kind == kSourceMaterial && controlId == kMaterialControl);
  if (!live)
    for (UINT id : {kMenuClear, kMenuReload, kMenuOpenFolder}) EnableMenuItem(popup, id, MF_BYCOMMAND | MF_GRAYED);
  // Both halves are read as signed, since screen coordinates are negative on a monitor left of or
  // above the main one: 0xFFF6 is -10, not 65526.
  const int x = int16_t(pos & 0xFFFF), y = int16_t(pos >> 16);
  // TPM_RETURNCMD makes the call return the chosen id instead of sending a command message to the
  // owner. A dismissed menu gives 0 and ends in the default case.
  switch (TrackPopupMenu(popup, TPM_RIGHTBUTTON | TPM_RETURNCMD, x, y, 0, owner, nullptr)) {
    case kMenuClear: unloadShader(0); break;
    case kMenuReload:
      if (kind == kSourceMaterial) loadShaderFromMaterial(false);
      else if (kind == kSourceMetaSL || kind == kSourceGLSL) loadShaderFile(false);
      break;
    case kMenuOpenFolder: openContainingFolder(); break;
    default: break;
  }
  DestroyMenu(bar);
}
