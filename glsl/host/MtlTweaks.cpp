/*
 * Keeps one shader, its tweak groups and its parameter blocks in step with the source chosen in
 * the main block. loadShaderFile and loadShaderFromMaterial clear the other source, call the
 * matching loader and pass its result to finishLoad, which unloads on failure. The loaders call
 * back into the collect functions to fill tweakGroups and texmapTweaks, then into
 * rebuildTweakBlocks unless saved blocks are being restored. The notificationsOff flag covers
 * changes made here to the source parameters, which would otherwise reach the shell like a new
 * choice by the user.
 */
#include "glsl/host/MtlTweaks.h"

#include "framework/base/MemoryDiagnostics.h"
#include "glsl/host/MetaSLServices.h"
#include "glsl/host/ShaderSources.h"
#include "glsl/host/engine/MtlGLSL.h"
#include "glsl/host/TeskGLSLClasses.h"
#include "platform/host/sdk/BitmapTex.h"
#include "platform/host/sdk/HostWindow.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/sdk/Mtl.h"
#include "shading/brdflib/ErrorReport.h"

#include <cstring>

namespace {

bool extensionIs(const char* path, const char* ext) { return std::strcmp(PathParts(path).extension, ext) == 0; }

}  // namespace

int MtlTweaks::sourceKind() {
  if (!mainBlock) return kSourceNone;
  // The material is looked at first and wins over a file name, so loadShaderFile has to clear it
  // for the file to count.
  if (mainBlock->GetMtl(glsl_material)) return kSourceMaterial;
  const char* file = mainBlock->GetStr(glsl_shader_file);
  if (!file || !*file) return kSourceNone;
  // The comparison is case-sensitive, and any other file counts as GLSL, .pfrag archives included.
  return extensionIs(file, ".xmsl") ? kSourceMetaSL : kSourceGLSL;
}

int MtlTweaks::maxTweaksPerBlock() {
  switch (sourceKind()) {
    case kSourceGLSL: return kTweakSlotsGLSL;
    case kSourceMetaSL: return kTweakSlotsMetaSL;
    default: return 0;
  }
}

IParamBlock2* MtlTweaks::tweakBlock(int i) {
  return engine().isReady() && i >= 0 && i < tweakBlocks.count() ? tweakBlocks[i] : nullptr;
}

// While pressedBlock is set, the first index is remembered and may repeat. A different one cancels
// both values: 3, 3 keeps 3, but 3, 5 resets them to -1, and later calls are ignored.
void MtlTweaks::noteSubTexmapIndex(int i) {
  if (pressedBlock == -1) return;
  if (pendingSubTexmap == -1) {
    pendingSubTexmap = i;
  } else if (pendingSubTexmap != i) {
    pendingSubTexmap = -1;
    pressedBlock = -1;
  }
}

// The loader by the file's extension; a path whose parts do not fit the
// splitter's fields is not opened.
void MtlTweaks::loadShaderFile(bool restoring) {
  if (!mainBlock) return;
  setQuietly(glsl_material, static_cast<Mtl*>(nullptr));
  clearMessage();
  const char* file = mainBlock->GetStr(glsl_shader_file);
  // A restoring load keeps the blocks it came with, since rebuilding would replace the saved
  // values.
  const bool rebuild = !restoring;
  const PathParts parts(file ? file : "");
  TUtils::ErrorReport* error = nullptr;
  if (!file || !*file) {
    TUtils::makeErrorReport(error, nullptr, -1, "No shader file specified");
  } else if (parts.cut) {
    TUtils::makeErrorReport(error, nullptr, -1, "Could not open %s", file);
  } else if (std::strcmp(parts.extension, ".xmsl") == 0) {
    error = openMetaSLFile(*this, file);
    if (!error) error = compileMetaSLNode(*this, rebuild);
  } else if (std::strcmp(parts.extension, ".pfrag") == 0) {
    error = loadCompiledShaderFile(*this, file, rebuild);
  } else {
    error = loadGLSLSourceFile(*this, file, rebuild);
  }
  finishLoad(error);
}

