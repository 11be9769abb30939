// The library tesk_SphericalHarmonics: its library descriptor and the
// descriptors of its two settings classes. All are static objects of this
// one file, built in this order at load (the library descriptor first);
// each descriptor joins the front of the library's list, so the walk hands
// out the renderer's first, then the exporter's, and stops after the first
// one the caller refuses.
#include "framework/PluginDescList.h"
#include "sh/plugins/SphericalHarmonicsExporterSettings.h"
#include "sh/plugins/SphericalHarmonicsRendererSettings.h"

using namespace TUtils;

namespace TUtils {
using SphericalHarmonicsExporterSettingsDesc = PluginClassDesc<SphericalHarmonicsExporterSettings>;
using SphericalHarmonicsRendererSettingsDesc = PluginClassDesc<SphericalHarmonicsRendererSettings>;
}  // namespace TUtils

namespace {

constexpr bool joinsList = true;

ListLibDesc libDesc("SphericalHarmonicsPlugins", "Tesk Spherical Harmonics plugins", ListLibDesc::stopWhenAsked);
SphericalHarmonicsExporterSettingsDesc exporterDesc(200907030, "SphericalHarmonicsExporter",
                                                    {EXT_TESK_PLUGIN, EXT_RENDER_SETTINGS}, joinsList);
SphericalHarmonicsRendererSettingsDesc rendererDesc(201003090, "SphericalHarmonicsRenderer",
                                                    {EXT_TESK_PLUGIN, EXT_RENDER_SETTINGS}, joinsList);

}  // namespace

TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &libDesc; }
