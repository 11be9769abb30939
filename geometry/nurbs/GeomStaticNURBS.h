// The GeomStaticNURBS geometry source: one rational B-spline surface given by
// rows of control vertices and weights, two knot vectors and degrees,
// optionally trimmed by regions from one of three sources (a trims complex,
// TrimmingRegion objects, or loose NURBSCurve objects nested by containment).
//
// Per frame: frameBegin resets the trims flag and clears the stamps of the
// per-thread uvw caches (making them for the renderer's threads when there
// are fewer); the render instances ask `compile` for the surface at each time
// they need, and the first call of the frame also reads the trims and the
// frame settings; frameEnd empties the record table (the records are kept
// and reused). Everything but the uvw caches runs on the frame set-up
// thread, one call at a time; during shading thread t writes only its cache.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/TeskStaticGeomSource.h"
#include "framework/base/Matrix.h"
#include "geometry/nurbs/NurbsInterfaces.h"
#include "geometry/nurbs/NurbsSurfaceKey.h"
#include "textures/framework/PerThreadCache.h"

namespace TUtils {

class ProgressCallback;

// A cached uvw basis of one hit: the stamp, then the 3x3 matrix by columns.
struct NurbsUvwCacheEntry {
  int stamp;
  Matrix basis;
};

class GeomStaticNURBS : public TeskStaticGeomSource {
public:
  explicit GeomStaticNURBS(TeskPluginDesc* desc) : TeskStaticGeomSource(desc), nurbsInfo(static_cast<TeskPlugin*>(this)) {}
  static void declareParams(ParamBlock<GeomStaticNURBS> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  void renderBegin(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;
  BaseInstance* newInstance(MaterialInterface* material, BSDFInterface* bsdf, int renderID, PluginBase* registry,
                            LightListInterface* lightList, const Transform& tm, int objectID,
                            const char* userAttributes, int primaryVisibility) override;

  // The surface at `time` (never null): the frame's record of that exact
  // time, else a new record read now. May move earlier records of the frame.
  NurbsSurfaceKey* compile(double time);
  // Fills `regions` from TrimmingRegion objects; false when `trims` is not given.
  bool readTrims(TeskPluginParameter* trims);
  // Fills `regions` from loose curves nested by containment (nothing when not given).
  void readTrimCurveList(TeskPluginParameter* curves);

  NurbsKeyframeTable keyframes;
  TrimRegionList regions;
  bool trimsRead = false;
  double frameTime = 0;
  float flatnessCoef = 0.01f;
  int maxSubdivDepth = 5;
  bool regularSubdiv = false;
  int regularUSteps = 20, regularVSteps = 20;
  int uDirectionType = 0, vDirectionType = 0;
  int uDegree = 3, vDegree = 3;
  int threadCount = 0;
  int flipNormals = 0;
  int generateStatic = 0, primary_visibility = 1;
  PerThreadCache<NurbsUvwCacheEntry> uvwCaches;
  int regionCursor = -1;

  // What the scene gave (null: not given), refreshed before each read.
  NurbsSurfaceParams surface;
  struct TrimSources {
    TeskPluginParameter* trims = nullptr;
    TeskPluginParameter* listTrimCurves = nullptr;
    TeskPluginParameter* trimsComplex = nullptr;
  } trimSources;
  struct FrameSettings {
    TeskPluginParameter* maxSubdivDepth = nullptr;
    TeskPluginParameter* flatnessCoef = nullptr;
    TeskPluginParameter* regularSubdiv = nullptr;
    TeskPluginParameter* uDirectionType = nullptr;
    TeskPluginParameter* vDirectionType = nullptr;
    TeskPluginParameter* uDegree = nullptr;
    TeskPluginParameter* vDegree = nullptr;
    TeskPluginParameter* flipNormals = nullptr;
  } settings;
  TeskPluginParameter* referenceNurbs = nullptr;
  TeskPluginParameter* referenceTransform = nullptr;

private:
  void readTrimsSource();
  void readFrameSettings();

  NurbsInfoInterface nurbsInfo;
  ProgressCallback* log = nullptr;  // the renderer's, from frameBegin
};

}  // namespace TUtils
