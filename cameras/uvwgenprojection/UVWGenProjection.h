// UVWGenProjection: texture coordinates by projecting onto the surface from
// a shape (planar, spherical, cylindrical, ball, cubic, triplanar) or, like
// a slide projector, through a camera (perspective, `type` 8). The shapes
// are ProjectionMapping.h; this class adds the mapping transform (the
// motion samples of `uvw_transform`, or `uvw_transform_tex`), the final
// `tex_transform` and the projecting camera.
//
// The projecting camera lives in private sequence and frame records: the
// object is also a render-settings object, so the core hands it its records
// before the render and before each frame; it copies them and has the
// `camera_settings` and `camera_view` plug-ins set their camera up in the
// copies (EXT_TESK_SETUP_FOR_PROJECTION). At frame start it makes the
// camera sampler of the private camera type (owned, deleted at frame end)
// unless a camera plug-in installed a camera of its own.
//
// Threads: the lifecycle and settings calls run on one thread while nothing
// shades. The uvw operations run on every render thread at once and read
// the frame's state; the one write is the first perspective lookup's
// re-check of the render size, done under a lock of the whole library while
// the others wait on the pending flag.
#pragma once
#include "framework/ParamBlock.h"
#include "platform/core/TeskFrameData.h"
#include "platform/core/TeskSequenceData.h"
#include "platform/core/TeskTexture.h"
#include "raycast/settingsbase/TeskRenderSettings.h"
#include "textures/framework/TeskUVWGen.h"

#include <atomic>

namespace TUtils {

class TeskCamera;
class CameraSampler;

class UVWGenProjection : public TeskUVWGen, public RenderSettingsInterface {
public:
  // The mapping types of `type`; every other value maps to nothing.
  enum MappingType {
    typeNone = 0,
    typePlanar = 1,
    typeSpherical = 2,
    typeCylindrical = 3,
    typeBall = 4,
    typeCubic = 5,
    typeTriplanar = 6,
    typePerspective = 8
  };

  explicit UVWGenProjection(TeskPluginDesc* desc);
  ~UVWGenProjection() override;
  static void declareParams(ParamBlock<UVWGenProjection> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }

  // TeskPluginInterface.
  void renderBegin(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;

  // UVWGenInterface: each runs the whole lookup.
  Vector getUVW(TeskContext& rc, bool* valid) override;
  Vector getUVWFootprint(TeskContext& rc, bool* valid) override;
  Transform getUVWTransform(TeskContext& rc, bool* valid) override;

  // RenderSettingsInterface: the core's records, copied into the private
  // ones for the projecting camera.
  void setupSequenceData(TeskSequenceData& sdata) override;
  void setupFrameData(TeskFrameData& fdata) override;

  // The lookup: uvw as offset, its derivative by world position as matrix;
  // *valid cleared (and all zero) where a perspective projection does not reach.
  Transform lookup(TeskContext& rc, bool* valid);

  // Fields (see the class comment).
  TraceTransform uvwTransform{Matrix::identity(), TracePoint()};  // the single sample
  TraceTransform tex_transform{Matrix::identity(), TracePoint()};
  TextureTransformInterface* uvw_transform_tex = nullptr;
  int type = typePlanar;
  float u_angle = 3.1415927f, v_angle = 1.5707964f;
  int sampleCount = 0;
  TraceTransform* samples = nullptr;  // sampleCount of them, or null
  PluginBase* camera_settings = nullptr;
  PluginBase* camera_view = nullptr;
  CameraSampler* ownedCamera = nullptr;
  int fitfill = 0, fittype = 0;
  float film_gate_w = 1, film_gate_h = 1;
  float uScale = 1, vScale = 1;
  PluginBase* bitmap = nullptr;
  BitmapBufferInterface* bitmapBuffer = nullptr;
  float fitFactorV = 1, fitFactorU = 1;
  TeskSequenceData privateSequence;
  TeskFrameData privateFrame;
  int hide_backface = 0, hide_occluded = 0;
  TeskRenderer* renderer = nullptr;
  std::atomic<bool> recheckPending{false};

private:
  // The mapping transform at the context's time.
  TraceTransform mappingTransform(TeskContext& rc) const;
  // The perspective uvw and derivatives; false where the point is not projected.
  bool perspective(TeskContext& rc, Vector& uvw, Matrix& J);
  // The first perspective lookup of a frame: the private camera follows the
  // render size when the core's differs from the one set up at frame start.
  void recheckImageSize(TeskContext& rc);
  void setupCamera(TeskRenderer* renderer);
  void setScales(int width, int height);
  void setFitFactors(const TeskFrameData& coreFrame);
  // The set-up-for-projection part of the camera plug-in `p`, or null.
  static TeskSetupForProjectionInterface* projectionSetup(PluginBase* p);
};

}  // namespace TUtils
