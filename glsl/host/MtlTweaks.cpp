#include "glsl/host/MtlTweaks.h"

#include "glsl/host/engine/MtlGLSL.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "shading/brdflib/ErrorReport.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

bool hasExtension(const char* path, const char* ext) {
  const char* slash = std::strrchr(path, '/');
  const char* dot = std::strrchr(slash ? slash : path, '.');
  return dot && std::strcmp(dot, ext) == 0;
}

bool readFile(const char* path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

int MtlTweaks::sourceKind() {
  if (!mainBlock) return kSourceNone;
  if (mainBlock->GetMtl(glsl_material)) return kSourceMaterial;
  const char* file = mainBlock->GetStr(glsl_shader_file);
  if (!file || !*file) return kSourceNone;
  return hasExtension(file, ".xmsl") ? kSourceMetaSL : kSourceGLSL;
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

void MtlTweaks::noteSubTexmapIndex(int i) {
  if (pressedBlock == -1) return;
  if (pendingSubTexmap == -1) {
    pendingSubTexmap = i;
  } else if (pendingSubTexmap != i) {
    pendingSubTexmap = -1;
    pressedBlock = -1;
  }
}

// GLSL text and .pfrag archives; MetaSL projects come with their loader.
void MtlTweaks::loadShaderFile(bool restoring) {
  if (!mainBlock) return;
  clearMessage();
  const char* file = mainBlock->GetStr(glsl_shader_file);
  if (!file || !*file || sourceKind() != kSourceGLSL) return;
  std::string bytes;
  TUtils::ErrorReport* error = nullptr;
  if (!readFile(file, bytes))
    TUtils::makeErrorReport(error, nullptr, -1, "Cannot read the shader file %s", file);
  else if (hasExtension(file, ".pfrag"))
    error = engine().loadArchive(bytes.data(), bytes.size());
  else
    error = engine().compileSource(bytes.c_str());
  if (error) {
    setMessage("%s", error->message);
    error->release();
    return;
  }
  collectShaderTweaks();
  if (!restoring) rebuildTweakBlocks();
}

void MtlTweaks::loadShaderFromMaterial(bool) {
  if (mainBlock) clearMessage();
}

void MtlTweaks::postLoad() {
  if (mainBlock) {
    const char* file = mainBlock->GetStr(glsl_shader_file);
    if (file && *file)
      loadShaderFile(true);
    else if (mainBlock->GetMtl(glsl_material))
      loadShaderFromMaterial(true);
  }
  restoring = false;
  dataVersion = 2;
}

void MtlTweaks::collectShaderTweaks() {
  const shadervm::CompiledShader& shader = engine().getShader();
  if (!engine().isReady() || !shader.globals) return;
  tweakGroups.clear();
  texmapTweaks.freeMem();
  tweakGroups.emplace_back();
  std::vector<int> textures;
  collectTweaksOf(shader, tweakGroups.back(), textures);
  for (int e : textures) texmapTweaks.append({0, e});
}

void MtlTweaks::rebuildTweakBlocks() {
  deleteTweakBlocks();
  const int n = int(tweakGroups.size());
  tweakBlocks.setCount(n);
  for (int i = 0; i < n; i++) tweakBlocks[i] = nullptr;
  ParamBlockDesc2* desc = currentTweakDesc();
  for (int i = 0; i < n; i++) maker().ReplaceReference(i + 1, CreateParameterBlock2(desc, &maker()));
  for (int i = 0; i < n; i++) tweakGroups[size_t(i)].writeToBlock(tweakBlock(i));
}
