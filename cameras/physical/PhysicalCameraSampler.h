// PhysicalCameraSampler: the render-time half of the physical camera, a
// TeskCamera over a thin lens. Per image sample it makes a world ray with
// depth of field (round or polygonal aperture, centre bias, anisotropy),
// lens shift (a tilted plane of focus), film offsets, one of four
// distortions (quadratic or cubic focus surface, a lens file's model, or a
// DistortionMapper such as a texture), vignetting, clipping and ray
// derivatives from four neighbouring rays; it projects scene points back
// onto the image and hands the render its exposure gain.
//
// Where the settings come from is the subclass's business: evalLensParams
// fills one LensParams record for a time (lengths in scene units unless the
// name says millimetres, angles in radians). Each frameBegin evaluates the
// record at the shutter's time samples into `lensParams` and interpolates
// them per ray by shutter fraction.
//
// Threads: setupFrame runs in frameBegin while no rays are asked for; then
// the ray, projection and colour operations run on every render thread at
// once, only read the table, the lens model and the frame data, allocate
// nothing and take no lock. A DistortionMapper must tolerate concurrent calls.
#pragma once
#include "cameras/physical/MeasuredCameraDistortion.h"
#include "framework/base/Table.h"
#include "framework/base/Vector.h"
#include "platform/core/TeskCamera.h"

#include <string>
#include <vector>

namespace TUtils {

class ProgressCallback;
class TeskFrameData;
class TeskRenderer;
class TeskSequenceData;

// The parameters a physical camera replaced in this frame because they
// would divide by zero (or were otherwise unusable): each is said once a
// frame, as "<camera>: parameter <name> <why>; <replacement> is used
// instead". Cleared at the end of each frame. The frame set-up's thread.
class DivisionReports {
public:
  void report(ProgressCallback* progress, const std::string& camera, const char* parameter, const char* why,
              const char* replacement);
  void clear() { said.clear(); }
  const std::vector<std::string>& parameters() const { return said; }

private:
  std::vector<std::string> said;
};

// Bends image positions for the texture distortion.
class DistortionMapper {
public:
  virtual ~DistortionMapper() = default;
  // The pixel whose ray is traced for pixel (x, y) of a width x height
  // image; 0 when the pixel has none.
  virtual int mapPoint(double x, double y, double& outX, double& outY, int width, int height) = 0;
  // The same for projection: a film position in visible film widths about
  // the image centre, v upward.
  virtual int mapFilmPoint(double u, double v, double& outU, double& outV, int width, int height) = 0;
};

// The lens at one time. A record made by getLensParamsAt interpolates the
// numeric fields and copies distortionType, lensFile, autoVerticalShift,
// bladeCount and distortionMapper from the earlier record; it has no
// dofDisplayThreshold, specifyFov or fov.
struct LensParams {
  float filmWidth = 0;       // film gate width
  float aperture = 0;        // aperture diameter: focalLength / fNumber
  float imageDistance = 0;   // lens to film, focusing focusDistance
  float focalLength = 0;
  float focalLengthMm = 0;   // selects the lens file's entry
  float focusDistance = 0;   // the plane of focus in front of the lens
  float zoom = 1;            // the visible film is filmWidth / zoom wide
  float distortion = 0;      // k of the quadratic and cubic types
  int distortionType = 0;    // LensDistortionType
  const char* lensFile = nullptr;  // owned by the subclass; may be null
  float dofDisplayThreshold = 0;   // for a viewport; the sampler never reads it
  Color exposureGain{1, 1, 1};     // the image's multiplier (exposure and white balance)
  float vignetting = 0;            // 0: none
  float shutterLength = 0;         // shutter open time, frames
  float shutterOffset = 0;         // shutter opening offset, frames (movie type)
  float verticalShift = 0;         // slopes of the tilted plane of focus
  float horizontalShift = 0;
  float horizontalOffset = 0;      // film offsets in film widths
  float verticalOffset = 0;
  int autoVerticalShift = 0;       // the vertical shift from the camera's tilt
  float fNumber = 0;
  int bladeCount = 0;              // 0: round aperture
  float bladeRotation = 0;
  float centerBias = 0;            // > 0 pushes lens samples to the rim, < 0 to the centre
  float anisotropy = 0;            // within (-1, 1)
  int specifyFov = 0;              // the focal length is solved so that the horizontal view is fov
  float fov = 0;
  LensModelParams lensModelParams; // the lens file's set (distortion type 2)
  DistortionMapper* distortionMapper = nullptr;  // distortion type 3; may be null
};

enum LensDistortionType { lensQuadratic = 0, lensCubic = 1, lensFileModel = 2, lensTexture = 3 };
enum ShutterType { shutterStill = 0, shutterMovie = 1, shutterVideo = 2 };

// The widest horizontal view computeFov answers: 178.2 degrees.
constexpr float maxPhysicalFov = 3.1101768f;

class PhysicalCameraSampler : public TeskCamera {
public:
  PhysicalCameraSampler();
  ~PhysicalCameraSampler() override;

