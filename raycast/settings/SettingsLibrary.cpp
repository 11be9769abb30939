// The settings library: its library descriptor and the descriptors of its
// 29 classes. Both are static objects of this one file, so that they are
// built in this order at load (the library descriptor first) and each
// descriptor pushes itself at the head of the list: the walk visits them
// newest first.
#include "framework/PluginDescList.h"
#include "raycast/settings/SettingsCamera.h"
#include "raycast/settings/SettingsCameraDof.h"
#include "raycast/settings/SettingsCaustics.h"
#include "raycast/settings/SettingsColorMapping.h"
#include "raycast/settings/SettingsCurrentFrame.h"
#include "raycast/settings/SettingsDMCGI.h"
#include "raycast/settings/SettingsDMCSampler.h"
#include "raycast/settings/SettingsDefaultDisplacement.h"
#include "raycast/settings/SettingsEXR.h"
#include "raycast/settings/SettingsEnvironment.h"
#include "raycast/settings/SettingsGI.h"
#include "raycast/settings/SettingsImageSampler.h"
#include "raycast/settings/SettingsIrradianceMap.h"
#include "raycast/settings/SettingsJPEG.h"
#include "raycast/settings/SettingsLightCache.h"
#include "raycast/settings/SettingsLightLinker.h"
#include "raycast/settings/SettingsLightTree.h"
#include "raycast/settings/SettingsMotionBlur.h"
#include "raycast/settings/SettingsOptions.h"
#include "raycast/settings/SettingsOutput.h"
#include "raycast/settings/SettingsPNG.h"
#include "raycast/settings/SettingsPhotonMap.h"
#include "raycast/settings/SettingsRaycaster.h"
#include "raycast/settings/SettingsRegionsGenerator.h"
#include "raycast/settings/SettingsRenderChannels.h"
#include "raycast/settings/SettingsSGI.h"
#include "raycast/settings/SettingsTGA.h"
#include "raycast/settings/SettingsTIFF.h"
#include "raycast/settings/SettingsUnitsInfo.h"
#include "raycast/settings/SettingsDesc.h"

using namespace TUtils;

namespace {

// Describes the library to the host and gives it access to the descriptor list. It holds no
// descriptors of its own: they register themselves in the shared list that libraryPluginDescs
// returns, and the enumeration walks that list.
class LibDesc : public PluginLibDesc {
public:
  // Static objects are destroyed in reverse order of construction, so the plugin descriptors
  // defined further down are already gone when this runs. Emptying the list drops the pointers to
  // them.
  ~LibDesc() override { libraryPluginDescs().clear(); }
  const char* getName() override { return "Settings"; }
  const char* getDescription() override { return "Settings for Tesk"; }
  // Counts every descriptor handed out, including the one whose callback
  // asks to stop; a null callback asks for the number of descriptors.
  int enumPluginDescs(EnumPluginDescCallback* cb) override { return libraryPluginDescs().enumerateUntilStopped(cb); }
};

// Has to stay above the plugin descriptors. Defined after them, it would be destroyed first and
// empty the list while they still exist.
LibDesc libDesc;

}  // namespace

namespace TUtils {
using SettingsCameraDesc = SettingsDesc<SettingsCamera>;
using SettingsCameraDofDesc = SettingsDesc<SettingsCameraDof>;
using SettingsCausticsDesc = SettingsDesc<SettingsCaustics>;
using SettingsColorMappingDesc = SettingsDesc<SettingsColorMapping>;
using SettingsDefaultDisplacementDesc = SettingsDesc<SettingsDefaultDisplacement>;
using SettingsEnvironmentDesc = SettingsDesc<SettingsEnvironment>;
using SettingsGIDesc = SettingsDesc<SettingsGI>;
using SettingsImageSamplerDesc = SettingsDesc<SettingsImageSampler>;
using SettingsIrradianceMapDesc = SettingsDesc<SettingsIrradianceMap>;
using SettingsLightLinkerDesc = SettingsDesc<SettingsLightLinker>;
using SettingsLightCacheDesc = SettingsDesc<SettingsLightCache>;
using SettingsLightTreeDesc = SettingsDesc<SettingsLightTree>;
using SettingsMotionBlurDesc = SettingsDesc<SettingsMotionBlur>;
using SettingsOptionsDesc = SettingsDesc<SettingsOptions>;
using SettingsOutputDesc = SettingsDesc<SettingsOutput>;
using SettingsEXRDesc = SettingsDesc<SettingsEXR>;
using SettingsPNGDesc = SettingsDesc<SettingsPNG>;
using SettingsJPEGDesc = SettingsDesc<SettingsJPEG>;
using SettingsTIFFDesc = SettingsDesc<SettingsTIFF>;
using SettingsSGIDesc = SettingsDesc<SettingsSGI>;
using SettingsTGADesc = SettingsDesc<SettingsTGA>;
using SettingsPhotonMapDesc = SettingsDesc<SettingsPhotonMap>;
using SettingsDMCGIDesc = SettingsDesc<SettingsDMCGI>;
using SettingsDMCSamplerDesc = SettingsDesc<SettingsDMCSampler>;
using SettingsRaycasterDesc = SettingsDesc<SettingsRaycaster>;
using SettingsRegionsGeneratorDesc = SettingsDesc<SettingsRegionsGenerator>;
using SettingsRenderChannelsDesc = SettingsDesc<SettingsRenderChannels>;
using SettingsUnitsInfoDesc = SettingsDesc<SettingsUnitsInfo>;
using SettingsCurrentFrameDesc = SettingsDesc<SettingsCurrentFrame>;
}  // namespace TUtils

