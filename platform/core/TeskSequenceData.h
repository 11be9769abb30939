// The sequence data: what holds for the whole render. The settings plug-ins
// write its groups at the start of a render; its records by identifier
// (TeskSequenceRecords.h) are attached at construction and may be detached
// by a core that does not offer them.
#pragma once
#include "framework/base/PluginBase.h"
#include "framework/base/TeskCoreApi.h"
#include "platform/core/TeskSequenceRecords.h"

namespace TUtils {

class GeometryManager;
class TeskGlobalLightManager;
class ImageFilter;
class ProgressCallback;
class RayServerInterface;
class ThreadManager;
class RegsGen;
class TeskCamera;
class TeskCameraSampler;

struct CameraDofFields {
  int on = 0;
  int subdivs = 8;
  float centerBias = 0.0f;
  int sidesOn = 0;
  int numSides = 5;
  float anisotropy = 0.0f;
};

struct GIFields {
  int on = 0;
  int refractCaustics = 1;
  int reflectCaustics = 0;
  float saturation = 1.0f;
  float contrast = 1.0f;
  float contrastBase = 0.5f;
  int primaryEngine = 0;
  float primaryMultiplier = 1.0f;
  int secondaryEngine = 2;
  float secondaryMultiplier = 1.0f;
  int aoOn = 0;
  float aoRadius = 10.0f;
  int aoSubdivs = 8;
  float aoAmount = 0.8f;
  int rayDistanceOn = 0;
  float rayDistance = 100000.0f;
};

struct IrradianceMapFields {
  int minRate = -3;
  int maxRate = 0;
  int subdivs = 50;
  int interpSamples = 20;
  int calcInterpSamples = 15;
  float colorThreshold = 0.3f;
  float normalThreshold = 0.1f;
  float distanceThreshold = 0.1f;
  int showSamples = 0;
  int interpolationMode = 1;
  int mode = 0;
  int dontDelete = 1;
  int randomizeSamples = 1;
  int showCalcPhase = 1;
  int showDirectLight = 0;
  int multipass = 1;
  int autoSave = 0;
  const char* autoSaveFile = nullptr;
  int lookupMode = 3;
  int checkSampleVisibility = 0;
  int alwaysZero = 0;
  const char* file = nullptr;
  int detailEnhancement = 0;
  float detailRadius = 60.0f;
  float detailSubdivsMult = 60.0f;
  int detailScale = 0;
  int interpFrames = 2;
  int multipleViews = 0;
};

struct LightCacheFields {
  int subdivs = 500;
  float sampleSize = 0.02f;
  int filterType = 1;
  float filterSize = 0.06f;
  int depth = 100;
  int showCalcPhase = 1;
  int storeDirectLight = 1;
  int worldScale = 0;
  int mode = 0;
  const char* file = nullptr;
  int dontDelete = 1;
  int autoSave = 1;
  const char* autoSaveFile = nullptr;
  int filterSamples = 5;
  int prefilter = 0;
  int prefilterSamples = 10;
  int useForGlossyRays = 0;
  int numPasses = 4;
  int adaptiveSampling = 0;
  int multipleViews = 0;
};

struct CausticsFields {
  int on = 1;
  float searchDistance = 1e18f;
  int maxPhotons = 30;
  float multiplier = 1.0f;
  float maxDensity = 0.0f;
  int mode = 0;
  int dontDelete = 1;
  int autoSave = 0;
  const char* autoSaveFile = nullptr;
  const char* file = nullptr;
  int showCalcPhase = 0;
};

struct ImageSamplerFields {
  int perPixelFilteringMode = 1;
  int type = 0;
  int fixedSubdivs = 1;
  int dmcMinSubdivs = 1;
  int dmcMaxSubdivs = 4;
  float dmcThreshold = 0.01f;
  int subdivisionMinRate = -1;
  int subdivisionMaxRate = 2;
  float subdivisionThreshold = 0.15f;
  int subdivisionJitter = 1;
  int showSamples = 0;
  int subdivisionEdges = 0;
  int reserved = 0;
  int subdivisionNormals = 0;
  float subdivisionNormalsThreshold = 0.1f;
};

struct ColorMappingFields {
  int type = 0;
  int affectBackground = 1;
  int clampOutput = 0;
  int subpixelMapping = 0;
  float gamma = 1.0f;
  int adaptationOnly = 0;
  float clampLevel = 1.0f;
  int linearWorkflow = 0;
};

struct OptionsFields {
  int geomDisplacement = 1;
  int geomDoHidden = 1;
  int lightDoLights = 1;
  int lightDoShadows = 1;
  int lightDoDefaultLights = 1;
  int lightOnlyGI = 0;
  int lightDoHiddenLights = 1;
  int mtlReflectionRefraction = 1;
  int mtlLimitDepth = 0;
  int mtlMaxDepth = 5;
  int mtlDoMaps = 1;
  int mtlFilterMaps = 1;
  int mtlFilterMapsForSecondaryRays = 1;
  int mtlTranspMaxLevels = 50;
  float mtlTranspCutoff = 0.001f;
  int mtlGlossy = 1;
  // 1 skips the final image; 2 is the core's own setting, kept by the options.
  int dontRenderImage = 0;
  int mtlOverrideOn = 0;
  float rayBias = 0.0f;
  int reserved = 0;
  int miscLowThreadPriority = 0;
  int geomBackfaceCull = 0;
};

struct MotionBlurFields {
  int on = 0;
  int geomSamples = 2;
  int reserved0 = 0;
  int subdivs = 6;
  int subdivs2 = 6;
  int lowSamples = 1;
  float duration = 1.0f;
  float intervalCenter = 0.5f;
  int reserved1 = 0;
  float bias = 0.0f;
};

struct DefaultDisplacementFields {
  int overrideOn = 1;
  float edgeLength = 4.0f;
  int viewDependent = 1;
  int maxSubdivs = 256;
  int tightBounds = 1;
  float amount = 1.0f;
  int relative = 0;
};

struct PhotonMapFields {
  int bounces = 10;
  float searchDistance = 1e18f;
  int maxPhotons = 30;
  int prefilter = 0;
  int prefilterSamples = 10;
  int mode = 0;
  float multiplier = 1.0f;
  int autoSearchDistance = 1;
  int convexHullEstimate = 0;
  int dontDelete = 1;
  int autoSave = 0;
  const char* autoSaveFile = nullptr;
  float retraceCorners = 0.0f;
  int retraceBounces = 10;
  int storeDirectLight = 1;
  float maxDensity = 0.0f;
  const char* file = nullptr;
  int showCalcPhase = 0;
};

struct DMCGIFields {
  int subdivs = 8;
  int depth = 3;
};

struct DMCSamplerFields {
  int timeDependent = 0;
  int reserved = 0;  // the core's own, never written by the settings
  float adaptiveAmount = 0.85f;
  float adaptiveThreshold = 0.005f;
  int adaptiveMinSamples = 8;
  float subdivsMult = 1.0f;
  int pathSamplerType = 2;
};

struct RaycasterFields {
  int maxLevels = 60;
  float minLeafSize = 0.0f;
  float faceLevelCoef = 2.0f;
  int dynMemLimit = 500;
  int optLevel = 0;
};

struct RegionsGeneratorFields {
  int xc = 48;
  int yc = 48;
  int xymeans = 0;
  int seqtype = 4;
  int reverse = 0;
};

// The EXR output flag of an automatic data window: the render's scanline
// OpenEXR files store only the bounding box of the pixels whose alpha is not 0.
constexpr uint32_t exrOutputAutoDataWindow = 0x200;

// What the EXR settings choose for the whole render.
struct EXROutputFields {
  uint32_t outputFlags = 0;  // exrOutputAutoDataWindow
  int halfFloat = 1;
  int compression = 0;
  const char* extraAttributes = nullptr;  // valid until the settings' next set-up
};

class TESK_CORE_API TeskSequenceData : public PluginBase {
public:
  TeskSequenceData();
  ~TeskSequenceData() override;