void MtlTweaks::loadShaderFromMaterial(bool restoring) {
  if (!mainBlock) return;
  setQuietly(glsl_shader_file, "");
  clearMessage();
  TUtils::ErrorReport* error = openMetaSLFromMaterial(*this, mainBlock->GetMtl(glsl_material));
  if (!error) error = compileMetaSLNode(*this, !restoring);
  finishLoad(error);
}

// A failure is shown and leaves no shader and no tweaks, but the message
// and the file the user chose.
void MtlTweaks::finishLoad(TUtils::ErrorReport* error) {
  if (!error) return;
  reportLoadError(*this, error);
  error->release();
  unloadShader(kKeepMessage | kKeepShaderFile);
}

void MtlTweaks::setQuietly(int id, const char* value) {
  // The former state is put back rather than false, so a call inside an already quiet stretch does
  // not end it.
  const bool was = notificationsOff;
  notificationsOff = true;
  mainBlock->SetValue(ParamID(id), 0, value);
  notificationsOff = was;
}

void MtlTweaks::setQuietly(int id, Mtl* value) {
  const bool was = notificationsOff;
  notificationsOff = true;
  mainBlock->SetValue(ParamID(id), 0, value);
  notificationsOff = was;
}

void MtlTweaks::unloadShader(int flags) {
  if (mainBlock) {
    const bool was = notificationsOff;
    notificationsOff = true;
    closeMetaSLProject();
    engine().unload();
    texmapTweaks.freeMem();
    deleteTweakBlocks();
    if (!(flags & kKeepShaderFile)) mainBlock->SetValue(glsl_shader_file, 0, "");
    mainBlock->SetValue(glsl_material, 0, static_cast<Mtl*>(nullptr));
    notificationsOff = was;
  }
  tweakGroups.clear();
  if (!(flags & kKeepMessage)) clearMessage();
}

void MtlTweaks::selectShaderNode() {
  if (!mainBlock || !mainMap) return;
  HWND list = GetDlgItem(mainMap->GetHWnd(), kShaderNodeListControl);
  if (!list) return;
  const LRESULT chosen = SendMessageA(list, CB_GETCURSEL, 0, 0);
  if (chosen < 0) return;
  auto* node = reinterpret_cast<MI::MSDK::INode*>(SendMessageA(list, CB_GETITEMDATA, WPARAM(chosen), 0));
  if (!node || node == selectedNode) return;
  selectedNode = node;
  for (int i = 0; i < nodes.count(); i++)
    if (nodes[i] == node) selectedNodeIndex = i;  // the index a scene stores
  clearMessage();
  // Unlike finishLoad, this leaves the project open after a failure, so that another node can
  // still be picked from the list.
  if (TUtils::ErrorReport* error = compileMetaSLNode(*this, true)) {
    reportLoadError(*this, error);  // the node stays chosen, without a shader
    error->release();
  }
}

void MtlTweaks::closeMetaSLProject() {
  for (int i = 0; i < nodes.count(); i++) nodes[i]->release();
  nodes.setCount(0);
  if (project) project->close();
  project.reset(nullptr);
  // It only borrows from `nodes`, released above. selectedNodeIndex stays, because selectNode can
  // reuse it during a restore.
  selectedNode = nullptr;
}

// Keeps the parameters that the engine's compiled shader knows, so compileSource must have
// succeeded first. Groups left empty are dropped and get no block, which keeps group i paired with
// block i.
void MtlTweaks::collectNodeTweaks() {
  if (!selectedNode) return;
  tweakGroups.clear();
  texmapTweaks.freeMem();
  std::vector<TweakGroup> collected;
  collectNodeParameters(selectedNode, collected);
  for (TweakGroup& g : collected) {
    TweakGroup kept;
    kept.name = g.name;
    for (TweakEntry& e : g.entries) {
      e.variableId = vmCompiledShaderGetVarId(&engine().getShader(), e.variableName.c_str(), 1);
      if (e.variableId == -1 || e.kind == kTweakUnsupported) {
        TUtils::debugPrintf("Tweak %s is not present in the bytecode; skipping it\n", e.variableName.c_str());
        continue;
      }
      kept.entries.push_back(e);
      // `kept` is pushed after this loop, so the present size is the index it will get: the third
      // kept entry of the second kept group is noted as {1, 2}.
      if (e.kind == kTweakTexture) texmapTweaks.append({int32_t(tweakGroups.size()), int32_t(kept.entries.size() - 1)});
    }
    if (!kept.entries.empty()) tweakGroups.push_back(std::move(kept));
  }
}

