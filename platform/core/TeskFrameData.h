// The frame data: the settings of the current frame, written when a frame
// starts. The exposure, film-offset and physical-camera records are attached
// at construction.
#pragma once
#include "framework/base/PluginBase.h"
#include "framework/base/Matrix.h"
#include "framework/base/Vector.h"
#include "framework/base/TeskCoreApi.h"
#include "platform/core/TeskSequenceRecords.h"

namespace TUtils {

struct CameraFields {
  float height = 400.0f;
  int autoFit = 1;
  float dist = 2.0f;
  float curve = 1.0f;
};

// The image of the frame: the region of the image rendered (the film offset
// added), the bitmap (0 until set) and its output region, the pixel aspect.
struct FrameOutputFields {
  float regionLeft = 0.0f;
  float regionWidth = 640.0f;
  float regionTop = 0.0f;
  float regionHeight = 480.0f;
  int bitmapWidth = 0;
  int bitmapHeight = 0;
  int imgWidth = 640;
  int imgHeight = 480;
  int bitmapRegionLeft = 0;
  int bitmapRegionWidth = 640;
  int bitmapRegionTop = 0;
  int bitmapRegionHeight = 480;
  float pixelAspect = 1.0f;
};

// The camera of the frame as image headers describe it: its axes, its
// position (pointOffset is added to it), the projection code and clipping.
// The axes are the camera's right, up and view directions, in world space.
struct CameraViewFields {
  Vector axes[3] = {Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)};  // right, up, view
  TracePoint position;
  int projection = 0;
  int clipping = 0;
  float clipNear = 0.0f;
  float clipFar = 1e18f;
};

class TESK_CORE_API TeskFrameData : public PluginBase {
public:
  TeskFrameData();
  ~TeskFrameData() override;

  // Takes over every value of `from`, from the frame time through the view's
  // fields (times, lens, image, camera transforms, scene offset); the
  // attached records of this frame stay its own.
  void copyFieldsFrom(const TeskFrameData& from);

  double t = 0;                 // the frame time
  int frameNumber = 0;          // the number of the frame being rendered
  double mbIntervalStart = 0;   // the motion-blur interval
  double mbIntervalEnd = 1;
  float fov = 0.7853982f;
  float focalDist = 200.0f;
  float aperture = 5.0f;
  float rotation = 0.0f;
  CameraFields camera;
  Color environmentColor;
  Color globalLightLevel{1, 1, 1};
  Color giColor;
  Color reflectionColor;
  Color refractionColor;
  float darkMult = 1.0f;
  float brightMult = 1.0f;

  FrameOutputFields output;
  CameraViewFields cameraView;

  ExposureRecord exposure;
  RTModeRecord rtMode;  // attached at construction
  // The frame writes no output (a preview): plug-ins write no files of
  // their own for it either. tesk-render writes its output: 0.
  int noOutput = 0;
  OfferedRecord<FilmOffsetRecord> filmOffset{this};
  OfferedRecord<PhysicalCameraRecord> physicalCamera{this};
  TracePoint sceneOrigin;  // subtracted from animated light positions (the scene's origin offset)
  // The scene offset: the render works relative to it, so a world point is
  // a hit point plus this (zero unless the view renders relative to itself).
  TracePoint pointOffset;

  // The view: camera to world (columns right, up and backward: the camera
  // looks down its -z axis; the offset is the camera's position, relative to
  // pointOffset) and its inverse, whose rotation's rows are the camera's
  // right, up and backward axes (the camera matrix gradient maps measure
  // camera-space normals and distances with).
  TraceTransform camToWorld{Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), TracePoint()};
  TraceTransform worldToCam{Matrix(Vector(1, 0, 0), Vector(0, 1, 0), Vector(0, 0, 1)), TracePoint()};
  float zoom = 1;
  int orthographic = 0;      // the view is orthographic: the core's camera is
  int orthographicView = 0;  // ... and the view's own projection (both set together)
  int orthoRaysStartOutside = 0;  // orthographic rays start behind the whole scene
  int viewIntField = 0;           // written by render views (0); the core reads neither
  float viewFarField = 1e18f;     // written by render views (1e18)
};

}  // namespace TUtils
