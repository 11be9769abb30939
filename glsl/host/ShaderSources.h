// The loaders of a GLSL texture map's or material's shader: GLSL text, a
// precompiled .pfrag archive, a .xmsl MetaSL project, the MetaSL graph of
// another host material, and the compile of the chosen MetaSL node through
// the mental mill compiler and the MetaSL back end. Each returns null on
// success or a report (code -1, no context) that the caller releases; the
// engine's own reports pass through unchanged. reportLoadError shows a
// failure in the object's message and the render's log. Main thread.
#pragma once

class Mtl;
class MtlTweaks;
namespace TUtils {
struct ErrorReport;
}

// The longest text of a report shown.
constexpr int kLoadErrorTextBytes = 5000;

TUtils::ErrorReport* loadGLSLSourceFile(MtlTweaks& obj, const char* path, bool rebuild);
TUtils::ErrorReport* loadCompiledShaderFile(MtlTweaks& obj, const char* path, bool rebuild);
// Opens a project and selects a node (no compile).
TUtils::ErrorReport* openMetaSLFile(MtlTweaks& obj, const char* path);
TUtils::ErrorReport* openMetaSLFromMaterial(MtlTweaks& obj, Mtl* material);
TUtils::ErrorReport* compileMetaSLNode(MtlTweaks& obj, bool rebuild);
void reportLoadError(MtlTweaks& obj, const TUtils::ErrorReport* holder);
