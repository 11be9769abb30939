// The Tesk renderer as the host stand-in makes it (Interface::CreateInstance
// with RENDERER_CLASS_ID and Tesk's class, or the scene's current renderer),
// and what it bakes with. Its one parameter block holds the settings a
// caller sets by name ("imageSampler_type", "gi_on", "gi_primary_type",
// "gi_secondary_type", "dmcgi_subdivs", "dmcgi_depth", "environment_gi_on",
// "environment_gi_map_on", "environment_gi_map"); a render of type
// RENDTYPE_BAKE_SEL (Open, Render, Close) bakes every selected node whose
// bake properties are on: each of its bake elements gets a float bitmap of
// the render's size, which the bake road fills (one pixel a texel of the
// node's map channel 1, row 0 at the high v edge). The road is the render
// engine's (platform/renderer/HostBake.h installs it) or a test's; without
// one a bake fails. The bake element classes (all light arriving, direct
// light) and the white diffuse material are the renderer's, made here too.
// Main thread.
#pragma once
#include "platform/host/sdk/Renderer.h"

#include <functional>
#include <string>
#include <vector>

class Interface;
class Texmap;
class MaxBakeElement;
class Mtl;

namespace TUtils {

inline Class_ID totalLightBakeElementClassID() { return Class_ID(0x10054126, 0x71c716c7); }
inline Class_ID directLightBakeElementClassID() { return Class_ID(0x72235166, 0x2f165f0f); }
inline Class_ID whiteDiffuseMtlClassID() { return Class_ID(0x37bf3f2f, 0x7034695c); }

// The renderer's settings a bake follows, as its block held them at the bake.
struct HostBakeSettings {
  int imageSampler = 1;
  bool gi = false;
  int giPrimary = 0, giSecondary = 0;
  int subdivs = 8, depth = 3;
  bool environmentGI = false, environmentMapOn = false;
  Texmap* environmentMap = nullptr;  // the block's, lent
};

// One bake: the node whose texels are baked and the elements' bitmaps to fill.
struct HostBakeJob {
  Interface* core = nullptr;
  INode* root = nullptr;  // the scene Open was given
  INode* node = nullptr;
  TimeValue t = 0;
  int width = 0, height = 0;
  HostBakeSettings settings;
  struct Target {
    Class_ID element;  // the bake element's class
    Bitmap* bitmap;    // width x height, the element's (lent)
  };
  std::vector<Target> targets;
};

// Fills the job's bitmaps; false with the reason.
using HostBakeRoad = std::function<bool(HostBakeJob& job, std::string& error)>;
// Installs the road every Tesk renderer bakes through (empty: none); the previous one.
HostBakeRoad setHostBakeRoad(HostBakeRoad road);

// A new Tesk renderer object with its block.
Renderer* newTeskHostRenderer();
// The host's own objects of the bake made by class: a bake element of
// either class, the white diffuse material; null for another class.
Animatable* newHostBakeObject(SClass_ID superClass, Class_ID id);
// How many Tesk renderers, bake elements and white materials are alive.
struct HostBakeCounts {
  int renderers = 0, elements = 0, materials = 0;
};
HostBakeCounts hostBakeCounts();

}  // namespace TUtils
