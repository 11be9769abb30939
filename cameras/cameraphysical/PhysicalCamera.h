// The renderer's physical camera: a PhysicalCameraSampler whose lens comes
// from the CameraPhysical plug-in's parameters, the scene's units and the
// output frame rate.
//
// PhysicalCameraBase turns the parameter values of a time into a LensParams
// record (evalLensParams); PhysicalCamera supplies the remaining scene
// operations, the render and frame hooks and the texture distortion: its
// DistortionMapper part evaluates `distortion_tex` at the film point of a
// pixel (through a SimpleReferencedSurface, in a shading context of the
// calling render thread's own) and reads the traced position from its red
// and green.
//
// Threads: parameter evaluation (getParamsAt, its cache) runs only in the
// frame set-ups, on one thread. mapPoint runs on every render thread, each
// with the context of its thread manager index, and only reads the values
// and the context array.
#pragma once
#include "cameras/physical/PhysicalCameraSampler.h"
#include "framework/ReferencedSurface.h"
#include "framework/TeskShadeInstance.h"
#include "framework/base/CharString.h"
#include "platform/core/TeskTexture.h"

#include <deque>
#include <string>
#include <vector>

namespace TUtils {

class TeskParameterList;

// The plug-in's parameter values, bound as one record.
struct CameraPhysicalParams {
  int type = 0;
  float filmWidth = 36, focalLength = 40, zoomFactor = 1, distortion = 0;
  int distortionType = 0;
  float fNumber = 8, lensShift = 0, shutterSpeed = 300, shutterAngle = 180, shutterOffset = 0, latency = 0;
  float iso = 200;
  int specifyFocus = 0;
  float focusDistance = 200;
  int targeted = 1;
  float targetDistance = 200, dofDisplayThreshold = 0.001f;
  int exposure = 1;
  Color whiteBalance{1, 1, 1};
  float vignetting = 1;
  int bladesEnable = 0, bladesNum = 5;
  float bladesRotation = 0, centerBias = 0, anisotropy = 0;
  int useDof = 0, useMoblur = 0, subdivs = 6, dontAffectSettings = 0;
  CharString lensFile;
  int specifyFov = 0;
  float fov = 1.5707964f;
  float horizontalShift = 0, horizontalOffset = 0, verticalOffset = 0;
  TextureInterface* distortionTex = nullptr;
};

// The scene's units and frame rate as the camera reads them.
struct CameraUnits {
  float metersScale = 1, photometricScale = 1, framesPerSecond = 30, secondsScale = 1;
};

// A stand-alone surface point (u, v) that a distortion texture reads.
class SimpleReferencedSurface : public TeskShadeInstance {
public:
  SimpleReferencedSurface(float u, float v) : part(*this, u, v) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_REFERENCED_SURFACE ? &part : nullptr;
  }

private:
  class Part : public ReferencedSurface {
  public:
    Part(SimpleReferencedSurface& s, float u, float v) : surface(s), point(u, v, 0) {}
    PluginBase* getPlugin() override { return &surface; }
    Vector getReferencePoint(const TeskContext&) override { return point; }

  private:
    SimpleReferencedSurface& surface;
    Vector point;
  };
  Part part;
};

class PhysicalCameraBase : public PhysicalCameraSampler, public DistortionMapper {
public:
  void evalLensParams(double time, LensParams& params, TeskRenderer* renderer, float focalOverride) override;
  // The values at a time (cached per time within the frame) and the units.
  virtual const CameraPhysicalParams& getParamsAt(TeskRenderer* renderer, double time, CameraUnits& units) = 0;

protected:
  // A parameter that would divide by zero (or, as `why` says, is otherwise
  // unusable): reported (once a frame per parameter) and replaced by its
  // default.
  static constexpr const char* wouldDivideByZero = "is 0 and would divide by zero";
  virtual void reportDivision(TeskRenderer* renderer, const char* parameter, const char* replacement,
                              const char* why = wouldDivideByZero) = 0;
};

class PhysicalCamera : public PhysicalCameraBase {
public:
  PhysicalCamera();
  ~PhysicalCamera() override;
  // The plug-in's values, its parameter list and name (for messages).
  void attach(CameraPhysicalParams* values, TeskParameterList* list, const char* name);

  void renderBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override {}
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;

  int getShutterType() override;
  int getClipMode() override { return 2; }
  float getNearClip(double) override { return 0; }
  float getFarClip(double) override { return 0; }
  float getTicksPerFrame() override;
  float getMetersPerUnit() override;
  float getSecondsPerTick() override;
  const CameraPhysicalParams& getParamsAt(TeskRenderer* renderer, double time, CameraUnits& units) override;

  int mapPoint(double x, double y, double& outX, double& outY, int width, int height) override;
  int mapFilmPoint(double u, double v, double& outU, double& outV, int, int) override {
    outU = u;
    outV = v;
    return 1;
  }

  // The parameter cache of the frame (tests read its size).
  int cachedTimes() const { return int(cache.size()); }

protected:
  void reportDivision(TeskRenderer* renderer, const char* parameter, const char* replacement,
                      const char* why = wouldDivideByZero) override;

private:
  struct CacheEntry {
    double time;
    CameraPhysicalParams values;
  };
  CameraUnits unitsOf(TeskRenderer* renderer) const;
  void releaseContexts();

  CameraPhysicalParams* values = nullptr;
  TeskParameterList* list = nullptr;
  const char* name = nullptr;
  std::deque<CacheEntry> cache;  // entries never move: lens records point at their lens_file text
  std::vector<TeskContext*> contexts;  // one per render thread, from frameBegin to frameEnd
  TeskRenderer* contextOwner = nullptr;
  DivisionReports reported;  // the parameters reported this frame
  bool structNamed = false;
};

}  // namespace TUtils
