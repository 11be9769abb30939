// tesksoftbox2011: the soft box map's class descriptor, its block of three
// rollouts, the library's strings and its entry points.
#include "host/framework/HostClassDesc.h"
#include "host/framework/HostLibrary.h"
#include "host/textures/softbox/GradientControl.h"
#include "host/textures/softbox/Softbox.h"
#include "host/textures/softbox/SoftboxDialogs.h"
#include "platform/host/sdk/HostResources.h"

#include <cstdint>
#include <new>
#include <vector>

namespace {

// The material browser's icons: strip and mask (bitmap resources).
constexpr int kIconStrip = 102, kIconMask = 103;

using SoftboxClassDesc = hostkit::ClassDescOf<Softbox, hostkit::MtlClassDesc>;

// Defined ahead of the parameter block, which takes its address. Globals of one source file are
// constructed in the order they are written, so the descriptor is complete by then. The two icon
// numbers are those registerResources uses for the strip and its mask.
SoftboxClassDesc softboxDesc(
    {"TeskSoftbox", Class_ID(0x38136e3a, 0x1a0e31a9), TEXMAP_CLASS_ID, "", "SoftBox"},
    hostkit::RendererAcceptance::anyRenderer, {kIconStrip, kIconMask});
// The library's list of classes: LibNumberClasses and LibClassDesc both answer from it, so the
// count and the entries cannot disagree.
const hostkit::ClassTable classes{&softboxDesc};

// The string table: the rollouts' titles, the base colour's name and "Frame".
enum SoftboxText { kBaseTitle = 1, kGradientsTitle = 2, kBaseColorName = 3, kFrameText = 4, kSpotTitle = 5 };
// Rollout numbers within the parameter block, separate from the dialog and string numbers. The
// spot rollout, for example, is map 1 with dialog 106 and title string 5, while the gradients
// rollout is map 2 with dialog 105 and title string 2.
enum SoftboxRollout { kBaseMap = 0, kSpotMap = 1, kGradientsMap = 2 };

// The colour parameters take their default by address, so this has to stay a named object that is
// defined before the block.
const Color kWhite(1, 1, 1);
// Shared by the block's float spinners; the integer noise levels pass 1.0 instead, since a
// hundredth means nothing to a whole number.
constexpr double kSpinScale = 0.01;

// Parameter ids in declaration order: 4 before 3, 21 before 20, 40 before 39.
ParamBlockDesc2 softboxParams(0, "Softbox parameters", 0, &softboxDesc, P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP, 0, 3,
  kBaseMap, kBaseDialog, kBaseTitle, 0, 0, nullptr,
  kSpotMap, kSpotDialog, kSpotTitle, 0, 0, nullptr,
  kGradientsMap, kGradientsDialog, kGradientsTitle, 0, 0, &softboxDlgProc,
  sb_baseColor, "baseColor", TYPE_RGBA, P_ANIMATABLE, kBaseColorName, p_default, &kWhite,
    p_ui, kBaseMap, TYPE_COLORSWATCH, 1005, p_end,
  sb_baseTex, "baseTex", TYPE_TEXMAP, 0, 0, p_subtexno, 0, p_ui, kBaseMap, TYPE_TEXMAPBUTTON, 1000, p_end,
  sb_baseTexOn, "baseTexOn", TYPE_BOOL, 0, 0, p_default, 0, p_ui, kBaseMap, TYPE_SINGLECHEKBOX, 1004, p_end,
  sb_baseTintOn, "baseTintOn", TYPE_BOOL, 0, 0, p_default, 0, p_ui, kBaseMap, TYPE_SINGLECHEKBOX, 1008, p_end,
  sb_baseTint, "baseTint", TYPE_RGBA, P_ANIMATABLE, 0, p_default, &kWhite, p_ui, kBaseMap, TYPE_COLORSWATCH, 1006, p_end,
  sb_baseTintStrength, "baseTintStrength", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.5, p_range, 0.0, 1.0,
    p_ui, kBaseMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1009, 1010, kSpinScale, p_end,
  sb_baseMultiplier, "baseMultiplier", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1.0, p_range, -1000000.0, 1000000.0,
    p_ui, kBaseMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1011, 1012, kSpinScale, p_end,
  sb_baseGamma, "baseGamma", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1.0, p_range, 0.0, 100.0,
    p_ui, kBaseMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1013, 1014, kSpinScale, p_end,
  sb_spotsOn, "spotsOn", TYPE_BOOL, 0, 0, p_default, 0, p_ui, kSpotMap, TYPE_SINGLECHEKBOX, 1012, p_end,
  sb_spotsMultiplier, "spotsMultiplier", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1.0, p_range, 0.0, 1000000.0,
    p_ui, kSpotMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1014, 1015, kSpinScale, p_end,
  sb_spotsMode, "spotsMode", TYPE_RADIOBTN_INDEX, P_ANIMATABLE, 0, p_default, 0, p_range, 0, 1,
    p_ui, kSpotMap, TYPE_RADIO, 2, 1016, 1017, p_end,
  sb_spotsUOffset, "spotsUOffset", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.0, p_range, -100.0, 100.0,
    p_ui, kSpotMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1024, 1025, kSpinScale, p_end,
  sb_spotsUTiling, "spotsUTiling", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1.0, p_range, -100000.0, 100000.0,
    p_ui, kSpotMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1018, 1019, kSpinScale, p_end,
  sb_spotsUTilingOn, "spotsUTilingOn", TYPE_BOOL, 0, 0, p_default, 0, p_ui, kSpotMap, TYPE_SINGLECHEKBOX, 1026, p_end,
  sb_spotsVOffset, "spotsVOffset", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.0, p_range, -100.0, 100.0,
    p_ui, kSpotMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1020, 1021, kSpinScale, p_end,
  sb_spotsVTiling, "spotsVTiling", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1.0, p_range, -100000.0, 100000.0,
    p_ui, kSpotMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1022, 1023, kSpinScale, p_end,
  sb_spotsVTilingOn, "spotsVTilingOn", TYPE_BOOL, 0, 0, p_default, 0, p_ui, kSpotMap, TYPE_SINGLECHEKBOX, 1027, p_end,
  sb_spotsOuterRadius, "spotsOuterRadius", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.5, p_range, 0.0, 1.0,
    p_ui, kSpotMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1032, 1033, kSpinScale, p_end,
  sb_spotsInnerRadius, "spotsInnerRadius", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.4, p_range, 0.0, 1.0,
    p_ui, kSpotMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1034, 1035, kSpinScale, p_end,
  sb_spotsExponents, "spotsExponents", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1.0, p_range, 0.0, 20.0,
    p_ui, kSpotMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1036, 1037, kSpinScale, p_end,
  sb_spotsTintOn, "spotsTintOn", TYPE_BOOL, 0, 0, p_default, 0, p_ui, kSpotMap, TYPE_SINGLECHEKBOX, 1031, p_end,
  sb_spotsTint, "spotsTint", TYPE_RGBA, P_ANIMATABLE, 0, p_default, &kWhite, p_ui, kSpotMap, TYPE_COLORSWATCH, 1028, p_end,
  sb_spotsTintStrength, "spotsTintStrength", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.5, p_range, 0.0, 1.0,
    p_ui, kSpotMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1029, 1030, kSpinScale, p_end,
  sb_vertGradOn, "vertGradOn", TYPE_BOOL, 0, 0, p_default, 0, p_ui, kGradientsMap, TYPE_SINGLECHEKBOX, 1034, p_end,
  sb_vertGradFlip, "vertGradFlip", TYPE_BOOL, 0, 0, p_default, 0, p_ui, kGradientsMap, TYPE_SINGLECHEKBOX, 1040, p_end,
  sb_vertGradPos, "vertGradPos", TYPE_FLOAT_TAB, 2, P_ANIMATABLE, 0, p_end,
  sb_vertGradCol, "vertGradCol", TYPE_POINT3_TAB, 2, P_ANIMATABLE, 0, p_end,
  sb_horizGradOn, "horizGradOn", TYPE_BOOL, 0, 0, p_default, 0, p_ui, kGradientsMap, TYPE_SINGLECHEKBOX, 1035, p_end,
  sb_horizGradFlip, "horizGradFlip", TYPE_BOOL, 0, 0, p_default, 0, p_ui, kGradientsMap, TYPE_SINGLECHEKBOX, 1041, p_end,
  sb_horizGradPos, "horizGradPos", TYPE_FLOAT_TAB, 2, P_ANIMATABLE, 0, p_end,
  sb_horizGradCol, "horizGradCol", TYPE_POINT3_TAB, 2, P_ANIMATABLE, 0, p_end,
  sb_radGradOn, "radGradOn", TYPE_BOOL, 0, 0, p_default, 0, p_ui, kGradientsMap, TYPE_SINGLECHEKBOX, 1036, p_end,
  sb_radGradFlip, "radGradFlip", TYPE_BOOL, 0, 0, p_default, 0, p_ui, kGradientsMap, TYPE_SINGLECHEKBOX, 1042, p_end,
  sb_radGradPos, "radGradPos", TYPE_FLOAT_TAB, 2, P_ANIMATABLE, 0, p_end,
  sb_radGradCol, "radGradCol", TYPE_POINT3_TAB, 2, P_ANIMATABLE, 0, p_end,
  sb_frameGradOn, "frameGradOn", TYPE_BOOL, 0, 0, p_default, 0, p_ui, kGradientsMap, TYPE_SINGLECHEKBOX, 1046, p_end,
  sb_frameGradFlip, "frameGradFlip", TYPE_BOOL, 0, 0, p_default, 0, p_ui, kGradientsMap, TYPE_SINGLECHEKBOX, 1047, p_end,
  sb_frameGradPos, "frameGradPos", TYPE_FLOAT_TAB, 3, P_ANIMATABLE, 0, p_end,
  sb_frameGradCol, "frameGradCol", TYPE_POINT3_TAB, 3, P_ANIMATABLE, 0, p_end,
  sb_frameTintOn, "frameTintOn", TYPE_BOOL, 0, 0, p_default, 0, p_ui, kGradientsMap, TYPE_SINGLECHEKBOX, 1044, p_end,
  sb_frameTint, "frameTint", TYPE_RGBA, P_ANIMATABLE, 0, p_default, &kWhite,
    p_ui, kGradientsMap, TYPE_COLORSWATCH, 1050, p_end,
  sb_frameTintStrength, "frameTintStrength", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.5, p_range, 0.0, 1.0,
    p_ui, kGradientsMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1051, 1043, kSpinScale, p_end,
  sb_frameNoiseAmount, "frameNoiseAmount", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.0, p_range, 0.0, 1.0,
    p_ui, kGradientsMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1052, 1048, kSpinScale, p_end,
  sb_frameNoiseSize, "frameNoiseSize", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1.0, p_range, 0.001, 1000000.0,
    p_ui, kGradientsMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1053, 1049, kSpinScale, p_end,
  sb_frameNoisePhase, "frameNoisePhase", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 0.0, p_range, -1000.0, 1000.0,
    p_ui, kGradientsMap, TYPE_SPINNER, EDITTYPE_FLOAT, 1054, 1055, kSpinScale, p_end,
  sb_frameNoiseFractal, "frameNoiseFractal", TYPE_BOOL, 0, 0, p_default, 0,
    p_ui, kGradientsMap, TYPE_SINGLECHEKBOX, 1056, p_end,
  sb_frameNoiseLevels, "frameNoiseLevels", TYPE_INT, P_ANIMATABLE, 0, p_default, 3, p_range, 1, 10,
    p_ui, kGradientsMap, TYPE_SPINNER, EDITTYPE_INT, 1057, 1058, 1.0, p_end,
  p_end);

// The browser icons: three 11 x 11 panels (inactive, active, disabled), a
// light square in a dark frame, and their mask (every pixel shown).
constexpr int kIconSize = 11, kIcons = 3;
// Lays the panels side by side in one bitmap of 33 x 11 pixels, stored row by row. The pattern is
// symmetric from top to bottom and its colours are greys, so neither row order nor channel order
// changes the result.
std::vector<uint32_t> iconStrip() {
  const uint32_t face[kIcons] = {0xd8d8d8, 0xffffff, 0x909090}, frame = 0x303030;
  std::vector<uint32_t> pixels(size_t(kIcons * kIconSize * kIconSize));
  for (int y = 0; y < kIconSize; y++)
    for (int x = 0; x < kIcons * kIconSize; x++) {
      // The column within its own panel: x = 25 is column 3 of panel 2.
      const int ix = x % kIconSize;
      // Frames the panel two pixels deep: columns and rows 0, 1, 9 and 10 are dark, which leaves a
      // face of 7 x 7 pixels from 2 to 8.
      const bool edge = ix < 2 || ix > kIconSize - 3 || y < 2 || y > kIconSize - 3;
      // Dividing by the panel width picks the face colour: columns 0 to 10 take the first, 11 to
      // 21 the second and 22 to 32 the third.
      pixels[size_t(y * kIcons * kIconSize + x)] = edge ? frame : face[x / kIconSize];
    }
  return pixels;
}

// Puts the library's bitmaps, strings and dialogs under its module handle, in place of a compiled
// resource section. The numbers used here are the ones the descriptor and the parameter block
// refer to.
void registerResources() {
  // Runs while the library's globals are being constructed, when no entry point has passed a
  // handle in, so the module has to be looked up.
  const HINSTANCE self = hostkit::moduleBase();
  // Both are static so that the pixel pointers passed below stay valid after the return. The strip
  // must be declared first, because the mask takes its length, 363 pixels, from it.
  static const std::vector<uint32_t> strip = iconStrip(), mask(strip.size(), 0);
  hostRegisterBitmapResource(self, kIconStrip, kIcons * kIconSize, kIconSize, strip.data());
  hostRegisterBitmapResource(self, kIconMask, kIcons * kIconSize, kIconSize, mask.data());
  // A title is found by its number alone, so a new text needs a number of its own in SoftboxText
  // as well as a line here.
  hostRegisterStringResource(self, kBaseTitle, "Base Parameters");
  hostRegisterStringResource(self, kGradientsTitle, "Gradients");
  hostRegisterStringResource(self, kBaseColorName, "Base Color");
  hostRegisterStringResource(self, kFrameText, "Frame");
  hostRegisterStringResource(self, kSpotTitle, "Hot Spot / Dark Spot");
  // Uses the same handle as the strings, so that the block's dialog numbers and title numbers
  // belong to one module.
  registerSoftboxDialogs(self);
}
// The flag exists for its initialiser: the comma expression calls registerResources once as the
// library is loaded and then yields true. Because it stands below softboxDesc and softboxParams,
// both are already constructed when the resources are registered; until then they hold resource
// numbers alone.
const bool resourcesRegistered = (registerResources(), true);

// On attach the library registers the gradient control's window class, by
// which the soft box rollouts' templates make their gradient controls.
void attach(HINSTANCE h) { GradientControl::registerWindowClass(h); }

}  // namespace

// Defined here because the descriptor is local to this source file; code elsewhere reaches it
// through this function.
ClassDesc2* Softbox::classDesc() { return &softboxDesc; }

// Leaves the handling of the load and unload reasons to the framework and adds one step of its
// own, the attach hook. The third argument is not used.
HOST_PLUGIN_EXPORT BOOL DllMain(HINSTANCE h, ULONG reason, void*) {
  hostkit::DllMainOptions options;
  // Has to be set before libraryMain is called, which receives the options. The Gradients page
  // names the window class that the hook registers, so the class must exist before that page is
  // created.
  options.onProcessAttach = attach;
  return hostkit::libraryMain(h, reason, options);
}
// Returns a string literal, which the caller must not free and which lasts as long as the library
// stays loaded.
HOST_PLUGIN_EXPORT const MCHAR* LibDescription() { return "TeskSoftbox plugin"; }
HOST_PLUGIN_EXPORT int LibNumberClasses() { return classes.count(); }
// The index goes to the table unchanged. With the single class listed above, 0 is the one valid
// value.
HOST_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return classes.at(i); }
HOST_PLUGIN_EXPORT ULONG LibVersion() { return hostkit::libVersion(); }