  // Every group and slot back to the core's defaults (the values a new
  // record holds); the attached records stay as they are.
  void setDefaults();

  // Groups in record order.
  int cameraType = 0;
  CameraDofFields dof;
  GIFields gi;
  IrradianceMapFields irradianceMap;
  LightCacheFields lightCache;
  CausticsFields caustics;
  ImageSamplerFields imageSampler;
  ColorMappingFields colorMapping;
  OptionsFields options;
  MotionBlurFields motionBlur;
  DefaultDisplacementFields defaultDisplacement;
  PhotonMapFields photonMap;
  DMCGIFields dmcgi;
  DMCSamplerFields dmcSampler;
  RaycasterFields raycaster;
  int unfilteredFragmentMethod = 0;
  double animStart = 0.0;
  double animEnd = 1.0;
  RegionsGeneratorFields regionsGenerator;
  RegsGen* regionsGen = nullptr;  // the order the image's regions are handed out in, or null
  EXROutputFields exr;
  // The pixel filter a filter settings plug-in handed on, or null: each
  // pixel is then the plain mean of its own samples.
  ImageFilter* imageFilter = nullptr;

  // The camera that makes the primary rays (a plug-in may install its own;
  // null: the core's camera of cameraType), and the camera sampler that
  // carries points and rays along the animated camera (null: none).
  TeskCamera* camera = nullptr;
  TeskCameraSampler* cameraSampler = nullptr;
  GeometryManager* geometryManager = nullptr;  // the scene's box, for the cameras; or null

