// The filter library: its library descriptor and the descriptors of its
// nine classes, static objects of this one file, built in this order when
// the library loads; each joins the list at its head.
#include "cameras/aafilters/FilterArea.h"
#include "cameras/aafilters/FilterBox.h"
#include "cameras/aafilters/FilterCatmullRom.h"
#include "cameras/aafilters/FilterCookVariable.h"
#include "cameras/aafilters/FilterGaussian.h"
#include "cameras/aafilters/FilterLanczos.h"
#include "cameras/aafilters/FilterMitNet.h"
#include "cameras/aafilters/FilterSinc.h"
#include "cameras/aafilters/FilterTriangle.h"
#include "framework/PluginDescList.h"

namespace TUtils {
namespace {

ListLibDesc libDesc("Filters", "AA filters for Tesk");

template <class P>
struct FilterDesc : PluginClassDesc<P> {
  FilterDesc(int id, const char* name) : PluginClassDesc<P>(id, name, {EXT_RENDER_SETTINGS, EXT_TESK_PLUGIN}, true) {}
};

FilterDesc<FilterArea> filterAreaDesc(2005052601, "FilterArea");
FilterDesc<FilterBox> filterBoxDesc(2005052602, "FilterBox");
FilterDesc<FilterTriangle> filterTriangleDesc(2005052603, "FilterTriangle");
FilterDesc<FilterLanczos> filterLanczosDesc(2005052604, "FilterLanczos");
FilterDesc<FilterCatmullRom> filterCatmullRomDesc(2005052605, "FilterCatmullRom");
FilterDesc<FilterSinc> filterSincDesc(2005052606, "FilterSinc");
FilterDesc<FilterGaussian> filterGaussianDesc(2007020101, "FilterGaussian");
FilterDesc<FilterCookVariable> filterCookVariableDesc(2010051101, "FilterCookVariable");
FilterDesc<FilterMitNet> filterMitNetDesc(2010092707, "FilterMitNet");

}  // namespace
}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
