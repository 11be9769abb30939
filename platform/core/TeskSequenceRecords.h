// Records the core hands out by identifier from its sequence and frame data.
// Each is a PluginInterface part attached to the data object (not owned); a
// plug-in asks with getInterface and writes only when the record is there.
#pragma once
#include "framework/base/InterfaceIds.h"
#include "framework/base/PluginBase.h"
#include "framework/base/Table.h"
#include "framework/base/Vector.h"
#include "framework/base/TeskCoreApi.h"

#include <cstdint>

namespace TUtils {

class TextureInterface;
class TeskContext;
class TeskVolume;

constexpr PluginInterfaceId EXT_SDATA_BGMAP = 2005022401;
constexpr PluginInterfaceId EXT_SDATA_VOLUMES = 2008120801;
constexpr PluginInterfaceId EXT_SDATA_UNITSINFO = 2007041201;
constexpr PluginInterfaceId EXT_SDATA_OUTPUT_OPTIONS = 2005052501;
constexpr PluginInterfaceId EXT_SDATA_LIGHTCACHE_RETRACE = 2010102801;
constexpr PluginInterfaceId EXT_SDATA_CAMERA_MOTION_BLUR = 2010092301;
constexpr PluginInterfaceId EXT_SDATA_SHUTTER_EFFICIENCY = 2010100402;
constexpr PluginInterfaceId EXT_SDATA_LIGHT_TREE = 2010030901;
constexpr PluginInterfaceId EXT_FDATA_EXPOSURE = 2010111201;
constexpr PluginInterfaceId EXT_FDATA_FILM_OFFSET = 2011080701;
constexpr PluginInterfaceId EXT_FDATA_PHYSICAL_CAMERA = 2009011402;
constexpr PluginInterfaceId EXT_FDATA_RT_MODE = 2010220801;

// A record of the core: its identifier and name, owned by nobody.
template <PluginInterfaceId Id>
class TeskRecord : public PluginInterface {
public:
  PluginInterfaceId getId() override { return Id; }
  PluginBase* getPlugin() override { return nullptr; }
};

// A record that its data object offers from construction on (the data
// object's constructor need not know it); a core without it detaches it.
template <class R>
class OfferedRecord : public R {
public:
  explicit OfferedRecord(PluginBase* owner) { owner->addInterface(this, 0); }
};

// What the environment, GI, reflection and refraction rays see.
struct BackgroundBlock {
  Color color;
  TextureInterface* texture = nullptr;
  float multiplier = 1.0f;
};

class TESK_CORE_API BackgroundMapRecord : public TeskRecord<EXT_SDATA_BGMAP> {
public:
  ~BackgroundMapRecord() override;
  const char* getName() override { return "EXT_SDATA_BGMAP"; }
  // The environment seen by a shading context: the environment block's
  // texture at the context times its multiplier, or its colour without one.
  virtual Color evalEnvironment(TeskContext& context);
  BackgroundBlock environment, gi, reflection, refraction;
};

// The scene's environment volumes, in the order they were added.
class TESK_CORE_API VolumeListRecord : public TeskRecord<EXT_SDATA_VOLUMES> {
public:
  ~VolumeListRecord() override;
  Table<TeskVolume*> volumes{10};
};

class TESK_CORE_API UnitsInfoRecord : public TeskRecord<EXT_SDATA_UNITSINFO> {
public:
  ~UnitsInfoRecord() override;
  const char* getName() override { return "EXT_SDATA_UNITSINFO"; }
  double metersScale = 1.0;
  double photometricScale = 0.001;
  Vector upDir{0, 0, 1};
  float secondsScale = 1.0f;
};

// The output options; the output settings fill it, the frame settings read
// the frame start and rate from it.
class TESK_CORE_API OutputOptionsRecord : public TeskRecord<EXT_SDATA_OUTPUT_OPTIONS> {
public:
  ~OutputOptionsRecord() override;
  const char* getName() override { return "EXT_SDATA_OUTPUT_OPTIONS"; }
  int imgWidth = 640;
  int imgHeight = 480;
  float pixelAspect = 1.0f;
  int frameStart = 0;
  float framesPerSecond = 1.0f;
  int framePadding = 4;
  uint8_t renumberOn = 0;
  float renumberStart = 0.0f;
  float renumberStep = 1.0f;
  float renumberFirstFrame = 0.0f;
  int numFrames = 0;
  int* frames = nullptr;
  PluginInterface* imageWriter = nullptr;
  uint32_t flags = 0;
  int rawFile = 0;
  int rawFileFrameBuffer = 1;
  char* fileName = nullptr;
  char* folder = nullptr;

