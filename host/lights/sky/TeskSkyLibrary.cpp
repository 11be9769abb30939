// tesksky2011: the sun's and the sky's class descriptors (the sun's with the
// natural-light interface and its create mode), their blocks, the library's strings and browser
// icons, and the entry points.
#include "host/framework/HostClassDesc.h"
#include "host/framework/HostLibrary.h"
#include "host/lights/sky/TeskSky.h"
#include "host/lights/sky/TeskSun.h"
#include "host/lights/sky/TeskSunCreate.h"
#include "platform/host/sdk/HostResources.h"
#include "platform/host/sdk/INaturalLightClass.h"
#include "platform/host/trender/ControlIdCounter.h"
#include "platform/host/trender/InitPBlockDesc.h"

#include <cstdint>

namespace {

// The sun's descriptor answers the host's natural-light interface: a sun, not a sky.
class TeskSunClassDesc : public hostkit::ClassDescOf<TeskSun>, public NaturalLightClassBaseImp {
public:
  // Base classes are built in declaration order, so the ClassDescOf part already exists when
  // `this` is handed to NaturalLightClassBaseImp. The create mode asks the host for a sun by this
  // class id, and saved scenes find their class by it, so the number must not change.
  TeskSunClassDesc()
      : ClassDescOf({"TeskSun", Class_ID(0x732c0383, 0x7d993776), LIGHT_CLASS_ID, "Tesk", "TeskSun"}),
        NaturalLightClassBaseImp(this, TRUE, FALSE) {}
  // The cast picks the INaturalLightClass part of the object, which may lie at another address
  // than the descriptor itself. Any other id goes on to ClassDescOf, so interfaces known there are
  // still found.
  FPInterface* GetInterface(Interface_ID id) override {
    if (id == naturalLightClassInterfaceID()) return static_cast<INaturalLightClass*>(this);
    return ClassDescOf::GetInterface(id);
  }
  int BeginCreate(Interface* i) override { return TeskSunCreateMode::instance().begin(i); }
  int EndCreate(Interface* i) override { return TeskSunCreateMode::instance().end(i); }
};

// The descriptor and registerResources both take this pair; separate numbers in the two places
// would leave the sky pointing at icons registered under other ids.
constexpr hostkit::BrowserIcons kSkyIcons{1005, 1006};
using TeskSkyClassDesc = hostkit::ClassDescOf<TeskSky, hostkit::MtlClassDesc>;

// Objects in one source file are constructed from top to bottom. The class table and the parameter
// blocks take the addresses of these two descriptors, so the descriptors stay above them.
TeskSunClassDesc sunDesc;
TeskSkyClassDesc skyDesc({"TeskSky", Class_ID(0x48480b4e, 0x62ff5a90), TEXMAP_CLASS_ID, "", "TeskSky"},
                         hostkit::RendererAcceptance::teskOnly, kSkyIcons);
// The order here is the index order LibClassDesc answers: 0 is the sun, 1 the sky.
// LibNumberClasses counts the same table, so a class added here needs no second edit there.
const hostkit::ClassTable classes{&sunDesc, &skyDesc};

// The string table: the sky block's title and labels, the model names.
enum SkyText : int {
  // Blocks below pass 0 where a parameter has no string, so 0 cannot serve as an id. The value 4
  // is unassigned, which is why the ids after it are written out rather than counted on.
  ids_sky_parameters = 1, ids_sun_light = 2, ids_sun_turbidity = 3, ids_specify_sun_node = 5, ids_sun_ozone = 6,
  ids_sun_water = 7, ids_legacy_model = 8, ids_cie_clear = 9, ids_preetham = 10, ids_cie_overcast = 11,
  ids_affect_specular = 12,
};
struct StringRow {
  int id;
  const char* text;
};
// An id used in a block needs a row here, since registerResources walks this table and nothing
// else. The three model names serve the list boxes of both the sun and the sky.
constexpr StringRow kStrings[] = {
    {ids_sky_parameters, "TeskSky parameters"}, {ids_sun_light, "sun light"}, {ids_sun_turbidity, "sun turbidity"},
    {ids_specify_sun_node, "specify sun node"}, {ids_sun_ozone, "sun ozone"}, {ids_sun_water, "sun water"},
    {ids_legacy_model, "legacy model"}, {ids_cie_clear, "CIE Clear"}, {ids_preetham, "Preetham et al."},
    {ids_cie_overcast, "CIE Overcast"}, {ids_affect_specular, "affect_specular"},
};

// The browser icons (inactive, active, disabled).
constexpr uint32_t kIconColours[3] = {0x4070c0, 0x60a0f0, 0xa0a0a0};

void registerResources() {
  const HINSTANCE self = hostkit::moduleBase();
  hostkit::registerFlatBrowserIcons(self, kSkyIcons, kIconColours);
  for (const StringRow& s : kStrings) hostRegisterStringResource(self, s.id, s.text);
}
// The comma expression runs the call for its effect and yields true; the constant exists so that
// the call happens during static initialisation. It stands above sunParams and skyParams so that
// the strings are registered before a block naming their ids is constructed.
const bool resourcesRegistered = (registerResources(), true);

// The generated rollouts' controls, from the library's running counter in
// the order the blocks declare them (a spinner takes two).
constinit ControlIdCounter controlIds(100);
// The sun's count is 5 check boxes, 1 swatch, 1 list box and 8 spinners at two ids: 5 + 1 + 1 + 16
// = 23, used as s0 + 0 to s0 + 22. A control added to the block must raise this number, or its id
// runs into the sky's range.
const int s0 = controlIds.take(23);  // the sun's
// Five single controls and five spinners give 5 + 10 = 15, used as k0 + 0 to k0 + 14.
const int k0 = controlIds.take(15);  // the sky's
// The button belongs to no parameter, so it is not in the sun's 23; taking its id from the same
// counter keeps it apart from the generated controls.
const int sunExcludeButton = controlIds.take(1);

constexpr double kAuto = SPIN_AUTOSCALE;
constexpr double kTenth = 0.1;
// The blocks take this colour by address as their default, so it must be constructed before them
// and outlive them; a temporary would not do.
const Color kWhite(1, 1, 1);

// The first 0 after the flags is the reference number, matching reference 0 in
// TeskSun::SetReference. Values are read by tag and type, hence 3.0 for a TYPE_FLOAT and 3 for a
// TYPE_INT. Entries without p_ui, such as water_vapour, are stored but get no control. The ids
// come from TeskSunParam, not from the position here, so moving an entry changes the rollout and
// not the saved data.
ParamBlockDesc2 sunParams(0, "TeskSun parameters", 0, &sunDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 0, 0, 0, 0, nullptr,
  sun_legacy_flag, "", TYPE_BOOL, 0, 0, p_default, 0, p_end,
  sun_enabled, "enabled", TYPE_BOOL, P_ANIMATABLE, 0, p_default, 1, p_ui, TYPE_SINGLECHEKBOX, s0 + 0, p_end,
  sun_invisible, "invisible", TYPE_BOOL, P_ANIMATABLE, 0, p_default, 0, p_ui, TYPE_SINGLECHEKBOX, s0 + 1, p_end,
  sun_affect_diffuse, "affect_diffuse", TYPE_BOOL, 0, 0, p_default, 1, p_ui, TYPE_SINGLECHEKBOX, s0 + 2, p_end,
  sun_affect_specular, "affect_specular", TYPE_BOOL, 0, ids_affect_specular, p_default, 1,
    p_ui, TYPE_SINGLECHEKBOX, s0 + 3, p_end,
  sun_cast_atmospheric_shadows, "cast_atmospheric_shadows", TYPE_BOOL, 0, 0, p_default, 1,
    p_ui, TYPE_SINGLECHEKBOX, s0 + 4, p_end,
  sun_turbidity, "turbidity", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 3.0, p_range, 2.0, 20.0,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, s0 + 5, s0 + 6, kTenth, p_end,
  sun_ozone, "ozone", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.35, p_range, 0.0, 1.0,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, s0 + 7, s0 + 8, kTenth, p_end,
  sun_water_vapour, "water_vapour", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 2.0, p_range, 0.0, 100.0, p_end,
  sun_intensity_multiplier, "intensity_multiplier", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1.0, p_range, 0.0, 1e9,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, s0 + 9, s0 + 10, kAuto, p_end,
  sun_lighting_units, "lighting units", TYPE_BOOL, 0, 0, p_default, 1, p_end,
  sun_size_multiplier, "size_multiplier", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1.0, p_range, 0.0, 1e9,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, s0 + 11, s0 + 12, kAuto, p_end,
  sun_filter_color, "filter_color", TYPE_RGBA, P_ANIMATABLE, 0, p_default, &kWhite,
    p_ui, TYPE_COLORSWATCH, s0 + 13, p_end,
  sun_shadow_subdivs, "shadow_subdivs", TYPE_INT, P_ANIMATABLE, 0, p_default, 3, p_range, 1, 1000,
    p_ui, TYPE_SPINNER, EDITTYPE_INT, s0 + 14, s0 + 15, kAuto, p_end,
  sun_shadow_bias, "shadow_bias", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.2, p_range, -1e9, 1e9,
    p_ui, TYPE_SPINNER, EDITTYPE_UNIVERSE, s0 + 16, s0 + 17, kAuto, p_end,
  sun_photon_emit_radius, "photon_emit_radius", TYPE_WORLD, P_ANIMATABLE, 0, p_default, 50.0, p_range, 0.0, 1e9,
    p_ui, TYPE_SPINNER, EDITTYPE_UNIVERSE, s0 + 18, s0 + 19, kAuto, p_end,
  sun_sky_model, "sky_model", TYPE_INT, 0, 0, p_default, 0,
    p_ui, TYPE_INTLISTBOX, s0 + 20, 3, ids_preetham, ids_cie_clear, ids_cie_overcast, p_end,
  sun_indirect_horiz_illum, "indirect_horiz_illum", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 25000.0,
    p_range, 0.0, 50000.0, p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, s0 + 21, s0 + 22, kAuto, p_end,
  p_end);

// Ranges and defaults of the sun settings repeat those of sunParams (turbidity 3.0 within 2 to 20,
// for example), so a change in one block usually belongs in the other. The list box stores the
// row's index, so its names must keep the order of SkyModelKind: row 1 is CIE Clear, skyCIEClear.
ParamBlockDesc2 skyParams(0, "TeskSky parameters", 0, &skyDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, 0, 0,
  ids_sky_parameters, 0, 0, nullptr,
  sky_manual_sun_node, "manual_sun_node", TYPE_BOOL, 0, ids_specify_sun_node, p_default, 0,
    p_ui, TYPE_SINGLECHEKBOX, k0 + 0, p_end,
  sky_sun_node, "sun_node", TYPE_INODE, 0, ids_sun_light, p_ui, TYPE_PICKNODEBUTTON, k0 + 1, p_end,
  sky_legacy_model, "", TYPE_BOOL, 0, ids_legacy_model, p_default, 0, p_end,
  sky_sun_turbidity, "sun_turbidity", TYPE_FLOAT, P_ANIMATABLE, ids_sun_turbidity, p_default, 3.0,
    p_range, 2.0, 20.0, p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, k0 + 2, k0 + 3, kAuto, p_end,
  sky_sun_ozone, "sun_ozone", TYPE_FLOAT, P_ANIMATABLE, ids_sun_ozone, p_default, 0.35, p_range, 0.0, 1.0,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, k0 + 4, k0 + 5, kAuto, p_end,
  sky_sun_water, "sun_water", TYPE_FLOAT, P_ANIMATABLE, ids_sun_water, p_default, 2.0, p_range, 0.0, 100.0, p_end,
  sky_sun_intensity_multiplier, "sun_intensity_multiplier", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1.0,
    p_range, 0.0, 1e9, p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, k0 + 6, k0 + 7, kAuto, p_end,
  sky_stored_flag, "", TYPE_BOOL, 0, 0, p_default, 1, p_end,
  sky_sun_size_multiplier, "sun_size_multiplier", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1.0, p_range, 0.0, 1e9,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, k0 + 8, k0 + 9, kAuto, p_end,
  sky_sun_filter_color, "sun_filter_color", TYPE_RGBA, P_ANIMATABLE, 0, p_default, &kWhite,
    p_ui, TYPE_COLORSWATCH, k0 + 10, p_end,
  sky_sun_invisible, "sun_invisible", TYPE_BOOL, P_ANIMATABLE, 0, p_default, 0,
    p_ui, TYPE_SINGLECHEKBOX, k0 + 11, p_end,
  sky_sky_model, "sky_model", TYPE_INT, 0, 0, p_default, 0,
    p_ui, TYPE_INTLISTBOX, k0 + 12, 3, ids_preetham, ids_cie_clear, ids_cie_overcast, p_end,
  sky_indirect_horiz_illum, "indirect_horiz_illum", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 25000.0,
    p_range, 0.0, 50000.0, p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, k0 + 13, k0 + 14, kAuto, p_end,
  p_end);

}  // namespace

// The descriptors live in the unnamed namespace, so these accessors are how the other source files
// reach them.
ClassDesc2* TeskSun::classDesc() { return &sunDesc; }
int teskSunExcludeButtonId() { return sunExcludeButton; }
ClassDesc2* TeskSky::classDesc() { return &skyDesc; }

// The first TeskSun constructor calls this before it makes its block.
void prepareTeskSunDescriptor() { initPBlockDesc(&sunParams); }
void prepareTeskSkyDescriptor() { initPBlockDesc(&skyParams); }

// The C++ runtime constructs the file's static objects before it calls DllMain, so descriptors,
// strings and blocks exist by the time libraryMain runs.
HOST_PLUGIN_EXPORT BOOL DllMain(HINSTANCE h, ULONG reason, void*) { return hostkit::libraryMain(h, reason); }
HOST_PLUGIN_EXPORT const MCHAR* LibDescription() { return "Tesk physical sky"; }
HOST_PLUGIN_EXPORT int LibNumberClasses() { return classes.count(); }
HOST_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return classes.at(i); }
HOST_PLUGIN_EXPORT ULONG LibVersion() { return hostkit::libVersion(); }
