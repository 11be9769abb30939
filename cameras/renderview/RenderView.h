// RenderView: the view a render is made from. At each frame set-up it
// writes its camera (an animated transform, field of view, focal distance,
// aperture, lens rotation, clipping, zoom, the orthographic mode and the
// scene offset) into the frame data, from which the core's camera makes the
// primary rays; its camera sampler part, installed in the sequence data's
// camera-sampler slot, carries points, directions and rays from the frame's
// camera to the camera at any time (camera motion blur), interpolating
// linearly between transforms sampled along the animation. The same set-up
// is offered through EXT_TESK_SETUP_FOR_PROJECTION, which ignores
// dont_affect_settings; EXT_RT_CAMDATA hands out the frame's samples.
//
// Threads: the lifecycle and set-up run on one thread between frames. The
// motion transforms run on every render thread: the frame table is complete
// before rendering; the sequence table fills on demand, each sample computed
// once under the view's lock and read without it once its ready flag is set.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/CriticalSection.h"
#include "platform/core/TeskCamera.h"
#include "raycast/settingsbase/RenderViewBase.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

#include <atomic>
#include <memory>

namespace TUtils {

class TeskPluginParameter;

// The camera-to-world transform at one time and its inverse.
struct CameraTMSample {
  TraceTransform transform;
  TraceTransform inverse;  // inverse matrix (single precision), offset -(inverse x offset)
  std::atomic<uint8_t> ready{0};  // written last, with release order
};

// The frame's camera samples for the real-time renderer.
class RTCamDataInterface : public PluginInterface {
public:
  PluginInterfaceId getId() override { return EXT_RT_CAMDATA; }
  const char* getName() override { return "EXT_RT_CAMDATA"; }
  virtual int getNumTransforms() = 0;
  // Sample `index`'s camera to world: nine matrix floats by column, then the offset.
  virtual void getTransform(int index, float out[12]) = 0;
};

class RenderView : public RenderViewBase {
public:
  explicit RenderView(TeskPluginDesc* desc);
  ~RenderView() override;
  static void declareParams(ParamBlock<RenderView> p);
  PluginInterface* getInterface(PluginInterfaceId id) override;

  void renderBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;
  // The core's set-ups (nothing with dont_affect_settings): the sampler into
  // the sequence data's slot; the view into the frame data.
  void setupSequenceData(TeskSequenceData& sdata) override;
  void setupFrameData(TeskFrameData& fdata) override;

  // The motion transforms at time t (0: the frame's shutter opens, 1: it closes).
  TracePoint transformPoint(const TracePoint& p, double t);
  Vector transformDir(const Vector& d, double t);
  TracePoint untransformPoint(const TracePoint& p, double t);
  Vector untransformDir(const Vector& d, double t);

  TeskCameraSampler& sampler() { return samplerPart; }

  // Parameters.
  Transform transform = Transform::identity();
  float fov = 0, focalDistance = 0, aperture = 0, lensRotation = 0;
  int frameSamples = 2;
  int clipping = 0;
  float clippingNear = 0, clippingFar = 1e18f, zoom = 1;
  int orthographic = 0;
  float orthographicWidth = 1;
  int dontAffectSettings = 0;
  int useSceneOffset = 1;

  // State (see the class comment).
  int numCameraTMs = 0;       // intervals of the sequence table; 0: none
  int frameSampleCount = 0;   // samples of the frame table; 0: none
  double startCameraTime = 0, endCameraTime = 0;

private:
  class Sampler : public TeskCameraSampler {
  public:
    explicit Sampler(RenderView& v) : view(v) {}
    PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(&view); }
    TracePoint transformPoint(const TracePoint& p, double t) override { return view.transformPoint(p, t); }
    Vector transformDir(const Vector& d, double t) override { return view.transformDir(d, t); }
    TracePoint untransformPoint(const TracePoint& p, double t) override { return view.untransformPoint(p, t); }
    Vector untransformDir(const Vector& d, double t) override { return view.untransformDir(d, t); }
    void renderBegin(TeskRenderer* r) override { view.renderBegin(r); }
    void renderEnd(TeskRenderer* r) override { view.renderEnd(r); }
    void frameBegin(TeskRenderer* r) override { view.frameBegin(r); }
    void frameEnd(TeskRenderer* r) override { view.frameEnd(r); }

  private:
    RenderView& view;
  };
  class Projection : public TeskSetupForProjectionInterface {
  public:
    explicit Projection(RenderView& v) : view(v) {}
    PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(&view); }
    void setupSequenceData(TeskSequenceData& sdata) override;
    void setupFrameData(TeskFrameData& fdata) override;

  private:
    RenderView& view;
  };
  class RTCamData : public RTCamDataInterface {
  public:
    explicit RTCamData(RenderView& v) : view(v) {}
    PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(&view); }
    int getNumTransforms() override { return view.frameSampleCount; }
    void getTransform(int index, float out[12]) override;

  private:
    RenderView& view;
  };

  // Which samples a time falls between, and the weight of the second; null
  // when the motion transforms are identities.
  struct Span {
    const CameraTMSample* s0;
    const CameraTMSample* s1;
    double w;
  };
  bool span(double t, Span& out);
  const CameraTMSample& sequenceSample(int index);
  void fillSample(CameraTMSample& s, double time);
  void writeFrame(TeskFrameData& fdata);
  int samplesPerFrame();  // frame_samples, at least 1 (a smaller value reported once)
  bool holds(const char* name) const;

  Sampler samplerPart{*this};
  Projection projection{*this};
  RTCamData rtCamData{*this};
  std::unique_ptr<CameraTMSample[]> sequenceTable;  // numCameraTMs + 1 samples
  std::unique_ptr<CameraTMSample[]> frameTable;     // frameSampleCount samples
  TeskRenderer* renderer = nullptr;
  TeskFrameData* frameRecord = nullptr;  // the reference of the motion transforms
  TeskPluginParameter* transformParam = nullptr;
  CriticalSection lock;
  bool reportedFrameSamples = false;
};

}  // namespace TUtils
