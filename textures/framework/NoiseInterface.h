// EXT_COMMON_TEXTURE_NOISE: one set of Perlin tables shared by every texture
// of a render that needs noise. The first texture to acquire it creates it and
// attaches it to the renderer (not owned by the renderer); each holder adds 1
// to the count; the last to release it detaches and deletes it. Acquire and
// release run in renderBegin and renderEnd, while no shading runs, so the
// count is a plain integer.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "textures/framework/PerlinNoise.h"

namespace TUtils {

class NoiseInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_COMMON_TEXTURE_NOISE; }
  PluginBase* getPlugin() override { return nullptr; }
  const char* getName() override { return "EXT_COMMON_TEXTURE_NOISE"; }
  virtual void deleteSelf() { delete this; }
  void retain() { refCount++; }

  PerlinNoise perlin;
  int refCount = 0;  // the textures that hold it
};

// The renderer's noise interface, created and attached when it has none;
// the caller holds one reference. Null for a null renderer.
NoiseInterface* acquireNoiseInterface(PluginBase* renderer);
// Drops one reference; the last detaches it from the renderer and deletes it.
void releaseNoiseInterface(PluginBase* renderer, NoiseInterface* noise);

}  // namespace TUtils
