// CameraPhysical: the physical camera as a render-settings plug-in. Its
// parameters describe film gate, focal length, zoom, distortion, f-number,
// lens shift, shutter, ISO, focus, exposure, white balance, vignetting,
// bokeh and field of view; its PhysicalCamera becomes the camera the core
// shoots its rays with (the sequence data's camera slot) and the frame data
// gets its horizontal field of view.
//
// With dont_affect_settings the core's records are left alone and the
// plug-in drives its camera's render and frame hooks itself, once the
// projection set-up (EXT_TESK_SETUP_FOR_PROJECTION) installed the camera in
// the records it was given (which it does either way).
//
// Threads: the set-ups and hooks run on one thread between frames.
#pragma once
#include "cameras/cameraphysical/PhysicalCamera.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

namespace TUtils {

class CameraPhysical : public TeskRenderSettings {
public:
  explicit CameraPhysical(TeskPluginDesc* desc);
  ~CameraPhysical() override;
  static void declareParams(ParamBlock<CameraPhysical> p);
  PluginInterface* getInterface(PluginInterfaceId id) override;

  void renderBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;
  // The core's set-ups: the camera into the camera slot; the frame's field of view.
  void setupSequenceData(TeskSequenceData& sdata) override;
  void setupFrameData(TeskFrameData& fdata) override;

  PhysicalCamera& getCamera() { return camera; }

  CameraPhysicalParams values;

private:
  class Projection : public TeskSetupForProjectionInterface {
  public:
    explicit Projection(CameraPhysical& c) : owner(c) {}
    PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(&owner); }
    void setupSequenceData(TeskSequenceData& sdata) override;
    void setupFrameData(TeskFrameData& fdata) override;

  private:
    CameraPhysical& owner;
  };
  // updateLensParams at the record's time, then its field of view.
  void frameSetup(TeskFrameData& fdata);
  bool drivesCamera() const;
  void refresh(double time);

  Projection projection{*this};
  PhysicalCamera camera;
  TeskRenderer* renderer = nullptr;
  bool attached = false;
};

}  // namespace TUtils
