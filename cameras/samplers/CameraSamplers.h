// The eight camera samplers, each over its model (CameraSampler.h). Made by
// createCameraSampler; their setupFrame reads the records listed there.
#pragma once
#include "cameras/models/BoxCamera.h"
#include "cameras/models/CylindricCamera.h"
#include "cameras/models/FishEyeCamera.h"
#include "cameras/models/OrthoCamera.h"
#include "cameras/models/PinholeCamera.h"
#include "cameras/models/SphereCamera.h"
#include "cameras/models/WarpedSphereCamera.h"
#include "cameras/samplers/CameraSampler.h"

namespace TUtils {

// Perspective with depth of field (the sequence's dof group) and blades.
class PinholeCameraSampler : public CameraSampler {
public:
  explicit PinholeCameraSampler(TeskCamera* base = nullptr) : CameraSampler(&model, base) {}
  int isPerspective() override { return 1; }
  PinholeCamera model;

protected:
  void setupModel(TeskRenderer* renderer, TeskSequenceData& sdata, TeskFrameData& fdata) override;
};

// Orthographic; with the frame's "ortho rays start outside" its rays start
// behind the whole scene.
class OrthoCameraSampler : public CameraSampler {
public:
  explicit OrthoCameraSampler(TeskCamera* base = nullptr) : CameraSampler(&model, base) {}
  bool getScreenRay(double x, double y, double t, float lu, float lv, TraceRay& ray, double& minT, double& maxT,
                    RayDerivatives* derivatives, Color* colour) override;
  OrthoCamera model;
  TeskRenderer* renderer = nullptr;  // of the last setupFrame

protected:
  void setupModel(TeskRenderer* renderer, TeskSequenceData& sdata, TeskFrameData& fdata) override;
};

class SphericalCameraSampler : public CameraSampler {
public:
  explicit SphericalCameraSampler(TeskCamera* base = nullptr) : CameraSampler(&model, base) {}
  SphereCamera model;

protected:
  void setupModel(TeskRenderer* renderer, TeskSequenceData& sdata, TeskFrameData& fdata) override;
};

class WarpedSphericalCameraSampler : public CameraSampler {
public:
  explicit WarpedSphericalCameraSampler(TeskCamera* base = nullptr) : CameraSampler(&model, base) {}
  WarpedSphereCamera model;

protected:
  void setupModel(TeskRenderer* renderer, TeskSequenceData& sdata, TeskFrameData& fdata) override;
};

class CylindricalCameraSampler : public CameraSampler {
public:
  explicit CylindricalCameraSampler(TeskCamera* base = nullptr) : CameraSampler(&model, base) {}
  CylindricCamera model;

protected:
  void setupModel(TeskRenderer* renderer, TeskSequenceData& sdata, TeskFrameData& fdata) override;
};

class CylindricalOrthoCameraSampler : public CylindricalCameraSampler {
public:
  explicit CylindricalOrthoCameraSampler(TeskCamera* base = nullptr) : CylindricalCameraSampler(base) {}

protected:
  void setupModel(TeskRenderer* renderer, TeskSequenceData& sdata, TeskFrameData& fdata) override;
};

// The cube's faces widened by the image filter's radius, rounded up.
class BoxCameraSampler : public CameraSampler {
public:
  explicit BoxCameraSampler(TeskCamera* base = nullptr) : CameraSampler(&model, base) {}
  BoxCamera model;

protected:
  void setupModel(TeskRenderer* renderer, TeskSequenceData& sdata, TeskFrameData& fdata) override;
};

class FishEyeCameraSampler : public CameraSampler {
public:
  explicit FishEyeCameraSampler(TeskCamera* base = nullptr) : CameraSampler(&model, base) {}
  FishEyeCamera model;

protected:
  void setupModel(TeskRenderer* renderer, TeskSequenceData& sdata, TeskFrameData& fdata) override;
};

}  // namespace TUtils
