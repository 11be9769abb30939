// BRDFSimbiont (tesk_BRDFSimbiont): a BRDF whose surface is a DarkTree
// material file, shaded by the DarkTree engine (libdte_wrapper). At every
// frame start it starts the engine once per process, creates an engine
// instance for the render threads, loads `file` (numbers read in the "C"
// numeric locale of the calling thread only) and resolves the enabled
// tweaks: named inputs of the material, each fed per shading point by an
// integer, float or colour texture. At a shading point (newBSDF,
// DarkTreeEvaluation.cpp) it asks the engine for its output channels and
// lends the core a six-layer MyBSDF inside a bump wrapper; a material that
// did not load, or is not of the shadable type 4, shades an opaque red
// diffuse surface.
//
// Errors: what the engine throws is caught where it is called and reported
// ("[BRDFSimbiont] <name>: ..."); shading goes on with the fallback surface.
// Threads: frameBegin and frameEnd run while nothing shades; newBSDF and
// deleteBSDF run on every render thread at once on that thread's pool and
// cache table, and share the frame's engine instance.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/TeskBSDF.h"
#include "framework/base/CharString.h"
#include "shading/brdflib/BRDFPool.h"
#include "shading/materials/darktree/DarkTreeBSDF.h"

#include <atomic>
#include <string>

struct DteEngine;
struct DteRequest;
struct DteTweak;

namespace TUtils {

class TextureInterface;
class TextureFloatInterface;
class TextureIntInterface;
class UVWGenInterface;

inline constexpr int darkTreeTweakCount = 12;
// The material type the plug-in shades.
inline constexpr int darkTreeShadableType = 4;

// How a tweak is fed (from the engine's tweak type).
enum DarkTreeTweakKind : int { tweakKindNone = 0, tweakKindFloat = 1, tweakKindInt = 2, tweakKindColor = 5 };
// The kind for the engine's tweak type code: 1, 6, 7 float; 2, 3 integer; 5 colour; else none.
int tweakKindOf(int engineType);

struct DarkTreeTweak {
  int enabled = 0;                          // "tweak_enable_<i>"
  CharString name;                          // "tweak_name_<i>"
  TextureIntInterface* intTex = nullptr;    // "tweak_int_<i>"
  TextureFloatInterface* floatTex = nullptr;  // "tweak_float_<i>"
  TextureInterface* colorTex = nullptr;     // "tweak_color_<i>"
  int tag = -1;                             // the engine's access tag, set at frame start
  int kind = tweakKindNone;                 // set at frame start
};

struct DarkTreeSettings {
  CharString file;               // "file"
  PluginBase* uvwgen = nullptr;  // "uvwgen"
  float bumpScale = 1;           // "bump_scale"
  float nearDistance = 0;        // "near_camera_dist"
  float farDistance = 1000;      // "far_camera_dist" (the list's default 5 replaces it)
  int glossyTraceSwitch = 0;     // 0: the glossy layers' trace mode 2, else 1
  int glossySubdivs = 8;
  int lightLayer = 1;
  float sceneUnit = -1;          // metres per scene unit: none, so the evaluation scale is fixed
  UVWGenInterface* uvw = nullptr;  // uvwgen's, found at frame start
  DarkTreeTweak tweaks[darkTreeTweakCount];
  DteEngine* engine = nullptr;
  int tweakSlots = 0;            // one more than the highest enabled tweak
  float evaluationScale = 0.0254f;
  int materialType = 0;
};

class BRDFSimbiont : public TeskBSDF {
public:
  explicit BRDFSimbiont(TeskPluginDesc* desc) : TeskBSDF(desc) {}
  ~BRDFSimbiont() override;
  static void declareParams(ParamBlock<BRDFSimbiont> p);

  void renderBegin(TeskRenderer*) override {}
  void renderEnd(TeskRenderer*) override {}
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;

  // evaluateDarkTree: the outer bump wrapper of a pooled MyBSDF; null
  // outside the frame (no pools). The context is restored exactly.
  BSDFSampler* newBSDF(TeskContext& rc, int flags, void*) override;
  // The MyBSDF behind the wrapper back to the calling thread's pool.
  void deleteBSDF(TeskContext& rc, BSDFSampler* bsdf, void*) override;

  DarkTreeSettings settings;
  PerThreadPools<MyBSDF> pools;
  EvalCache cache;

private:
  // "[BRDFSimbiont] <name>: ".
  std::string tag();
  void resolveTweaks(ProgressCallback* log);
  void destroyEngine();
  // One channel into out (three floats); false (out untouched) when the
  // engine threw or answered a value that is not finite, which is reported
  // once per frame.
  bool evaluate(float* out, DteRequest& request, int channel, const DteTweak* tweaks, int count);

  DarkTreeLayerSettings layerSettings;
  ProgressCallback* frameLog = nullptr;
  std::string frameTag;
  std::atomic<bool> reportedNotFinite{false}, reportedThrow{false};
  float frameNumber = 0;
  Vector cameraPosition;
};

}  // namespace TUtils
