#include "shading/materials/brdfglossy/BRDFGlossy.h"

#include "framework/PluginDescList.h"

namespace TUtils {

namespace {

// Made in this order, each joining the front of the list: the core sees
// BRDFCookTorrance, BRDFWard, BRDFBlinn.
PluginClassDesc<BRDFBlinn> blinnDesc(2004101903, "BRDFBlinn", {EXT_TESK_PLUGIN, EXT_BSDF}, true);
PluginClassDesc<BRDFWard> wardDesc(2007012601, "BRDFWard", {EXT_TESK_PLUGIN, EXT_BSDF}, true);
PluginClassDesc<BRDFCookTorrance> cookTorranceDesc(2011111601, "BRDFCookTorrance", {EXT_TESK_PLUGIN, EXT_BSDF}, true);
ListLibDesc libDesc("BRDFGlossy", "Glossy BRDFs for Tesk", ListLibDesc::stopWhenAsked);

}  // namespace

}  // namespace TUtils

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::libDesc; }
