// teskdistancetex2011: the distance map's class descriptor, its block of
// three rollouts, the objects rollout's dialog, the strings, the parameter
// dialog and the library's entry points.
#include "host/framework/HostClassDesc.h"
#include "host/framework/HostLibrary.h"
#include "host/textures/distance/TeskDistanceTex.h"
#include "platform/host/sdk/DlgTemplate.h"
#include "platform/host/sdk/HostMtlEditor.h"
#include "platform/host/sdk/HostResources.h"
#include "platform/host/sdk/HostWindow.h"
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/sdk/ParamDlg.h"
#include "platform/host/trender/ControlIdCounter.h"
#include "platform/host/trender/InitPBlockDesc.h"
#include "platform/host/trender/Pb2TemplateGenerator.h"

#include <cstdint>
#include <new>
#include <vector>

namespace {

// The material browser's icons: strip and mask (bitmap resources).
constexpr int kIconStrip = 105, kIconMask = 106;

using SkeletonTexmapClassDesc = hostkit::ClassDescOf<TeskDistanceTex, hostkit::MtlClassDesc>;

// Defined ahead of the class table and the parameter block because both take its address. Objects
// of one source file are constructed in the order of their definitions, so the descriptor is
// complete when the block's constructor receives it.
SkeletonTexmapClassDesc distanceDesc(
    {"TeskDistanceTex", Class_ID(0x0b9e201e, 0x16a87d9b), TEXMAP_CLASS_ID, "", "SkeletonTexmap"},
    hostkit::RendererAcceptance::teskOnly, {kIconStrip, kIconMask});
// LibNumberClasses and LibClassDesc answer from this table, so a class is offered to the host only
// if its descriptor is listed here.
const hostkit::ClassTable classes{&distanceDesc};

// The string table: rollout titles and the parameters' labels.
enum DistanceText : int {
  // Rollout titles and parameter labels refer to these numbers, and the tests expect the titles
  // 105, 106 and 112. A new identifier also needs a row in kStrings, because registerResources
  // registers only what that table holds.
  ids_basic_parameters = 105, ids_distance_objects = 106, ids_near_texture = 107, ids_far_texture = 108,
  ids_inside_texture = 109, ids_near_texture_on = 110, ids_near_texture_multiplier = 111, ids_textures = 112,
  ids_far_texture_on = 113, ids_far_texture_multiplier = 114, ids_inside_texture_on = 115,
  ids_inside_texture_multiplier = 116, ids_distance_texture = 117, ids_distance_texture_on = 118,
  ids_distance_texture_multiplier = 119, ids_inside_solid = 120, ids_outside_solid = 121, ids_outside_texture = 122,
  ids_outside_texture_on = 123, ids_outside_texture_multiplier = 124, ids_inside_separate = 125,
  ids_outside_separate = 126,
};
// The text pointers refer to string literals, which live as long as the library is loaded.
struct StringRow {
  int id;
  const char* text;
};
constexpr StringRow kStrings[] = {
    {ids_basic_parameters, "Basic parameters"}, {ids_distance_objects, "Distance objects"},
    {ids_near_texture, "near area texture"}, {ids_far_texture, "far area texture"},
    {ids_inside_texture, "inside area texture"}, {ids_near_texture_on, "ids_near_texture_on"},
    {ids_near_texture_multiplier, "ids_near_texture_multiplier"}, {ids_textures, "Textures"},
    {ids_far_texture_on, "ids_far_texture_on"}, {ids_far_texture_multiplier, "ids_far_texture_multiplier"},
    {ids_inside_texture_on, "ids_inside_texture_on"}, {ids_inside_texture_multiplier, "ids_inside_texture_multiplier"},
    {ids_distance_texture, "distance texture"}, {ids_distance_texture_on, "ids_distance_texture_on"},
    {ids_distance_texture_multiplier, "ids_distance_texture_multiplier"}, {ids_inside_solid, "inside solid"},
    {ids_outside_solid, "outside solid"}, {ids_outside_texture, "outside area texture"},
    {ids_outside_texture_on, "ids_outside_texture_on"},
    {ids_outside_texture_multiplier, "ids_outside_texture_multiplier"}, {ids_inside_separate, "inside separate"},
    {ids_outside_separate, "outside separate"},
};

// The objects rollout's dialog and its fixed controls.
enum DistanceDialog : int { kObjectsDialog = 108, ctl_objects_list = 1001, ctl_objects_add = 1002, ctl_objects_remove = 1003 };

// The generated rollouts' controls: 30 identifiers of the library's running
// counter, in the block's order.
constinit ControlIdCounter controlIds(100);
// A spinner takes two identifiers (edit field and arrows), the other generated controls one: 6
// spinners make 12, and 4 swatches, 5 texture buttons and 9 check boxes make 18, together 30.
// Adding a generated parameter means raising this number and giving it offsets of its own.
constexpr int kGeneratedControls = 30;
// The first identifier of the range, 100, so c0 + 29 is 129. It must be defined above
// distanceParams, whose arguments read it; the counter itself is constinit and therefore ready
// before either is initialised.
const int c0 = controlIds.take(kGeneratedControls);

// The block takes the default colours by address, so these two are defined above it and are
// constructed first.
const Color kWhite(1, 1, 1), kBlack(0, 0, 0);
// The last p_ui argument of the distance spinner. The other spinners pass double(SPIN_AUTOSCALE)
// in this place, so the argument has the type double in each of them.
constexpr double kDistanceScale = 0.1;

// After the flags come the reference number 0 and, for P_MULTIMAP, the number of rollouts, 3,
// which must match the rows that follow. Each p_ui then names the rollout its control belongs to.
// The order of the parameters is the order of the dump, not that of their identifiers: distance
// has identifier 4 and comes first. Texture multipliers are percentages from 0 to 100. Only the
// objects parameter uses fixed controls, those of dialog 108; the others use offsets from c0. Each
// parameter ends with p_end, and one more p_end closes the block.
ParamBlockDesc2 distanceParams(0, "TeskDistanceTex parameters", 0, &distanceDesc,
  P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP, 0, 3,
  distBasicMap, 0, ids_basic_parameters, 0, 0, nullptr,
  distObjectsMap, 0, ids_distance_objects, 0, 0, nullptr,
  distTexturesMap, 0, ids_textures, 0, 0, nullptr,
  dist_distance, "distance", TYPE_WORLD, P_ANIMATABLE, 0, p_default, 10.0, p_range, 0.0, 1e9,
    p_ui, distBasicMap, TYPE_SPINNER, EDITTYPE_UNIVERSE, c0 + 0, c0 + 1, kDistanceScale, p_end,
  dist_far_color, "far_color", TYPE_RGBA, P_ANIMATABLE, 0, p_default, &kWhite,
    p_ui, distBasicMap, TYPE_COLORSWATCH, c0 + 2, p_end,
  dist_texmap_far, "texmap_far", TYPE_TEXMAP, 0, ids_far_texture, p_subtexno, slotFar,
    p_ui, distTexturesMap, TYPE_TEXMAPBUTTON, c0 + 3, p_end,
  dist_texmap_far_on, "texmap_far_on", TYPE_BOOL, 0, ids_far_texture_on, p_default, 1,
    p_ui, distTexturesMap, TYPE_SINGLECHEKBOX, c0 + 4, p_end,
  dist_texmap_far_multiplier, "texmap_far_multiplier", TYPE_FLOAT, P_ANIMATABLE, ids_far_texture_multiplier,
    p_default, 100.0, p_range, 0.0, 100.0,
    p_ui, distTexturesMap, TYPE_SPINNER, EDITTYPE_FLOAT, c0 + 5, c0 + 6, double(SPIN_AUTOSCALE), p_end,
  dist_near_color, "near_color", TYPE_RGBA, P_ANIMATABLE, 0, p_default, &kBlack,
    p_ui, distBasicMap, TYPE_COLORSWATCH, c0 + 7, p_end,
  dist_texmap_near, "texmap_near", TYPE_TEXMAP, 0, ids_near_texture, p_subtexno, slotNear,
    p_ui, distTexturesMap, TYPE_TEXMAPBUTTON, c0 + 8, p_end,
  dist_texmap_near_on, "texmap_near_on", TYPE_BOOL, 0, ids_near_texture_on, p_default, 1,
    p_ui, distTexturesMap, TYPE_SINGLECHEKBOX, c0 + 9, p_end,
  dist_texmap_near_multiplier, "texmap_near_multiplier", TYPE_FLOAT, P_ANIMATABLE, ids_near_texture_multiplier,
    p_default, 100.0, p_range, 0.0, 100.0,
    p_ui, distTexturesMap, TYPE_SPINNER, EDITTYPE_FLOAT, c0 + 10, c0 + 11, double(SPIN_AUTOSCALE), p_end,
  dist_tex_inside_separate_on, "tex_inside_separate_on", TYPE_BOOL, 0, ids_inside_separate, p_default, 1,
    p_ui, distBasicMap, TYPE_SINGLECHEKBOX, c0 + 12, p_end,
  dist_inside_solid, "inside solid", TYPE_BOOL, 0, ids_inside_solid, p_default, 0,
    p_ui, distBasicMap, TYPE_SINGLECHEKBOX, c0 + 13, p_end,
  dist_inside_color, "inside_color", TYPE_RGBA, P_ANIMATABLE, 0, p_default, &kBlack,
    p_ui, distBasicMap, TYPE_COLORSWATCH, c0 + 14, p_end,
  dist_texmap_inside, "texmap_inside", TYPE_TEXMAP, 0, ids_inside_texture, p_subtexno, slotInside,
    p_ui, distTexturesMap, TYPE_TEXMAPBUTTON, c0 + 15, p_end,
  dist_texmap_inside_on, "texmap_inside_on", TYPE_BOOL, 0, ids_inside_texture_on, p_default, 1,
    p_ui, distTexturesMap, TYPE_SINGLECHEKBOX, c0 + 16, p_end,
  dist_texmap_inside_multiplier, "texmap_inside_multiplier", TYPE_FLOAT, P_ANIMATABLE, ids_inside_texture_multiplier,
    p_default, 100.0, p_range, 0.0, 100.0,
    p_ui, distTexturesMap, TYPE_SPINNER, EDITTYPE_FLOAT, c0 + 17, c0 + 18, double(SPIN_AUTOSCALE), p_end,
  dist_objects, "objects", TYPE_INODE_TAB, 0, 0, 0,
    p_ui, distObjectsMap, TYPE_NODELISTBOX, ctl_objects_list, ctl_objects_add, 0, ctl_objects_remove, p_end,
  dist_tex_outside_separate_on, "tex_outside_separate_on", TYPE_BOOL, 0, ids_outside_separate, p_default, 0,
    p_ui, distBasicMap, TYPE_SINGLECHEKBOX, c0 + 19, p_end,
  dist_outside_solid, "outside solid", TYPE_BOOL, 0, ids_outside_solid, p_default, 0,
    p_ui, distBasicMap, TYPE_SINGLECHEKBOX, c0 + 20, p_end,
  dist_outside_color, "outside_color", TYPE_RGBA, P_ANIMATABLE, 0, p_default, &kBlack,
    p_ui, distBasicMap, TYPE_COLORSWATCH, c0 + 21, p_end,
  dist_texmap_outside, "texmap_outside", TYPE_TEXMAP, 0, ids_outside_texture, p_subtexno, slotOutside,
    p_ui, distTexturesMap, TYPE_TEXMAPBUTTON, c0 + 22, p_end,
  dist_texmap_outside_on, "texmap_outside_on", TYPE_BOOL, 0, ids_outside_texture_on, p_default, 1,
    p_ui, distTexturesMap, TYPE_SINGLECHEKBOX, c0 + 23, p_end,
  dist_texmap_outside_multiplier, "texmap_outside_multiplier", TYPE_FLOAT, P_ANIMATABLE,
    ids_outside_texture_multiplier, p_default, 100.0, p_range, 0.0, 100.0,
    p_ui, distTexturesMap, TYPE_SPINNER, EDITTYPE_FLOAT, c0 + 24, c0 + 25, double(SPIN_AUTOSCALE), p_end,
  dist_texmap_distance, "texmap_distance", TYPE_TEXMAP, 0, ids_distance_texture, p_subtexno, slotDistance,
    p_ui, distTexturesMap, TYPE_TEXMAPBUTTON, c0 + 26, p_end,
  dist_texmap_distance_on, "texmap_distance_on", TYPE_BOOL, 0, ids_distance_texture_on, p_default, 1,
    p_ui, distTexturesMap, TYPE_SINGLECHEKBOX, c0 + 27, p_end,
  dist_texmap_distance_multiplier, "texmap_distance_multiplier", TYPE_FLOAT, P_ANIMATABLE,
    ids_distance_texture_multiplier, p_default, 100.0, p_range, 0.0, 100.0,
    p_ui, distTexturesMap, TYPE_SPINNER, EDITTYPE_FLOAT, c0 + 28, c0 + 29, double(SPIN_AUTOSCALE), p_end,
  p_end);

// Equal to the width of the objects dialog in registerObjectsDialog, so the three rollouts line
// up; change both together.
constexpr int kRolloutWidth = 217;
// The same category for the three rollouts, which the tests expect to appear in creation order:
// basic, textures, objects.
constexpr int kCategory = 4000;

// Shows one map at a time in three rollouts. It owns the parameter maps but not the texture map,
// and while it is open the texture map holds pointers to two of the rollouts. SetThing and
// DeleteThis must therefore withdraw those pointers before the dialog moves on or goes away.
class DistanceParamDlg : public ParamDlg {
public:
  // Builds two rollouts from templates generated out of the block's description and the third from
  // a registered dialog resource.
  DistanceParamDlg(TeskDistanceTex* m, HostWindow* editor, IMtlParams* imp) : thing(m) {
    const HINSTANCE module = hostkit::moduleHandle();
    DLGTEMPLATE* basic = Pb2TemplateGenerator::GenerateTemplate(m->pblock, "TeskDistanceTex Parameters", kRolloutWidth,
                                                                distBasicMap);
    maps[0] = CreateMParamMap2(distBasicMap, m->pblock, imp, module, editor, nullptr, nullptr, basic,
                               "TeskDistanceTex Parameters", 0, nullptr, nullptr, kCategory);
    // The generated template is needed only while the rollout is made, and each one is released
    // once, right after its CreateMParamMap2 call.
    Pb2TemplateGenerator::ReleaseDlgTemplate(basic);
    DLGTEMPLATE* textures = Pb2TemplateGenerator::GenerateTemplate(m->pblock, "TeskDistanceTex Textures",
                                                                   kRolloutWidth, distTexturesMap);
    maps[1] = CreateMParamMap2(distTexturesMap, m->pblock, imp, module, editor, nullptr, nullptr, textures,
                               "TeskDistanceTex Textures", 0, nullptr, nullptr, kCategory);
    Pb2TemplateGenerator::ReleaseDlgTemplate(textures);
    // This rollout takes a resource number instead of a template, so it must name the module under
    // which registerResources stored dialog 108, which is moduleBase(). There is no template to
    // release.
    maps[2] = CreateMParamMap2(distObjectsMap, m->pblock, imp, hostkit::moduleBase(), editor, nullptr, nullptr,
                               kObjectsDialog, "TeskDistanceTex Objects", 0, nullptr, nullptr, kCategory);
    // Comes last because it hands maps[0] and maps[1] to the texture map and applies the enable
    // rule to their controls.
    attach();
  }
  Class_ID ClassID() override { return distanceDesc.ClassID(); }
  void SetThing(ReferenceTarget* m) override {
    // A null pointer, the map already shown or an object of another class leaves the dialog as it
    // is. The class check is also what makes the static_cast below valid.
    if (!m || m == thing || m->ClassID() != ClassID()) return;
    // Must run while thing still points to the old map, which would otherwise keep pointers to
    // rollouts that now show another one.
    detach();
    thing = static_cast<TeskDistanceTex*>(m);
    for (IParamMap2* map : maps)
      if (map) map->SetParamBlock(thing->pblock);
    // Runs after the rollouts have the new block, so the enable rule works on controls that show
    // the new map's switches.
    attach();
  }
  ReferenceTarget* GetThing() override { return thing; }
  void SetTime(TimeValue) override {}
  void ReloadDialog() override {
    for (IParamMap2* map : maps)
      if (map) map->Invalidate();
  }
  // The way to end the dialog. The texture map forgets the rollouts first, then they are
  // destroyed, and the object deletes itself last; no member may be touched after that.
  void DeleteThis() override {
    detach();
    for (IParamMap2* map : maps)
      if (map) DestroyMParamMap2(map);
    delete this;
  }
  void ActivateDlg(BOOL) override {}

private:
  // Private, so that code holding a DistanceParamDlg cannot delete it directly and skip the steps
  // of DeleteThis.
  ~DistanceParamDlg() override = default;
  // The map knows its open rollouts (for the enable rule), which show it.
  void attach() {
    // The objects rollout is not handed over: neither separate switch governs its list, which
    // stays enabled.
    thing->basicRollout = maps[0];
    thing->texturesRollout = maps[1];
    thing->applyEnableRule();
  }
  // Null pointers tell the map that no rollouts are open.
  void detach() {
    if (thing) thing->basicRollout = thing->texturesRollout = nullptr;
  }
  // The map being shown; it is not deleted here.
  TeskDistanceTex* thing;
  // The index is the creation order, not the map identifier: maps[1] shows distTexturesMap, whose
  // identifier is 2, and maps[2] shows distObjectsMap, whose identifier is 1.
  IParamMap2* maps[3] = {nullptr, nullptr, nullptr};  // the basic, textures and objects rollouts
};

// Appends one control to the template. WS_VISIBLE and WS_CHILD are added here, so callers pass
// only the styles particular to the control. The class and text pointers given below are literals
// or library constants.
void addItem(DLGTEMPLATE& t, int kind, const char* cls, DWORD style, int x, int y, int cx, int cy, int id,
             const char* text = "") {
  DLGITEMTEMPLATE item;
  item.kind = kind, item.windowClass = cls, item.style = style | WS_VISIBLE | WS_CHILD;
  item.x = x, item.y = y, item.cx = cx, item.cy = cy, item.id = id, item.text = text;
  t.items.push_back(item);
}

// Dialog 108, the objects rollout.
void registerObjectsDialog(HINSTANCE module) {
  constexpr DWORD kListStyle = 0x0001 | 0x0002 | 0x0100 | WS_VSCROLL | WS_TABSTOP;  // notify, sort, no integral height
  DLGTEMPLATE t;
  t.cx = 217, t.cy = 140, t.style = DS_SETFONT | WS_CHILD | WS_VISIBLE, t.font = "Microsoft Sans Serif", t.pointSize = 8;
  // The identifiers of the list and the two buttons must be those named in the p_ui of
  // dist_objects, which is how the block's node table finds its controls.
  addItem(t, 1, WC_LISTBOX, kListStyle, 6, 15, 138, 75, ctl_objects_list);
  // The buttons span the list: the list ends at 6 + 138 = 144, and the second button, starting at
  // 80 and 64 wide, ends there too.
  addItem(t, 1, "CustButton", WS_TABSTOP, 6, 96, 64, 15, ctl_objects_add, "Add");
  addItem(t, 1, "CustButton", WS_TABSTOP, 80, 96, 64, 15, ctl_objects_remove, "Remove");
  // The caption has the identifier -1 because no parameter is bound to it.
  addItem(t, 0, WC_STATIC, 0, 6, 3, 60, 8, -1, "Objects:");
  hostRegisterDialogResource(module, kObjectsDialog, t);
}

// The browser icons: three 11 x 11 panels (inactive, active, disabled) of
// rings around a dot, and their mask (every pixel shown).
constexpr int kIconSize = 11, kIcons = 3;
// Returns the panels side by side in rows of 33 pixels, 363 pixels in all, in row order from the
// top.
std::vector<uint32_t> iconStrip() {
  const uint32_t ring[kIcons] = {0x4060a0, 0x70a0f0, 0x909090}, ground = 0xe8e8e8;
  std::vector<uint32_t> pixels(size_t(kIcons * kIconSize * kIconSize));
  for (int y = 0; y < kIconSize; y++)
    for (int x = 0; x < kIcons * kIconSize; x++) {
      // Offsets from the centre of the pixel's own panel, from -5 to 5. For x = 15, y = 1 they are
      // 15 % 11 - 5 = -1 and 1 - 5 = -4, so r2 is 17.
      const int dx = x % kIconSize - kIconSize / 2, dy = y - kIconSize / 2, r2 = dx * dx + dy * dy;
      // Squared distances below 2 make the dot and 12 to 20 the ring. The pixel at 15, 1 with r2 =
      // 17 lies on the ring of panel 15 / 11 = 1, the active one.
      pixels[size_t(y * kIcons * kIconSize + x)] = (r2 < 2 || (r2 >= 12 && r2 <= 20)) ? ring[x / kIconSize] : ground;
    }
  return pixels;
}

void registerResources() {
  const HINSTANCE self = hostkit::moduleBase();
  // Static, so the pixel pointers given to the host stay valid after this function returns. The
  // mask takes its size from the strip, which is initialised first because declarators are
  // processed from left to right.
  static const std::vector<uint32_t> strip = iconStrip(), mask(strip.size(), 0);
  hostRegisterBitmapResource(self, kIconStrip, kIcons * kIconSize, kIconSize, strip.data());
  hostRegisterBitmapResource(self, kIconMask, kIcons * kIconSize, kIconSize, mask.data());
  for (const StringRow& s : kStrings) hostRegisterStringResource(self, s.id, s.text);
  registerObjectsDialog(self);
}
// The initialiser does the work: while the library's statics are set up it registers icons,
// strings and dialog, so they exist before a dialog can be opened. The comma expression only
// supplies a value to store.
const bool resourcesRegistered = (registerResources(), true);

// The renderer for the host prepares the block before the first map.
bool blockPrepared = false;

}  // namespace

