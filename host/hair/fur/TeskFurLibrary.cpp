// teskfur2011: the fur object's class descriptor, its three parameter
// blocks with their rollouts, the library's string table and its entry
// points.
#include "host/hair/fur/TeskFur.h"
#include "host/hair/fur/TeskFurCreate.h"
#include "host/hair/fur/TeskFurDialog.h"
#include "host/hair/fur/TeskFurRollouts.h"
#include "host/hair/fur/TeskFurStrings.h"
#include "host/framework/HostClassDesc.h"
#include "host/framework/HostLibrary.h"
#include "platform/host/sdk/HostResources.h"

#include <new>

namespace {

// Describes the fur class to the host, which makes objects and runs the creation mode through the
// one instance, furDesc. It keeps no state of its own: the creation calls go straight to the
// functions of TeskFurCreate.h.
class FurClassDesc : public hostkit::HostClassDesc {
public:
  FurClassDesc() : HostClassDesc({"TeskFur", teskFurClassID(), GEOMOBJECT_CLASS_ID, "Tesk", "TeskFur"}) {}
  // The nothrow form gives null when memory runs out, so that failure reaches the host as a null
  // pointer and not as std::bad_alloc. The BOOL argument is ignored: an object is built the same
  // way whatever the host passes.
  Animatable* Create(BOOL) override { return new (std::nothrow) TeskFur; }
  using HostClassDesc::OkToCreate;
  // Overriding this one overload would hide the base class's others by name; the using-declaration
  // above keeps them callable.
  BOOL OkToCreate(Interface* ip) override { return furCreationOffered(ip) ? TRUE : FALSE; }
  // BeginCreate and EndCreate are a pair around the creation mode, each returning the result of
  // its function unchanged.
  int BeginCreate(Interface* ip) override { return beginFurCreation(ip); }
  int EndCreate(Interface* ip) override { return endFurCreation(ip); }
};

// Must stay above the parameter blocks: they take its address, and objects at namespace scope in
// one source file are constructed from top to bottom.
FurClassDesc furDesc;
// LibNumberClasses and LibClassDesc both answer from this table, so the count and the indices stay
// in step when a class is added.
const hostkit::ClassTable classes{&furDesc};

// The limits and scales are doubles, like the other entries for float parameters below (0.2,
// -3.0); TYPE_INT parameters have plain ints for default and range. A spinner's scale is a double
// even for an int, as in numKnots' 1.0.
constexpr double kAuto = SPIN_AUTOSCALE;
constexpr double kHuge = 1000000.0;
// A lower limit just above zero for thickness, length and perArea, so that their spinners cannot
// reach 0. Parameters for which 0 is meaningful, such as bend and taper, start at 0.0.
constexpr double kTiny = 0.000001;

// P_AUTO_CONSTRUCT has the host make the block with each object, and P_AUTO_UI has it open the
// rollout from the dialog template. Each entry gives identifier, name, type, flags and string,
// then tagged options up to its p_end; the last p_end closes the block. For example, numKnots
// defaults to 8, runs from 2 to 100, and uses edit field 1010 with spinner 1011 in steps of 1. The
// control ids must match the template's. Entries are known by identifier, not by position: bend
// (25) stands between gravity (4) and length (5).
ParamBlockDesc2 furParams(fur_params, "TeskFurParams", 0, &furDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, fur_params,
  kParamsDialog, ids_Parameters, 0, 0, static_cast<ParamMap2UserDlgProc*>(&furDlgProc()),
  fp_sourceNode, "sourceNode", TYPE_INODE, 0, ids_sourceNode, p_ui, TYPE_PICKNODEBUTTON, 1018, p_end,
  fp_numSides, "numSides", TYPE_INT, 0, ids_numSides, p_default, 3, p_range, 3, 24,
    p_ui, TYPE_SPINNER, EDITTYPE_INT, 1008, 1009, 1.0, p_end,
  fp_numKnots, "numKnots", TYPE_INT, 0, ids_numKnots, p_default, 8, p_range, 2, 100,
    p_ui, TYPE_SPINNER, EDITTYPE_INT, 1010, 1011, 1.0, p_end,
  fp_thickness, "thickness", TYPE_WORLD, P_ANIMATABLE, ids_radius, p_default, 0.2, p_range, kTiny, kHuge,
    p_ui, TYPE_SPINNER, EDITTYPE_UNIVERSE, 1002, 1003, 0.1, p_end,
  fp_gravity, "gravity", TYPE_WORLD, P_ANIMATABLE, ids_gravity, p_default, -3.0, p_range, -kHuge, kHuge,
    p_ui, TYPE_SPINNER, EDITTYPE_UNIVERSE, 1006, 1007, kAuto, p_end,
  fp_bend, "bend", TYPE_FLOAT, P_ANIMATABLE, ids_bend, p_default, 1.0, p_range, 0.0, kHuge,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1039, 1041, kAuto, p_end,
  fp_length, "length", TYPE_WORLD, P_ANIMATABLE, ids_length, p_default, 15.0, p_range, kTiny, kHuge,
    p_ui, TYPE_SPINNER, EDITTYPE_UNIVERSE, 1000, 1001, kAuto, p_end,
  fp_taper, "taper", TYPE_FLOAT, P_ANIMATABLE, ids_taper, p_default, 0.0, p_range, 0.0, 1.0,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1043, 1045, kAuto, p_end,
  fp_flatNormals, "flatNormals", TYPE_BOOL, 0, ids_flatNormals, p_default, 1, p_ui, TYPE_SINGLECHEKBOX, 1037, p_end,
  fp_lod_on, "lod_on", TYPE_BOOL, 0, ids_lod_on, p_default, 0, p_ui, TYPE_SINGLECHEKBOX, 1064, p_end,
  fp_lod_startDistance, "lod_startDistance", TYPE_FLOAT, 0, ids_lod_startDistance, p_default, 1000.0,
    p_range, 0.0, kHuge, p_ui, TYPE_SPINNER, EDITTYPE_UNIVERSE, 1065, 1066, 1.0, p_end,
  fp_lod_rate, "lod_rate", TYPE_FLOAT, 0, ids_lod_rate, p_default, 1000.0, p_range, 0.0, kHuge,
    p_ui, TYPE_SPINNER, EDITTYPE_UNIVERSE, 1067, 1068, 1.0, p_end,
  fp_distribution, "distribution", TYPE_INT, 0, ids_distribution, p_default, int(furPerArea), p_range, 0, 1,
    p_ui, TYPE_RADIO, 2, 1012, 1013, p_end,
  fp_perFace, "perFace", TYPE_INT, 0, ids_perFace, p_default, 1, p_range, 1, 1000000,
    p_ui, TYPE_SPINNER, EDITTYPE_INT, 1014, 1015, 1.0, p_end,
  fp_perArea, "perArea", TYPE_FLOAT, 0, ids_perArea, p_default, 0.2, p_range, kTiny, kHuge,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1016, 1017, kAuto, p_end,
  fp_lengthVar, "lengthVar", TYPE_FLOAT, P_ANIMATABLE, ids_lengthVar, p_default, 0.2, p_range, 0.0, 1.0,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1004, 1005, 0.1, p_end,
  fp_thicknessVar, "thicknessVar", TYPE_FLOAT, P_ANIMATABLE, ids_thicknessVar, p_default, 0.2, p_range, 0.0, 1.0,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1019, 1020, 0.1, p_end,
  fp_gravityVar, "gravityVar", TYPE_FLOAT, P_ANIMATABLE, ids_gravityVar, p_default, 0.2, p_range, 0.0, 1.0,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1023, 1024, 0.1, p_end,
  fp_directionVar, "directionVar", TYPE_FLOAT, P_ANIMATABLE, ids_directionVar, p_default, 0.2, p_range, 0.0, kHuge,
    p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 1021, 1022, 0.1, p_end,
  fp_placement, "placement", TYPE_INT, 0, ids_placement, p_default, int(furEntireObject), p_range, 0, 2,
    p_ui, TYPE_RADIO, 3, 1025, 1026, 1027, p_end,
  fp_materialID, "materialID", TYPE_INT, 0, ids_materialID, p_default, 1,
    p_ui, TYPE_SPINNER, EDITTYPE_INT, 1028, 1029, 1.0, p_end,
  fp_referenceFrame, "referenceFrame", TYPE_INT, 0, ids_referenceFrame, p_default, 0,
    p_range, -2000000000, 2000000000, p_ui, TYPE_SPINNER, EDITTYPE_TIME, 1030, 1031, kAuto, p_end,
  fp_generateWcoord, "generateWcoord", TYPE_BOOL, 0, ids_generateWcoord, p_default, 1,
    p_ui, TYPE_SINGLECHEKBOX, 1033, p_end,
  fp_wChannel, "wChannel", TYPE_INT, 0, ids_wChannel, p_default, 1, p_range, 1, 99,
    p_ui, TYPE_SPINNER, EDITTYPE_INT, 1034, 1035, 1.0, p_end,
  p_end);

// Apart from the base channel, the entries come in pairs: a switch and its map.
// TeskFur::frameBegin walks the same pairs and updates a map only when its switch is on, so a new
// pair must be added there too. The switches default to 1, so a newly assigned map counts at once.
// There is no dialog procedure (nullptr), because this rollout has no enabling rules or buttons of
// its own.
ParamBlockDesc2 furMaps(fur_maps, "TeskFurMaps", 0, &furDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, fur_maps,
  kMapsDialog, ids_Maps, 0, 0, nullptr,
  fp_map_length_on, "map_length_on", TYPE_BOOL, 0, ids_map_length_on, p_default, 1,
    p_ui, TYPE_SINGLECHEKBOX, 1038, p_end,
  fp_map_length, "map_length", TYPE_TEXMAP, 0, ids_map_length, p_ui, TYPE_TEXMAPBUTTON, 1040, p_end,
  fp_map_base_chan, "map_base_chan", TYPE_INT, 0, ids_map_base_chan, p_default, 1, p_range, 0, 99,
    p_ui, TYPE_SPINNER, EDITTYPE_INT, 1050, 1051, kAuto, p_end,
  fp_map_direction_on, "map_direction_on", TYPE_BOOL, 0, ids_map_direction_on, p_default, 1,
    p_ui, TYPE_SINGLECHEKBOX, 1042, p_end,
  fp_map_direction, "map_direction", TYPE_TEXMAP, 0, ids_map_direction, p_ui, TYPE_TEXMAPBUTTON, 1044, p_end,
  fp_map_initialDirection_on, "map_initialDirection_on", TYPE_BOOL, 0, ids_map_initialDirection_on, p_default, 1,
    p_ui, TYPE_SINGLECHEKBOX, 1061, p_end,
  fp_map_initialDirection, "map_initialDirection", TYPE_TEXMAP, 0, ids_map_initialDirection,
    p_ui, TYPE_TEXMAPBUTTON, 1062, p_end,
  fp_map_bend_on, "map_bend_on", TYPE_BOOL, 0, ids_map_bend_on, p_default, 1, p_ui, TYPE_SINGLECHEKBOX, 1046, p_end,
  fp_map_bend, "map_bend", TYPE_TEXMAP, 0, ids_map_bend, p_ui, TYPE_TEXMAPBUTTON, 1047, p_end,
  fp_map_gravity_on, "map_gravity_on", TYPE_BOOL, 0, ids_map_gravity_on, p_default, 1,
    p_ui, TYPE_SINGLECHEKBOX, 1048, p_end,
  fp_map_gravity, "map_gravity", TYPE_TEXMAP, 0, ids_map_gravity, p_ui, TYPE_TEXMAPBUTTON, 1049, p_end,
  fp_map_density_on, "map_density_on", TYPE_BOOL, 0, ids_map_density_on, p_default, 1,
    p_ui, TYPE_SINGLECHEKBOX, 1052, p_end,
  fp_map_density, "map_density", TYPE_TEXMAP, 0, ids_map_density, p_ui, TYPE_TEXMAPBUTTON, 1054, p_end,
  fp_map_thickness_on, "map_thickness_on", TYPE_BOOL, 0, ids_map_thickness_on, p_default, 1,
    p_ui, TYPE_SINGLECHEKBOX, 1056, p_end,
  fp_map_thickness, "map_thickness", TYPE_TEXMAP, 0, ids_map_thickness, p_ui, TYPE_TEXMAPBUTTON, 1058, p_end,
  p_end);

// The "Manual update" button has no entry here because it holds no value; furViewportDlgProc
// handles it. None of these parameters is animatable, which is why the icon drawing can read
// iconText_on at time 0 for whatever time it draws.
ParamBlockDesc2 furDisplay(fur_display, "TeskFurDisplay", 0, &furDesc, P_AUTO_CONSTRUCT | P_AUTO_UI, fur_display,
  kDisplayDialog, ids_Viewport_display, 0, 0, static_cast<ParamMap2UserDlgProc*>(&furViewportDlgProc()),
  fp_viewport_preview, "viewport_preview", TYPE_BOOL, 0, ids_viewport_preview, p_default, 1,
    p_ui, TYPE_SINGLECHEKBOX, 1053, p_end,
  fp_viewport_maxHairs, "viewport_maxHairs", TYPE_INT, 0, ids_viewport_maxHairs, p_default, 1000,
    p_range, 1, 100000000, p_ui, TYPE_SPINNER, EDITTYPE_INT, 1057, 1059, kAuto, p_end,
  fp_iconText_on, "iconText_on", TYPE_BOOL, 0, ids_Icon_Text, p_default, 1, p_ui, TYPE_SINGLECHEKBOX, 1063, p_end,
  fp_viewport_autoUpdate, "viewport_autoUpdate", TYPE_BOOL, 0, ids_viewport_autoUpdate, p_default, 1,
    p_ui, TYPE_SINGLECHEKBOX, 1055, p_end,
  p_end);

// Runs while the library's static objects are being constructed, before DllMain is called with the
// module handle. It therefore asks moduleBase() for the module, where furString, which runs later,
// uses moduleHandle().
void registerResources() {
  const HINSTANCE self = hostkit::moduleBase();
  registerFurStrings(self);
  registerFurRollouts(self);
}
// Exists for its side effect: the comma expression calls registerResources and then yields true.
// Nothing reads the constant, but removing it would leave the strings and rollouts unregistered.
const bool resourcesRegistered = (registerResources(), true);

}  // namespace

// furDesc is in the unnamed namespace, so the object's other source files can reach it only
// through a function such as this one.
ClassDesc2* TeskFur::classDesc() { return &furDesc; }

// Windows calls this with the loader lock held, so work added here must not load libraries or wait
// for other threads. A FALSE result on process attach makes the load fail.
HOST_PLUGIN_EXPORT BOOL DllMain(HINSTANCE h, ULONG reason, void*) { return hostkit::libraryMain(h, reason); }
// The pointer leads into furString's shared buffer, so a caller that needs the text for longer
// must copy it before another string is loaded.
HOST_PLUGIN_EXPORT const MCHAR* LibDescription() { return furString(ids_LibDescription); }
HOST_PLUGIN_EXPORT int LibNumberClasses() { return classes.count(); }
// Indices start at 0, where furDesc stands.
HOST_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return classes.at(i); }
HOST_PLUGIN_EXPORT ULONG LibVersion() { return hostkit::libVersion(); }
