/*
 * Ties each named parameter to a member, then hands the values to the embedded bake engine when
 * the render's settings are collected. The members are filled first, the engine is registered with
 * the sequence data, and the values are copied across. Mode, band count and file format are
 * checked on the way, and what the chosen mode does not use reaches the engine as 0.
 */
#include "sh/plugins/SphericalHarmonicsExporterSettings.h"

#include "framework/base/PluginDesc.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskSequenceData.h"
#include "sh/ShBasis.h"

namespace TUtils {

namespace {

constexpr int maxBands = maxShHighestBand + 1;
// What a value out of range gives way to: the parameters' defaults.
constexpr int defaultBands = 4, defaultMode = 0, defaultFileFormat = 0;

// What each mode bakes: with the object's own space (modes 0 and 2 bake one
// object), with bounces, hit records and their budget (modes 2 and 3).
struct ModeRow {
  bool oneObject;
  bool interreflected;
};
constexpr ModeRow modeRows[4] = {{true, false}, {false, false}, {true, true}, {false, true}};

}  // namespace

// The defaults of `bands`, `mode` and `file_format` stand here, in the member initialisers and in
// the constants used for refused values; change them together.
void SphericalHarmonicsExporterSettings::declareParams(ParamBlock<SphericalHarmonicsExporterSettings> p) {
  using S = SphericalHarmonicsExporterSettings;
  p.Bool("anim_on", false).bind(&S::animOn);
  p.Int("mode", 0).bind(&S::mode);
  p.Int("bands", 4).bind(&S::bands);
  p.Int("subdivs", 50).bind(&S::subdivs);
  p.Int("bounces", 1).bind(&S::bounces);
  p.Float("ray_bias", 0.001f).bind(&S::rayBias);
  p.String("file_name", "C:\\temp").bind(&S::fileName);
  p.Int("file_format", 0).bind(&S::fileFormat);
  p.Bool("per_normal", false).bind(&S::perNormal);
  p.Bool("hit_recording", false).bind(&S::hitRecording);
  p.Int("max_mem_usage", 2000).bind(&S::maxMemUsage);
  p.Bool("object_space", false).bind(&S::objectSpace);
  p.Bool("adaptive_on", false).bind(&S::adaptiveOn);
  p.Float("adaptive_thresh", 0.1f).bind(&S::adaptiveThresh);
  p.Int("adaptive_depth", 3).bind(&S::adaptiveDepth);
  p.Float("adaptive_edge", 0.1f).bind(&S::adaptiveEdge);
  p.Bool("save_obj", false).bind(&S::saveObj);
  p.Plugin("node", 0, "Node of the mesh").bind(&S::node);
}

void SphericalHarmonicsExporterSettings::setupSequenceData(TeskSequenceData& sdata) {
  // Has to run first: the checks and copies below read the bound members.
  evaluateParams();
  sdata.globalLightManager = &engine;
  sdata.globalLightExport = 1;
  const char* name = getPluginName() ? getPluginName() : "";
  // Only reports. The replacement value is already chosen by the caller, so it applies even when
  // there is no progress callback.
  auto refuse = [&](const char* param, int value, const char* range, int used) {
    if (sdata.progress)
      sdata.progress->warning("plugin \"%s\", parameter \"%s\": %d is not %s; the bake takes %d\n", name, param, value,
                              range, used);
  };
  ShExporter& e = engine;
  e.pluginName = name;
  // The limit keeps the square below within a 32-bit int: 46340 * 46340 is 2147395600, while 46341
  // squared would overflow. The message below spells the limit out, so it must follow maxBands.
  const int usedBands = bands >= 1 && bands <= maxBands ? bands : defaultBands;
  if (usedBands != bands) refuse("bands", bands, "from 1 to 46340", usedBands);
  e.maxBand = usedBands - 1;
  e.numCoeffs = usedBands * usedBands;
  e.animOn = animOn;
  e.subdivs = subdivs;
  e.rayBias = rayBias;
  e.fileName = fileName;
  e.perNormal = perNormal;
  e.node = node;
  // A null node, or one that is no Plugin, makes the cast give null, and the engine gets an empty
  // name.
  const Plugin* nodePlugin = dynamic_cast<Plugin*>(node);
  e.nodeName = nodePlugin && nodePlugin->getPluginName() ? nodePlugin->getPluginName() : "";
  e.adaptiveOn = adaptiveOn;
  e.adaptiveThresh = adaptiveThresh;
  e.adaptiveDepth = adaptiveDepth;
  e.adaptiveEdgeSq = adaptiveEdge * adaptiveEdge;
  e.saveObj = saveObj;
  e.mode = mode >= 0 && mode <= 3 ? mode : defaultMode;
  if (e.mode != mode) refuse("mode", mode, "from 0 to 3", e.mode);
  // Indexed with the checked mode, since a raw 9 would read past the four rows. Mode 1, for
  // example, has neither flag, so object space, bounces, hit recording and the memory budget all
  // become 0.
  const ModeRow row = modeRows[e.mode];
  e.objectSpace = row.oneObject ? objectSpace : 0;
  e.bounces = row.interreflected ? bounces : 0;
  e.hitRecording = row.interreflected ? hitRecording : 0;
  e.maxMemUsage = row.interreflected ? maxMemUsage : 0;
  e.fileFormat = fileFormat >= 0 && fileFormat <= 2 ? fileFormat : defaultFileFormat;
  if (e.fileFormat != fileFormat) refuse("file_format", fileFormat, "from 0 to 2", e.fileFormat);
}

}  // namespace TUtils
