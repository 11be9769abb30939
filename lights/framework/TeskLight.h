// The base of every light plug-in: a TeskPlugin with a LightInterface part
// (how the core finds and asks it for light) and a GeomGenInterface part (the
// light's visible geometry; only area lights have any). Also the further
// parts some lights add: RTLightInterface for the real-time engine.
//
// getInterface answers EXT_LIGHT and EXT_TESK_PLUGIN; a light that adds
// parts answers their ids first. The GeomGenInterface part is not answered
// here: a light with visible geometry answers EXT_GEOM_GEN itself.
//
// Threads: the LightInterface operations run on any render thread between
// frameBegin and frameEnd and only read the frame state.
#pragma once
#include "framework/base/TeskPlugin.h"
#include "framework/base/Matrix.h"
#include "framework/base/Vector.h"
#include "platform/core/TeskLights.h"
#include "platform/core/TeskNode.h"

namespace TUtils {

class OCLData;

class TeskLight : public TeskPlugin, public LightInterface, public GeomGenInterface {
public:
  explicit TeskLight(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  // The name of the light in messages: the scene's instance name.
  const char* lightName();
  // False, with one warning naming the light, when m has no inverse (the
  // light is scaled to nothing): such a light is off for the frame.
  bool checkInvertible(const Matrix& m, TeskRenderer* renderer);
};

// A real-time light record: {kind, data block, its size in bytes}; both
// blocks come from the C allocator and go back through freeRTLightData.
struct RTLightData {
  int kind = 0;
  void* data = nullptr;
  int size = 0;
};

class RTLightInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_RTLIGHT; }
  const char* getName() override { return "EXT_RTLIGHT"; }
  // The kind the light reports to the real-time engine (0: none of its own).
  virtual int getRTLightKind() { return 0; }
  // The light's record for this frame, or null.
  virtual RTLightData* getRTLightData() { return nullptr; }
  virtual void freeRTLightData(RTLightData* record) {}
  // The index of the bitmap through which the real-time engine sees the
  // light's texture, or -1; a baked texture adds its bitmap to
  // `realtimeData` (the core's OCLData of the export; may be null).
  virtual int writeRTTextureSource(OCLData* realtimeData) { return -1; }
};

// A record of `kind` with a data block of `bytes` bytes (contents not set),
// both from the C allocator; throws std::bad_alloc when either fails.
// deleteRTLightData frees both (null is nothing).
RTLightData* newRTLightData(int kind, int bytes);
void deleteRTLightData(RTLightData* record);
// The record of a directional light (kind 1): 9 + 3 max(n, 1) words: the
// kind, the colour, 1.0, the shadow bias, n, the diffuse and specular
// contributions, then the direction for n < 2 or, per motion sample, the
// third column of its transform (axes[0..n-1]).
RTLightData* newDirectionalRTLightData(const Color& color, float shadowBias, int n, float diffuseContribution,
                                       float specularContribution, const Vector& direction, const TraceTransform* axes);

// The light flags (lightFlag bits) a sample hands the BRDF at the context:
// a diffuse (GI) ray takes no specular part unless the render traces
// reflective caustics and no caustic photon map holds them already, so that
// caustics are counted once.
int lightFlagsForRay(const TeskContext& rc, TeskRenderer* renderer, int flags);

// The orthonormal frame (u, v, w) around the unit direction w, from the
// fixed vectors every light uses.
struct LightFrame {
  Vector u, v, w;
  static LightFrame around(const Vector& w);
};

}  // namespace TUtils