namespace {
// Constructing each of these objects is what registers its class: the constructor describes the
// parameters and then joins the list. A new settings class needs its include, its alias and an
// object here; with the alias alone it would not be found. The first argument is the ID that
// getPluginID returns, so it has to differ from all the others.
SettingsCameraDesc settingsCameraDesc(2005092101, "SettingsCamera");
SettingsCameraDofDesc settingsCameraDofDesc(2005092117, "SettingsCameraDof");
// The list keeps the address of each object, and its paramListDesc points at a member of the same
// object. They must therefore stay where they were built, which static storage ensures.
SettingsCausticsDesc settingsCausticsDesc(2005061700, "SettingsCaustics");
SettingsColorMappingDesc settingsColorMappingDesc(2006031300, "SettingsColorMapping");
SettingsDefaultDisplacementDesc settingsDefaultDisplacementDesc(2006051202, "SettingsDefaultDisplacement");
SettingsEnvironmentDesc settingsEnvironmentDesc(2005022401, "SettingsEnvironment");
SettingsGIDesc settingsGIDesc(2004121221, "SettingsGI");
SettingsImageSamplerDesc settingsImageSamplerDesc(2004121210, "SettingsImageSampler");
// The place in the list follows the order of definition and not the ID: this class and
// SettingsDMCGI have consecutive IDs but stand far apart in the walk.
SettingsIrradianceMapDesc settingsIrradianceMapDesc(2004121301, "SettingsIrradianceMap");
// The one descriptor that passes false. Its supportsInterface returns 1 for EXT_TESK_PLUGIN and 0
// for EXT_RENDER_SETTINGS, so a host that asks for render settings passes it over.
SettingsLightLinkerDesc settingsLightLinkerDesc(2011072200, "SettingsLightLinker", false);
SettingsLightCacheDesc settingsLightCacheDesc(2004121303, "SettingsLightCache");
SettingsLightTreeDesc settingsLightTreeDesc(2010031002, "SettingsLightTree");
SettingsMotionBlurDesc settingsMotionBlurDesc(2005091901, "SettingsMotionBlur");
SettingsOptionsDesc settingsOptionsDesc(2005112301, "SettingsOptions");
SettingsOutputDesc settingsOutputDesc(2005052502, "SettingsOutput");
// Takes the default like its neighbours, so the descriptor answers EXT_RENDER_SETTINGS although
// the class is built on RenderViewBase. What the descriptor answers and what an instance answers
// are separate matters.
SettingsEXRDesc settingsEXRDesc(2007111502, "SettingsEXR");
SettingsPNGDesc settingsPNGDesc(2007111503, "SettingsPNG");
SettingsJPEGDesc settingsJPEGDesc(2007111506, "SettingsJPEG");
SettingsTIFFDesc settingsTIFFDesc(2008012406, "SettingsTIFF");
SettingsSGIDesc settingsSGIDesc(2010050701, "SettingsSGI");
SettingsTGADesc settingsTGADesc(2010110801, "SettingsTGA");
// The descriptor keeps the name as a bare pointer, which is sound for string literals since they
// last as long as the program. A name built at run time would have to be kept alive by its owner.
SettingsPhotonMapDesc settingsPhotonMapDesc(2005041200, "SettingsPhotonMap");
SettingsDMCGIDesc settingsDMCGIDesc(2004121302, "SettingsDMCGI");
SettingsDMCSamplerDesc settingsDMCSamplerDesc(2005041201, "SettingsDMCSampler");
SettingsRaycasterDesc settingsRaycasterDesc(2005052801, "SettingsRaycaster");
SettingsRegionsGeneratorDesc settingsRegionsGeneratorDesc(2006051201, "SettingsRegionsGenerator");
SettingsRenderChannelsDesc settingsRenderChannelsDesc(2009091601, "SettingsRenderChannels");
SettingsUnitsInfoDesc settingsUnitsInfoDesc(2007041202, "SettingsUnitsInfo");
// Defined last, so it stands at the head of the list: the walk begins with this class and ends
// with SettingsCamera.
SettingsCurrentFrameDesc settingsCurrentFrameDesc(2012021701, "SettingsCurrentFrame");
}  // namespace

// The entry point through which the host reaches everything above. It returns the address of a
// static object, the same at each call, so the caller must not delete it or use it after the
// library has been unloaded.
TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &libDesc; }