  // TeskCamera.
  bool getScreenRay(double x, double y, double t, float lu, float lv, TraceRay& ray, double& minT, double& maxT,
                    RayDerivatives* derivatives, Color* colour) override;
  bool getScreenRays(CameraRayBundle& bundle, const double* xs, const double* ys, const float* lus,
                     const float* lvs, bool* succeeded, bool withDerivatives) override;
  int isPerspective() override { return 1; }
  bool mapHitToScreen(TeskContext& context, float xy[2], float* weight) override;
  ScreenPoint mapPointToScreen(const Vector& point) override;
  void frameBegin(TeskRenderer* renderer) override;
  Color getColorMultiplier() override;

  // Rebuilds the time samples and writes the camera into the records.
  virtual void setupFrame(TeskRenderer* renderer, TeskSequenceData& sdata, TeskFrameData& fdata);

  // What the subclass supplies. focalOverride 0: the camera's own focal
  // length, else the focal length (scene units) to use.
  virtual void evalLensParams(double time, LensParams& params, TeskRenderer* renderer, float focalOverride) = 0;
  virtual int getShutterType() = 0;
  virtual int getClipMode() = 0;  // 0 none, 1 getNearClip/getFarClip, 2 the frame data's
  virtual float getNearClip(double time) = 0;
  virtual float getFarClip(double time) = 0;
  virtual float getTicksPerFrame() = 0;  // one frame in the renderer's time unit
  virtual float getMetersPerUnit() = 0;
  virtual float getSecondsPerTick() = 0;

  // evalLensParams, then the focal length search when specifyFov is set.
  void updateLensParams(double time, LensParams& params, TeskRenderer* renderer);
  // The horizontal field of view params give (refreshed first when refresh).
  float computeFov(double time, LensParams& params, TeskRenderer* renderer, int refresh);
  // The camera-space ray through film position (sx, sy) (visible film
  // widths about the centre; sx +0.5 at the left edge, sy positive below)
  // and lens sample (lensU, lensV): origin on the lens, direction not unit.
  void computeLensRay(TraceRay& ray, double sx, double sy, double lensU, double lensV, int* valid, float dist,
                      const LensParams& params, Color* colour, const Vector& up, const Vector& back) const;
  void getLensParamsAt(double t, LensParams& out) const;
  // The world ray of pixel (x, y); near and far (may be null) get the clip distances.
  TraceRay computeWorldRay(double x, double y, double lensU, double lensV, double time, int* valid, Color* colour,
                           double* nearDist, double* farDist) const;
  // The pixel of a world point; (-1, -1) and valid 0 behind the camera.
  ScreenPoint projectToScreen(const Vector& point, int* valid) const;

  Table<LensParams> lensParams{100};  // the frame's time samples, over shutter fractions 0..1
  int shutterType = 0;
  int clipMode = 0;
  float nearClip = 0, farClip = 0;
  TeskRenderer* renderer = nullptr;  // of the current frame, not owned
  TeskSequenceData* sequenceDataOverride = nullptr;  // the time samples and depth of field from it
  TeskFrameData* frameDataOverride = nullptr;  // replaces the renderer's frame data
  MeasuredCameraDistortion lensModel;          // distortion type 2
  int lensModelLoaded = 0;                     // the lens file loaded in this frame
  // The subclass's: its lens file as found (beside the scene first), and its plug-in, parameter and
  // file, put before the lens file's errors.
  std::string lensFilePath, lensFileLabel;

protected:
  TeskFrameData* frameData() const;
  // The lens point of a lens sample, scaled by the aperture (camera space, z = 0).
  static void lensPoint(const LensParams& p, double lensU, double lensV, double& lx, double& ly);
};

}  // namespace TUtils
