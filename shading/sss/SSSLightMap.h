// The pre-pass map owner of a fast SSS2 material: the core's irradiance-map
// owner that asks for one stored map per frame (perThreadMaps 0), made by
// createMap (loaded from the frame's file in the "From file" mode) and
// finished by mapDone (saved to it in the "Single frame (autosave)" mode),
// and the sample tree built from the map's samples, which the material's
// BSDFs sum over through shared_map (this owner, or another material's with
// the same prepass_id).
//
// Lifecycle: setup at render begin stores the settings and registers with
// the renderer or shares through the SSSPrepassID registry; the core makes,
// fills, finishes and deletes the map each frame; the tree lives from
// mapDone (or a successful load) to the next build. release at render end
// (and the destructor) takes the owner out of the renderer and the
// registry. Threads: all of it while nothing shades; the tree is then read
// by the shading threads.
#pragma once
#include "framework/base/CharString.h"
#include "platform/core/TeskIrradianceMap.h"
#include "shading/sss/IlluminationMap.h"
#include "shading/sss/SSS2Params.h"

namespace TUtils {

class SSSPrepassID;
class TeskRenderer;

// The pre-pass modes (prepass_mode).
enum PrepassMode : int { prepassSingleFrame = 0, prepassAutosave = 1, prepassFromFile = 2 };

class SSSLightMap : public IrradianceMapOwner {
public:
  ~SSSLightMap() override;

  GlossyInterpolationMap* newIrradianceMap() override;
  void deleteIrradianceMap(GlossyInterpolationMap* map) override;
  int irradianceMapDone(GlossyInterpolationMap* map) override;
  int perThreadMaps() override { return 0; }

  // Render begin (after the settings fields below were stored): map_index
  // -1 and no shared map; with front or back lighting, registers with
  // `renderer` (prepass_id 0) or shares the first owner of the same id
  // through the renderer's registry (attaching `own` when it has none).
  void setup(TeskRenderer* renderer, int prepassId, SSSPrepassID& own);
  // Render end: out of the renderer (its map goes with it) and the registry.
  void release();

  // The map file of the current frame (the frame number before the
  // extension; the name itself in an interactive frame).
  void frameFileName(char* out) const;

  int prepass_rate = -1;
  int reserved = 1;
  int map_option = 0;
  int thread_count = 1;
  float interpolation_accuracy = 1.0f;
  CharString file_name;
  int no_file = 0;
  TeskRenderer* frame = nullptr;
  const char* owner_name = nullptr;  // the material's name, for its messages (may be null)
  int prepass_mode = prepassSingleFrame;
  int map_index = -1;
  IlluminationMap illumination;
  SSSLightMap* shared_map = nullptr;
  SSS2Params params;

private:
  IrradianceMapParams mapSettings() const;
  SSSPrepassID* registry = nullptr;  // where this owner is entered, or null
  TeskRenderer* registryRenderer = nullptr;  // the render the registry was attached to
  TeskRenderer* registeredWith = nullptr;
};

}  // namespace TUtils
