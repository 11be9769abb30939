// TexPtex: a colour texture from a Ptex file on the mesh the scene describes
// in four lists (vertices, origFaces, origFacesDegree, faces), so that the
// render triangles' hits find their Ptex faces. The file, its filters and
// the mesh description are opened at every frame begin and closed at frame
// end (PtexBase); results are cached per render thread and ray depth.
//
// Ownership: owns its PtexBase state and the result cache.
// Threads: renderBegin, frameBegin, frameEnd and renderEnd on the core's
// frame thread; getTexColor on all render threads, each using its own cache
// table and Ptex filter.
#pragma once
#include "framework/ParamBlock.h"
#include "textures/framework/PerThreadCache.h"
#include "textures/framework/TeskTexture.h"
#include "textures/ptex/PtexBase.h"

namespace TUtils {

class TexPtex : public TeskTexture, public PtexBase {
public:
  explicit TexPtex(TeskPluginDesc* desc);
  ~TexPtex() override;
  static void declareParams(ParamBlock<TexPtex> p);

  void renderBegin(TeskRenderer* renderer) override;
  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;
  void renderEnd(TeskRenderer* renderer) override;

  AColor getTexColor(TeskContext& rc) override;
  void getTexColorBounds(AColor& lo, AColor& hi) override;

  // The mesh lists, as the scene gave them (null: not given).
  TeskPluginParameter* verticesParam = nullptr;
  TeskPluginParameter* origFacesParam = nullptr;
  TeskPluginParameter* facesParam = nullptr;
  TeskPluginParameter* degreesParam = nullptr;
  PerThreadCache<TexCacheEntry> resultCache;

protected:
  void buildMeshDescription(double frameTime) override;
  void resolvePath(char* buffer, int capacity, ProgressCallback* log) override;
  void adjustColorSettings() override {}
};

}  // namespace TUtils
