/*
 * Provides a BRDF plug-in whose material is a DarkTree file evaluated by an external engine. The
 * parameters are bound into one settings record, and frameBegin turns that record into the frame's
 * state: a new engine with the file loaded, pools and a cache sized by the thread count, and
 * engine tags for the enabled tweaks. The tweaks can be resolved only once the engine has loaded
 * its file. Engine exceptions are caught here, and a failed load shows as material type 0.
 * frameEnd releases the frame's state, and the destructor does the same for a frame that was never
 * ended.
 */
#include "shading/materials/darktree/BRDFSimbiont.h"

#include "framework/PluginDescList.h"
#include "platform/core/AssetPath.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskTexture.h"
#include "platform/darktree/DteWrapper.h"
#include "shading/materials/darktree/DarkTreeEngine.h"

#include <array>
#include <string>

namespace TUtils {

namespace {

PluginClassDesc<BRDFSimbiont> simbiontDesc(2007121201, "BRDFSimbiont", {EXT_TESK_PLUGIN, EXT_BSDF});
SingleLibDesc libDesc("BRDFSimbiont", "DarkTree Simbiont BRDF plugin for Tesk", &simbiontDesc);

// The names and descriptions of the tweak groups, made once and kept for
// the life of the library (the parameter list keeps the pointers).
struct TweakTexts {
  std::string enable, name, intTex, floatTex, colorTex;
  std::string enableText, nameText, intText, floatText, colorText;
};

// The static array is built on the first call and never moves afterwards, which keeps the c_str()
// pointers taken from it valid. The index is not checked and must lie in 0 to darkTreeTweakCount -
// 1.
const TweakTexts& tweakTexts(int i) {
  static const std::array<TweakTexts, darkTreeTweakCount> texts = [] {
    std::array<TweakTexts, darkTreeTweakCount> t;
    for (int k = 0; k < darkTreeTweakCount; k++) {
      const std::string n = std::to_string(k);
      t[size_t(k)] = {"tweak_enable_" + n, "tweak_name_" + n, "tweak_int_" + n, "tweak_float_" + n,
                      "tweak_color_" + n, "Enable tweak " + n, "Tweak " + n + " name", "Tweak " + n + " int/bool value",
                      "Tweak " + n + " float value", "Tweak " + n + " color value"};
    }
    return t;
  }();
  return texts[size_t(i)];
}

}  // namespace

// Maps the engine's type number to the kind of value a tweak takes: 6 gives float, 3 gives int, 5
// gives colour. A number without a case, such as 4, gives tweakKindNone, the same as a tweak that
// could not be resolved.
int tweakKindOf(int engineType) {
  switch (engineType) {
    case 1:
    case 6:
    case 7: return tweakKindFloat;
    case 2:
    case 3: return tweakKindInt;
    case 5: return tweakKindColor;
    default: return tweakKindNone;
  }
}

void BRDFSimbiont::declareParams(ParamBlock<BRDFSimbiont> p) {
  using S = DarkTreeSettings;
  auto s = p.record(&BRDFSimbiont::settings);
  s.String("file", "", "DarkTree shaded (.dsts) file").hint("displayName=(File)").bind(&S::file);
  s.Plugin("uvwgen", EXT_UVWGEN, "The uvw space that will be used for DarkTree evaluation").bind(&S::uvwgen);
  s.Float("bump_scale", 1.0f, "Bump Scale").hint("displayName=(Bump Scale)").bind(&S::bumpScale);
  s.Float("near_camera_dist", 0.0f, "Near Camera Distance").hint("displayName=(Near)").bind(&S::nearDistance);
  s.Float("far_camera_dist", 5.0f, "Far Camera Distance").hint("displayName=(Far)").bind(&S::farDistance);
  for (int i = 0; i < darkTreeTweakCount; i++) {
    const TweakTexts& t = tweakTexts(i);
    // Binds group i to element i of the tweak array, so "tweak_float_2" ends up in
    // settings.tweaks[2].floatTex.
    auto g = s.element(&S::tweaks, size_t(i));
    g.Bool(t.enable.c_str(), false, t.enableText.c_str()).bind(&DarkTreeTweak::enabled);
    g.String(t.name.c_str(), "", t.nameText.c_str()).bind(&DarkTreeTweak::name);
    g.TextureInt(t.intTex.c_str(), t.intText.c_str()).bind(&DarkTreeTweak::intTex);
    g.TextureFloat(t.floatTex.c_str(), t.floatText.c_str()).bind(&DarkTreeTweak::floatTex);
    g.Texture(t.colorTex.c_str(), t.colorText.c_str()).bind(&DarkTreeTweak::colorTex);
  }
}

BRDFSimbiont::~BRDFSimbiont() {
  destroyEngine();
  cache.clear();
  pools.freeMem();
}

std::string BRDFSimbiont::tag() {
  const char* name = getPluginName();
  return std::string("[BRDFSimbiont] ") + (name ? name : "") + ": ";
}

// The pointer is cleared before the engine is destroyed, so a throwing dteDestroy leaves no stale
// pointer behind and a second call does nothing. frameBegin, frameEnd and the destructor can
// therefore all call it without checking.
void BRDFSimbiont::destroyEngine() {
  DteEngine* e = settings.engine;
  settings.engine = nullptr;
  if (!e) return;
  try {
    dteDestroy(e);
  } catch (...) {
    // Nothing to do about an engine that fails to go: it is gone for us.
  }
}

void BRDFSimbiont::frameBegin(TeskRenderer* renderer) {
  TeskBSDF::frameBegin(renderer);
  // An engine of a frame that was never ended goes first.
  destroyEngine();
  ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr;
  frameLog = log;
  // Built before the engine starts, because the messages from here on, including those of
  // resolveTweaks, are prefixed with it.
  frameTag = tag();
  // A relative name is looked for beside the scene, then in the working folder.
  const char* name = settings.file.ptr() ? settings.file.ptr() : "";
  std::string resolved = *name ? resolveAssetPath(name) : std::string();
  // A name that could not be resolved goes to the engine as typed; the messages below also quote
  // the typed name, not the resolved path.
  if (resolved.empty()) resolved = name;
  const char* path = resolved.c_str();
  const int threads = renderThreadCount(renderer);

  const bool started = initDarkTreeEngine(log, frameTag);
  // Set to 0 before the engine is tried, so that an engine that did not start or could not be
  // created counts as a failed load below.
  settings.materialType = 0;
  {
    // The inner braces end this guard right after the engine calls, before the outcome is
    // reported.
    const NumericLocaleGuard numbers;
    if (started) {
      try {
        settings.engine = dteCreate(threads, 0);
        if (settings.engine) {
          if (log) log->detail("%sDarkTree engine instance created\n", frameTag.c_str());
          dteLoad(settings.engine, path);
          settings.materialType = dteType(settings.engine);
        } else if (log) {
          log->warning("%sFailed to create DarkTree engine instance\n", frameTag.c_str());
        }
      } catch (const std::exception& e) {
        // If dteLoad threw, the engine itself still exists; it stays in settings until
        // destroyEngine runs, and type 0 marks its material as unusable.
        settings.materialType = 0;
        if (log) log->warning("%sError creating DarkTree engine instance: %s\n", frameTag.c_str(), e.what());
      } catch (...) {
        settings.materialType = 0;
        if (log) log->warning("%sError creating DarkTree engine instance\n", frameTag.c_str());
      }
    }
  }
  if (log) {
    // Type 0 also covers a null engine, so that case logs two warnings: the creation failure above
    // and this one.
    if (settings.materialType == 0)
      log->warning("%sDarkTree material \"%s\" failed to load.\n", frameTag.c_str(), name);
    else if (settings.materialType == darkTreeShadableType)
      log->message(0, "%sDarkTree material \"%s\" loaded.\n", frameTag.c_str(), name);
    else
      log->warning("%sDarkTree material \"%s\" is of invalid type.\n", frameTag.c_str(), name);
  }

  // Asked anew every frame: an earlier frame's generator may be gone.
  settings.uvw = settings.uvwgen ? uvwGenOf(settings.uvwgen) : nullptr;
  settings.evaluationScale = 0.0254f;
  pools.init(threads);
  cache.reset(threads);
  resolveTweaks(log);

  // Reset first, so that without a renderer the switches fall back to their defaults instead of
  // keeping the last frame's values.
  layerSettings.frame = MaterialFrameSwitches();
  if (renderer) {
    layerSettings.frame.read(renderer->getSequenceData());
    frameNumber = float(renderer->getFrameData().frameNumber);
    const TracePoint& c = renderer->getFrameData().camToWorld.offs;
    cameraPosition = Vector(float(c.x), float(c.y), float(c.z));
  }
  layerSettings.glossyTraceMode = settings.glossyTraceSwitch == 0 ? 2 : 1;
  layerSettings.glossySubdivs = settings.glossySubdivs;
  // Both flags start each frame cleared, so a report made in one frame does not carry over to the
  // next.
  reportedNotFinite = false;
  reportedThrow = false;
}

// Looks up tag and kind by name for the enabled tweaks. Without an engine it leaves tweakSlots at
// 0, so no slot counts as used.
void BRDFSimbiont::resolveTweaks(ProgressCallback* log) {
  settings.tweakSlots = 0;
  if (!settings.engine) return;
  const NumericLocaleGuard numbers;
  for (int i = 0; i < darkTreeTweakCount; i++) {
    DarkTreeTweak& t = settings.tweaks[i];
    if (!t.enabled) continue;
    // Ends as the highest enabled index plus one, not as a count: with tweaks 0 and 3 enabled it
    // is 4, and the disabled slots 1 and 2 lie below it.
    settings.tweakSlots = i + 1;
    const char* name = t.name.ptr() ? t.name.ptr() : "";
    try {
      // Both lookups share one try, so if the type query throws, the tag already stored is set
      // back to -1 as well.
      t.tag = dteTweak_AccessTag(settings.engine, name);
      t.kind = tweakKindOf(dteTweak_Type(settings.engine, name));
    } catch (...) {
      // A tweak the engine cannot answer for is not fed.
      t.tag = -1;
      t.kind = tweakKindNone;
      if (log) log->warning("%sDarkTree tweak \"%s\" could not be resolved; it is not used\n", frameTag.c_str(), name);
    }
  }
}

// Undoes frameBegin, with the base class's frameEnd last, mirroring its frameBegin, which ran
// first.
void BRDFSimbiont::frameEnd(TeskRenderer* renderer) {
  pools.freeMem();
  destroyEngine();
  cache.clear();
  TeskBSDF::frameEnd(renderer);
}

// The cast is unchecked, so bsdf must be null or a BumpBRDFSampler. What goes back to the pools is
// the BSDF it wraps, and a wrapper without one returns early.
void BRDFSimbiont::deleteBSDF(TeskContext& rc, BSDFSampler* bsdf, void*) {
  if (!bsdf) return;
  auto* wrapper = static_cast<BumpBRDFSampler*>(bsdf);
  if (!wrapper->baseBSDF) return;
  pools.giveBack(rc, wrapper->baseBSDF);
}

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