void MtlTweaks::postLoad() {
  if (mainBlock) {
    const char* file = mainBlock->GetStr(glsl_shader_file);
    if (file && *file)
      loadShaderFile(true);
    else if (mainBlock->GetMtl(glsl_material))
      loadShaderFromMaterial(true);
  }
  // Cleared after the load, because selectNode reads it to decide whether the stored node index
  // counts.
  restoring = false;
  // Needs the groups that the load above has found.
  if (dataVersion == 1) upgradeTexmapTweaks();
  dataVersion = kShellDataVersion;
}

// Version 1 kept a texture tweak's bitmap in the slot's bitmap parameter;
// it becomes a bitmap texture map in the slot's texture-map parameter.
void MtlTweaks::upgradeTexmapTweaks() {
  for (int i = 0; i < int(tweakGroups.size()) && i < tweakBlocks.count(); i++) {
    IParamBlock2* block = tweakBlocks[i];
    if (!block) continue;
    const std::vector<TweakEntry>& entries = tweakGroups[size_t(i)].entries;
    for (int r = 0; r < int(entries.size()); r++) {
      if (entries[size_t(r)].kind != kTweakTexture) continue;
      const char* bitmap = block->GetStr(ParamID(tweakParamId(r, kSlotOldBitmap)));
      BitmapTex* map = nullptr;
      if (bitmap && *bitmap) {
        map = NewDefaultBitmapTex();
        if (map) map->SetMapName(bitmap);
      }
      block->SetValue(ParamID(tweakParamId(r, kSlotTexmap)), 0, static_cast<Texmap*>(map));
    }
  }
}

MtlTweaks* tweaksOf(Animatable* object) {
  if (!object) return nullptr;
  const Class_ID id = object->ClassID();
  // The class id settles the concrete type; from there the compiler can convert to the MtlTweaks
  // part, which a static_cast straight from Animatable could not reach.
  if (id == TeskGLSLTex::classDesc()->ClassID()) return static_cast<TeskGLSLTex*>(object);
  if (id == TeskGLSLMtl::classDesc()->ClassID()) return static_cast<TeskGLSLMtl*>(object);
  return nullptr;
}

void MtlTweaks::collectShaderTweaks() {
  const shadervm::CompiledShader& shader = engine().getShader();
  if (!engine().isReady() || !shader.globals) return;
  tweakGroups.clear();
  texmapTweaks.freeMem();
  // One group holds the whole shader's tweaks, so texture references carry group 0, and a rebuild
  // makes one block even when there are no tweaks.
  tweakGroups.emplace_back();
  std::vector<int> textures;
  collectTweaksOf(shader, tweakGroups.back(), textures);
  for (int e : textures) texmapTweaks.append({0, e});
}

// Needs the groups collected and the source parameters set, since those pick the descriptor.
// Reference 0 is the main block, so block i goes in as i + 1. Values are written last, through
// tweakBlock, which answers null unless the engine is ready.
void MtlTweaks::rebuildTweakBlocks() {
  deleteTweakBlocks();
  const int n = int(tweakGroups.size());
  tweakBlocks.setCount(n);
  for (int i = 0; i < n; i++) tweakBlocks[i] = nullptr;
  ParamBlockDesc2* desc = currentTweakDesc();
  for (int i = 0; i < n; i++) maker().ReplaceReference(i + 1, CreateParameterBlock2(desc, &maker()));
  for (int i = 0; i < n; i++) tweakGroups[size_t(i)].writeToBlock(tweakBlock(i));
}
