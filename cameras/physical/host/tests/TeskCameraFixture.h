// A camera of teskphysicalcamera2011.so made through the host's loader for
// a test (deleted with the fixture), and the lens record its sampler gets.
#pragma once
#include "cameras/physical/host/TeskCamera.h"
#include "host/framework/tests/HostLibraryTest.h"

inline HostPluginManager& cameraLibrary() { return hostLibrary("teskphysicalcamera2011.so"); }

struct Camera {
  TeskCamera* cam = nullptr;
  Camera() {
    const HostClass* c = cameraLibrary().registry().find("TeskPhysicalCamera");
    if (c) cam = static_cast<TeskCamera*>(c->desc->Create(FALSE));
  }
  ~Camera() {
    if (cam) cam->DeleteMe();
  }
  IParamBlock2* pb() const { return cam->pblock; }
  TUtils::LensParams lens(double t = 0, float focalOverride = 0) const {
    TUtils::LensParams p;
    auto* sampler = static_cast<TUtils::PhysicalCameraSampler*>(cam->GetInterface(I_PHYSICAL_CAMERA_SAMPLER));
    sampler->evalLensParams(t, p, nullptr, focalOverride);
    return p;
  }
};