ClassDesc2* TeskDistanceTex::classDesc() {
  // The block is prepared on the first call only. The flag is set before initPBlockDesc, so a call
  // coming back here from within the preparation would return the descriptor at once instead of
  // starting over.
  if (!blockPrepared) {
    blockPrepared = true;
    initPBlockDesc(&distanceParams);
  }
  return &distanceDesc;
}

ParamDlg* TeskDistanceTex::CreateParamDlg(HostWindow* editor, IMtlParams* imp) {
  // Without a block or a material editor interface there is nothing to build rollouts on, and the
  // caller gets null. Otherwise the dialog lives until its DeleteThis is called.
  return pblock && imp ? new DistanceParamDlg(this, editor, imp) : nullptr;
}

HOST_PLUGIN_EXPORT BOOL DllMain(HINSTANCE h, ULONG reason, void*) { return hostkit::libraryMain(h, reason); }
HOST_PLUGIN_EXPORT const MCHAR* LibDescription() { return "TeskDistanceTex plugin"; }
HOST_PLUGIN_EXPORT int LibNumberClasses() { return classes.count(); }
// The index counts from 0 and belongs below LibNumberClasses().
HOST_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return classes.at(i); }
HOST_PLUGIN_EXPORT ULONG LibVersion() { return hostkit::libVersion(); }
