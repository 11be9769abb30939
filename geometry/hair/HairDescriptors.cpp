/*
 * Defines the two hair plug-in class descriptors and the library descriptor that hairLibDesc hands
 * out. Statics of one translation unit are constructed in order of definition, so both class
 * descriptors exist before libDesc.
 */
#include "geometry/hair/HairDescriptors.h"

#include "framework/PluginDescList.h"
#include "geometry/hair/GeomHair.h"
#include "geometry/hair/GeomMayaHair.h"

namespace TUtils {

namespace {

PluginClassDesc<GeomHairPlugin> geomHairDesc(2010011101, "GeomHair", {EXT_STATIC_GEOM_SOURCE, EXT_TESK_PLUGIN}, true);
PluginClassDesc<GeomMayaHairPlugin> geomMayaHairDesc(2010021001, "GeomMayaHair",
                                                     {EXT_STATIC_GEOM_SOURCE, EXT_TESK_PLUGIN}, true);
ListLibDesc libDesc("HairPlugins", "TeskFur and Maya hair standalone plug-ins.", ListLibDesc::stopWhenAsked);

}  // namespace

PluginLibDesc* hairLibDesc() { return &libDesc; }

}  // namespace TUtils
