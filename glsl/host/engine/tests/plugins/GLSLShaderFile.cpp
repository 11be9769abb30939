/*
 * Compiles one GLSL file into an engine for the test plug-ins. An unreadable file and a source
 * that does not compile both end as one ErrorReport, so logging and release happen in a single
 * place.
 */
#include "glsl/host/engine/tests/plugins/GLSLShaderFile.h"

#include "framework/base/RegularFile.h"
#include "glsl/host/engine/MtlGLSL.h"
#include "platform/core/AssetPath.h"
#include "platform/core/TeskRenderer.h"
#include "platform/glslfront/ShaderLang.h"
#include "shading/brdflib/ErrorReport.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace TUtils {

namespace {
constexpr size_t kPathRoom = 4096;  // what the scene's folder may add to a name
}

bool loadShaderFile(::Plugin& owner, MtlGLSL& engine, const char* file, TeskRenderer* renderer) {
  const char* name = owner.getPluginName();
  PluginDesc* desc = owner.getPluginDesc();
  engine.objectName = std::string(desc && desc->getName() ? desc->getName() : "plug-in") + " \"" + (name ? name : "") + "\"";
  ErrorReport* report = nullptr;
  // The core's string stays in the core's heap: the path is found in a copy.
  std::vector<char> path(std::strlen(file) + kPathRoom, '\0');
  // No terminator is copied: the vector is zero-filled and longer than the name, so the copy
  // already ends in a null.
  std::memcpy(path.data(), file, std::strlen(file));
  checkAssetPath(path.data(), int(path.size()), nullptr);
  std::string text, why;
  if (!readRegularFile(path.data(), glslfront::kMaxShaderFileBytes, "a shader", text, why)) {
    // Closes the quote that the format string below opens: a.frag gives Cannot open file "a.frag":
    // and then the reason.
    const std::string named = std::string(file) + "\": " + why;
    makeErrorReport(report, nullptr, -1, "Cannot open file \"%s", named.c_str());
  } else {
    report = engine.compileSource(text.c_str());
  }
  // A null report is the only sign of success on either branch.
  if (!report) return true;
  const std::string about = parameterLabel(owner, "shader_file");
  logErrorReport(renderer->getSequenceData().progress, report, about.c_str());
  report->release();
  return false;
}

}  // namespace TUtils
