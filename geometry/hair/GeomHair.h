// GeomHair: fur grown procedurally on a triangle mesh. The plug-in holds the
// fur's parameters and, once per frame, what the fur generator and the fur
// primitives read while rendering: the face and area lists at the frame
// time, the mesh's EXT_MESH_INFO interface and one shading context per
// render thread (for evaluating the maps at hair roots).
//
// Ownership: the plug-in owns its contexts (frameBegin to frameEnd) and its
// two shared list arrays. Threads: frameBegin, frameEnd and newInstance run
// on the control thread; during the frame render threads only read, thread
// i using context i alone. The warnings of bad values are sent once per
// frame and kind, from whichever thread finds them first.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/TeskStaticGeomSource.h"
#include "framework/base/SharedArray.h"
#include "geometry/hair/HairGenerator.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace TUtils {

class MeshInfoInterface;
class ProgressCallback;
class TeskContext;
class TeskPluginParameter;
class TextureFloatInterface;
class TextureInterface;

class GeomHairPlugin : public TeskStaticGeomSource, public HairGenerator {
public:
  explicit GeomHairPlugin(TeskPluginDesc* desc) : TeskStaticGeomSource(desc) {}
  ~GeomHairPlugin() override;
  static void declareParams(ParamBlock<GeomHairPlugin> p);

  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;
  // The fur's render instance; null, with a warning, without a mesh or for
  // a mesh without EXT_MESH_INFO.
  BaseInstance* newInstance(MaterialInterface* material, BSDFInterface* bsdf, int renderID, PluginBase* registry,
                            LightListInterface* lightList, const Transform& tm, int objectID,
                            const char* userAttributes, int primaryVisibility) override;

  // The bounds that keep scene data from sizing memory without limit.
  static constexpr int maxKnots = 1000;
  static constexpr int maxSides = 1024;
  static constexpr int64_t maxHairsPerFace = 1 << 20;
  // A face's hairs expand at once: their knots (three vectors each) are what
  // one expansion holds, about 300 MB at this bound.
  static constexpr int64_t maxKnotsPerFace = int64_t(1) << 23;
  // The hairs a face may have at `knots` knots a hair.
  static int64_t hairsPerFaceBound(int knots) {
    return knots > 0 ? std::min(maxHairsPerFace, maxKnotsPerFace / knots) : maxHairsPerFace;
  }

  // The kinds of bad value, each warned about once per frame.
  enum Warning : unsigned {
    warnKnotsBelowTwo = 1u << 0,
    warnKnotsAboveMax = 1u << 1,
    warnNegativeSides = 1u << 2,
    warnSidesAboveMax = 1u << 3,
    warnFaceOutside = 1u << 4,
    warnNegativeCount = 1u << 5,
    warnCountAboveMax = 1u << 6,
  };
  // Sends the message (with the plug-in's name) unless `kind` was sent this frame.
  void warnOnce(Warning kind, const char* format, ...) __attribute__((format(printf, 3, 4)));

  // Knots per hair: 0 (no fur) below 2, at most maxKnots.
  int getKnotCount() const override;
  // Sides per hair: 0 for a negative value, at most maxSides.
  int getSideCount() const override;
  int getFlatNormals() const override { return flatNormals; }
  float getThickness() const override { return thicknessBase; }
  Vector getGravity() const override { return gravityVector * gravityBase; }
  float getLength() const override { return lengthBase; }
  float getBend() const override { return bend; }
  float getTaper() const override { return taper; }
  float getLengthVar() const override { return lengthVar; }
  float getDirVar() const override { return dirVar; }
  float getThicknessVar() const override { return thicknessVar; }
  float getGravityVar() const override { return gravityVar; }
  Vector getRootPosition(int face, int hair) const override;

  PluginBase* getMesh() const { return mesh; }
  MeshInfoInterface* getMeshInfoInterface() const { return meshInfo; }
  const SharedArray<int>& getFaceList() const { return faceList; }
  const SharedArray<float>& getAreaList() const { return areaList; }
  TeskRenderer* getRenderer() const { return renderer; }
  // Render thread i's context, or null for an index outside the array.
  TeskContext* getContext(int i) const { return i >= 0 && i < contextCount ? contexts[i] : nullptr; }
  int getContextCount() const { return contextCount; }

  // The cached parameters (the core keeps them at the frame time).
  PluginBase* mesh = nullptr;
  float lengthBase = 100, thicknessBase = 0.01f, gravityBase = 10;
  Vector gravityVector{0, 1, 0};
  float dirVar = 0, lengthVar = 0, thicknessVar = 0, gravityVar = 0, bend = 0, taper = 0;
  int hairSides = 3, hairKnots = 8, lodEnabled = 0, distribution = 0;
  float lodStartDistance = 1000, lodRate = 1000, perArea = 10;
  int perFace = 10, fixedAreas = 0, flatNormals = 0, mapChannel = 0;
  TextureInterface* bendDirectionTex = nullptr;
  TextureInterface* initialDirectionTex = nullptr;
  TextureFloatInterface* lengthTex = nullptr;
  TextureFloatInterface* thicknessTex = nullptr;
  TextureFloatInterface* gravityTex = nullptr;
  TextureFloatInterface* bendTex = nullptr;
  TextureFloatInterface* densityTex = nullptr;

private:
  void releaseContexts();
  void warnNoInstance(const char* why);
  void makeContexts(TeskRenderer* r);
  void checkCounts();

  TeskPluginParameter* faceListParam = nullptr;
  TeskPluginParameter* areaListParam = nullptr;
  TeskRenderer* renderer = nullptr;
  ProgressCallback* log = nullptr;
  MeshInfoInterface* meshInfo = nullptr;
  SharedArray<int> faceList;
  SharedArray<float> areaList;
  TeskContext** contexts = nullptr;
  int contextCount = 0;
  std::atomic<unsigned> warned{0};
};

}  // namespace TUtils