  // Replaces the frame list by n frames, uninitialised (none for n <= 0).
  void setFrameCount(int n);
  // Replace the texts by private copies; null gives a null field.
  void setFileName(const char* text);
  void setFolder(const char* text);

private:
  // What the setters allocated; freed when the record goes.
  struct TESK_CORE_API Storage {
    ~Storage();
    int* frames = nullptr;
    char* fileName = nullptr;
    char* folder = nullptr;
  } storage;
};

class TESK_CORE_API LightCacheRetraceRecord : public TeskRecord<EXT_SDATA_LIGHTCACHE_RETRACE> {
public:
  ~LightCacheRetraceRecord() override;
  int retraceEnabled = 0;
  float retraceThreshold = 1.0f;
};

class TESK_CORE_API CameraMotionBlurRecord : public TeskRecord<EXT_SDATA_CAMERA_MOTION_BLUR> {
public:
  ~CameraMotionBlurRecord() override;
  uint8_t cameraMotionBlur = 1;
};

class TESK_CORE_API ShutterEfficiencyRecord : public TeskRecord<EXT_SDATA_SHUTTER_EFFICIENCY> {
public:
  ~ShutterEfficiencyRecord() override;
  float shutterEfficiency = 1.0f;
};

struct LightTreeSettings {
  uint8_t on = 0;
  int solidsEnabled = 1;
  int buildQuality = 0;
};

// Receives the light-tree switches; the core's light tree reads them.
class TESK_CORE_API LightTreeReceiver : public TeskRecord<EXT_SDATA_LIGHT_TREE> {
public:
  ~LightTreeReceiver() override;
  virtual void setLightTreeSettings(const LightTreeSettings& s) {
    settings = s;
    numCalls++;
  }
  LightTreeSettings settings;
  int numCalls = 0;
};

class TESK_CORE_API ExposureRecord : public TeskRecord<EXT_FDATA_EXPOSURE> {
public:
  ~ExposureRecord() override;
  Color exposure{1, 1, 1};
};

// Whether the frame is an interactive (RT) render, which renders no
// pre-pass: never, for this core.
class TESK_CORE_API RTModeRecord : public TeskRecord<EXT_FDATA_RT_MODE> {
public:
  ~RTModeRecord() override;
  const char* getName() override { return "EXT_FDATA_RT_MODE"; }
  virtual int isRTMode() { return 0; }
};

// The frame stamp: the text the frame buffer prints over each frame, and
// whether it is on. The output settings attach one to the sequence data for
// the render when the core has none.
class TESK_CORE_API SequenceDataFrameStamp : public PluginInterface {
public:
  SequenceDataFrameStamp() = default;
  ~SequenceDataFrameStamp() override;
  SequenceDataFrameStamp(const SequenceDataFrameStamp&) = delete;
  SequenceDataFrameStamp& operator=(const SequenceDataFrameStamp&) = delete;
  PluginInterfaceId getId() override { return EXT_SDATA_FRAMESTAMP; }
  const char* getName() override { return "EXT_SDATA_FRAMESTAMP"; }
  // Keeps a copy of at most maxText characters, always terminated (null: no text).
  void setText(const char* text);

  static constexpr int maxText = 2048;
  char* text = nullptr;
  int enabled = 0;
};

// The film offsets of the frame (horizontal, vertical).
class TESK_CORE_API FilmOffsetRecord : public TeskRecord<EXT_FDATA_FILM_OFFSET> {
public:
  ~FilmOffsetRecord() override;
  float filmOffsetX = 0.0f;
  float filmOffsetY = 0.0f;
};

// The physical camera of the frame, when the scene has one.
class TESK_CORE_API PhysicalCameraRecord : public TeskRecord<EXT_FDATA_PHYSICAL_CAMERA> {
public:
  ~PhysicalCameraRecord() override;
  float fNumber = 8.0f;
  float filmWidth = 36.0f;
  float focalLength = 40.0f;
};

}  // namespace TUtils
