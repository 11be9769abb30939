/*
 * Turns two flat voxel lists from the scene into a density grid and a colour grid that are looked
 * up by point. When a frame begins, the lists are read at the frame's time and handed to the grids
 * with the sizes and interpolation type; when it ends, the grids are emptied. Float lookups go to
 * the density grid and colour lookups to the colour grid, so both rely on frameBegin having run.
 * The grids are filled and reported on separately, so one may be rejected while the other is used.
 */
#include "textures/mayastyle/TexMayaFluid.h"

#include "platform/core/TeskContext.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceData.h"

#include <string>

namespace TUtils {

namespace {

// With size_x 4 and size_y 3, voxel (1, 2, 1) has index 4*3*1 + 4*2 + 1 = 21.
const char* const indexRule = "idx = size_x*size_y*zidx + size_x*yidx + xidx";

// Releasing first leaves the list empty when the parameter is missing, which frameBegin takes as
// left out by the scene.
template <class T>
void readVoxels(TeskParameterList* list, const char* name, double time, SharedArray<T>& out) {
  out.release();
  if (TeskPluginParameter* param = list ? list->getParam(name) : nullptr) SharedArray<T>::readParam(out, param, time);
}

}  // namespace

void TexMayaFluid::declareParams(ParamBlock<TexMayaFluid> p) {
  static const std::string valuesText =
      std::string("The float grid data, an index into this is computed as follows : ") + indexRule;
  static const std::string colorsText =
      std::string("The color grid data, an index into this is computed as follows : ") + indexRule;
  p.Int("size_x", 1, "The number of voxels in the x dimension.").bind(&TexMayaFluid::sizeX);
  p.Int("size_y", 1, "The number of voxels in the y dimension.").bind(&TexMayaFluid::sizeY);
  p.Int("size_z", 1, "The number of voxels in the z dimension.").bind(&TexMayaFluid::sizeZ);
  // Neither list is bound to a member: frameBegin fetches both by name, so a renamed parameter
  // must be renamed there too.
  p.Float("values", 1.0f, valuesText.c_str()).list();
  p.Color("color_values", Color(1, 1, 1), colorsText.c_str()).list();
  p.Int("interpolation_type", 0,
        "0 : linear(8 samples, faster, but voxel borders may be visible),1 : quadratic(27 samples, slower, but voxel "
        "borders are much less likely to be visible")
      .bind(&TexMayaFluid::interpolationType);
}

PluginInterface* TexMayaFluid::getInterface(PluginInterfaceId id) {
  // Each interface is a separate base with its own address, so the cast must name the very one
  // asked for.
  if (id == EXT_TEXTURE) return static_cast<TextureInterface*>(this);
  if (id == EXT_TEXTURE_FLOAT) return static_cast<TextureFloatInterface*>(this);
  if (id == EXT_MAYA_FLUID_TEXTURE) return static_cast<MayaFluidTextureInterface*>(this);
  return TeskPlugin::getInterface(id);
}

void TexMayaFluid::frameBegin(TeskRenderer* renderer) {
  TeskPlugin::frameBegin(renderer);
  const double time = renderer ? renderer->getFrameData().t : 0;
  SharedArray<float> valueList;
  SharedArray<Color> colorList;
  readVoxels(paramList, "values", time, valueList);
  readVoxels(paramList, "color_values", time, colorList);
  // Both grids are set before the log is looked at, so a render without a log still gets its
  // voxels.
  const bool valuesFit = values.set(valueList, sizeX, sizeY, sizeZ, interpolationType);
  const bool colorsFit = colors.set(colorList, sizeX, sizeY, sizeZ, interpolationType);
  ProgressCallback* log = renderer ? renderer->getSequenceData().progress : nullptr;
  if (!log) return;
  const char* name = getPluginName() ? getPluginName() : "";
  // An empty list is one the scene left out: the grid is empty without a word.
  if (!valuesFit && valueList.size() > 0)
    log->warning("[TexMayaFluid] %s: \"values\" holds %d voxels, not %d x %d x %d; the densities read 0 this frame",
                 name, valueList.size(), sizeX, sizeY, sizeZ);
  if (!colorsFit && colorList.size() > 0)
    log->warning("[TexMayaFluid] %s: \"color_values\" holds %d voxels, not %d x %d x %d; the colours read black "
                 "this frame",
                 name, colorList.size(), sizeX, sizeY, sizeZ);
}

void TexMayaFluid::frameEnd(TeskRenderer* renderer) {
  values.clear();
  colors.clear();
  TeskPlugin::frameEnd(renderer);
}

AColor TexMayaFluid::getTexColor(TeskContext& rc) { return AColor(colors.lookup(rc.rayresult.hitPoint), 1); }

void TexMayaFluid::getTexColorBounds(AColor& lo, AColor& hi) {
  colors.bounds(lo.color, hi.color);
  lo.alpha = hi.alpha = 1;
}

float TexMayaFluid::getTexFloat(TeskContext& rc) { return values.lookup(rc.rayresult.hitPoint); }

}  // namespace TUtils