  ProgressCallback* progress = nullptr;  // the progress and log object, or null
  RayServerInterface* rayServer = nullptr;  // the frame's ray server, which geometry fills; or null
  // Whether the image has a velocity channel (geometry then keeps its
  // points' motion for shading also without motion blur).
  int velocityChannel = 0;
  bool isVelocityChannelPresent() const { return velocityChannel != 0; }
  ThreadManager* threadManager = nullptr;  // runs the geometry's own tree builds; or null (the caller builds)
  PluginBase* sceneLights = nullptr;  // answers EXT_LIGHT_LIST, or null
  // The global light manager a settings plug-in hands the core for the
  // render (TeskGlobalLightManager.h), or null, and its export flag: 1 the
  // manager bakes at each frame and the core makes no image; 0 the core
  // shades camera hits through the manager's colour query B. The core's own
  // manager is the object to which an installed one forwards colour query A.
  TeskGlobalLightManager* globalLightManager = nullptr;
  int globalLightExport = 0;
  TeskGlobalLightManager* coreGlobalLightManager = nullptr;
  float brightnessFactor = 1.0f;  // lights compare their cut-off threshold against light times it
  int renderMode = 0;             // the core's render mode; 2 renders every light as enabled

  // The sampling service: the number by which the core's light evaluation
  // knows a light, one per call (made while nothing shades).
  int newSamplerId() { return ++samplerIds; }

  // The records, attached at construction.
  BackgroundMapRecord backgroundMap;
  VolumeListRecord volumeList;
  UnitsInfoRecord unitsInfo;
  OutputOptionsRecord outputOptions;
  LightCacheRetraceRecord lightCacheRetrace;
  CameraMotionBlurRecord cameraMotionBlur;
  ShutterEfficiencyRecord shutterEfficiency;
  LightTreeReceiver lightTree;

private:
  int samplerIds = 0;
};

// The motion samples a light or texture takes: 1 with motion blur off, else
// `requested` when it is at least 1, else the motion-blur geometry samples.
TESK_CORE_API int determineMotionBlurSamples(const TeskSequenceData& sdata, int requested);

}  // namespace TUtils
