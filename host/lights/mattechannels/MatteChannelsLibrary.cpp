// mattechannels2011: the class descriptors of the multi-matte element (0)
// and the object-select element (1), their blocks, the multi-matte
// element's rollouts (the generated one with the three list buttons, and
// the about box), the library's strings and its entry points.
#include "host/framework/HostClassDesc.h"
#include "host/framework/HostLibrary.h"
#include "host/lights/mattechannels/MatteChannels.h"
#include "host/lights/mattechannels/TeskObjectSelectElement.h"
#include "platform/host/sdk/DlgTemplate.h"
#include "platform/host/sdk/HostMtlEditor.h"
#include "platform/host/sdk/HostResources.h"
#include "platform/host/sdk/HostWindow.h"
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/trender/InitPBlockDesc.h"
#include "platform/host/trender/Pb2ButtonControl.h"
#include "platform/host/trender/Pb2TemplateGenerator.h"

#include <new>

using TUtils::re_enabled;
using TUtils::re_filterOn;
using TUtils::re_atmosphereOn;
using TUtils::re_shadowOn;
using TUtils::re_elementName;
using TUtils::re_bitmap;
using TUtils::re_teskFrameBuffer;
using TUtils::re_colorMapping;
using TUtils::re_multiplier;

namespace {

const char* const kObjectSelectTitle = "TeskObjectSelect parameters";
// Serves as the element's title, the generated template's title and the rollout's caption.
const char* const kMultiMatteTitle = "TeskMtlID parameters";

class MatteChannelsClassDesc : public hostkit::HostClassDesc {
public:
  MatteChannelsClassDesc()
      : HostClassDesc({"MultiMatteElement", Class_ID(0x963a9436, 0x30d57a4a), RENDER_ELEMENT_CLASS_ID, "",
                       "MatteChannels"}) {}
  Animatable* Create(BOOL) override;
};

class TeskObjectSelectElement_ClassDesc : public hostkit::HostClassDesc {
public:
  TeskObjectSelectElement_ClassDesc()
      : HostClassDesc({"TeskObjectSelect", Class_ID(0x674e38df, 0x797b7c2d), RENDER_ELEMENT_CLASS_ID, "",
                       "TeskObjectSelect"}) {}
  Animatable* Create(BOOL) override;
};

// Objects at file scope are initialised in the order written here: descriptors, class table,
// blocks, then the rows. Keep that order, since each step refers to the ones before it.
MatteChannelsClassDesc matteDesc;
TeskObjectSelectElement_ClassDesc objectSelectDesc;
// The position in this table is the index the host passes to LibClassDesc: 0 for the multi-matte
// element, 1 for object select.
const hostkit::ClassTable classes{&matteDesc, &objectSelectDesc};

// String resources: the library's description and the mode list.
constexpr int kLibDescriptionString = 1;
// The position is the stored mode, the value its string id: mode 0 shows string 2, mode 1 shows
// string 3.
constexpr int kModeTexts[2] = {2, 3};
constexpr int kAboutDialog = 117;
constexpr int kRolloutWidth = 217;
constexpr int kCategory = 4000;
constexpr DWORD kRolloutClosed = 0x1;  // the host's flag for a rollout that starts closed

// Each element's block: the standard element parameters, then its own
// rows, its controls numbered from 100 in the order of the rows.
ParamBlockDesc2 objectSelectParams(0, "TeskObjectSelect parameters", 0, &objectSelectDesc, P_AUTO_CONSTRUCT, 0, p_end);
// Declared without rows; addBlockRows appends them, which lets the three channels share one loop.
ParamBlockDesc2 multiMatteParams(0, "Matte render element parameters", 0, &matteDesc, P_AUTO_CONSTRUCT, 0, p_end);

// The multi-matte rollout's list buttons take 100 to 102, the block's controls the next twelve.
enum MultiMatteControl { ctl_red_include = 100, ctl_green_include = 101, ctl_blue_include = 102 };

// Fills both blocks. Control numbers must be unique within one rollout but may repeat between the
// two, as each block gets its own dialog. A spinner row uses two numbers, one for the edit field
// and one for the arrows.
void addBlockRows() {
  ParamBlockDesc2& os = objectSelectParams;
  TUtils::addElementBaseParams(os);
  os.AddParam(re_teskFrameBuffer, "teskFrameBuffer", TYPE_BOOL, 0, 0, p_default, TRUE, p_ui, TYPE_SINGLECHEKBOX, 100, p_end);
  os.AddParam(re_colorMapping, "color_mapping", TYPE_BOOL, 0, 0, p_default, TRUE, p_ui, TYPE_SINGLECHEKBOX, 101, p_end);
  os.AddParam(re_multiplier, "multiplier", TYPE_FLOAT, P_ANIMATABLE, 0, p_default, 1.0, p_range, -1e9, 1e9,
              p_ui, TYPE_SPINNER, EDITTYPE_FLOAT, 102, 103, SPIN_AUTOSCALE, p_end);
  // After control 104 come the entry count, 2, and that many string ids; the range 0 to 1 has to
  // agree with the count.
  os.AddParam(os_mode, "mode", TYPE_INT, 0, 0, p_default, 0, p_range, 0, 1,
              p_ui, TYPE_INTLISTBOX, 104, 2, kModeTexts[0], kModeTexts[1], p_end);
  os.AddParam(os_object_id, "object_id", TYPE_INT, 0, 0, p_default, 1, p_range, 0, 65535,
              p_ui, TYPE_SPINNER, EDITTYPE_INT, 105, 106, 1.0, p_end);
  os.AddParam(os_use_material_id, "use_material_id", TYPE_BOOL, 0, 0, p_default, FALSE,
              p_ui, TYPE_SINGLECHEKBOX, 107, p_end);
  os.AddParam(os_invert_selection, "invert_selection", TYPE_BOOL, 0, 0, p_default, FALSE,
              p_ui, TYPE_SINGLECHEKBOX, 108, p_end);
  os.AddParam(os_consider_for_antialiasing, "consider_for_antialiasing", TYPE_BOOL, 0, 0, p_default, FALSE,
              p_ui, TYPE_SINGLECHEKBOX, 109, p_end);
  os.AddParam(os_affect_matte_objects, "affect_matte_objects", TYPE_BOOL, 0, 0, p_default, TRUE,
              p_ui, TYPE_SINGLECHEKBOX, 110, p_end);

  ParamBlockDesc2& mm = multiMatteParams;
  TUtils::addElementBaseParams(mm);
  // Starts at 103 because the list buttons already hold 100 to 102 in this rollout.
  mm.AddParam(re_teskFrameBuffer, "teskFrameBuffer", TYPE_BOOL, 0, 0, p_default, TRUE, p_ui, TYPE_SINGLECHEKBOX, 103, p_end);
  // Per channel: its switch (a check box) and its id (a spinner of two controls).
  const struct {
    ParamID on, id;
    const char *onName, *idName;
    int defaultId;
  } channels[] = {{mm_R_gbufIDOn, mm_R_gbufID, "R_gbufIDOn", "R_gbufID", 1},
                  {mm_G_gbufIDOn, mm_G_gbufID, "G_gbufIDOn", "G_gbufID", 2},
                  {mm_B_gbufIDOn, mm_B_gbufID, "B_gbufIDOn", "B_gbufID", 3}};
  // Each channel takes three numbers, a check box and the spinner's pair: red 104 to 106, green
  // 107 to 109, blue 110 to 112. The rows after the loop use 113 and 114, so a further channel
  // would need those moved.
  int control = 104;
  for (const auto& c : channels) {
    mm.AddParam(c.on, c.onName, TYPE_BOOL, 0, 0, p_default, TRUE, p_ui, TYPE_SINGLECHEKBOX, control, p_end);
    mm.AddParam(c.id, c.idName, TYPE_INT, 0, 0, p_default, c.defaultId, p_range, 0, 65535,
                p_ui, TYPE_SPINNER, EDITTYPE_INT, control + 1, control + 2, 1.0, p_end);
    control += 3;
  }
  mm.AddParam(mm_MatID, "MatID", TYPE_BOOL, 0, 0, p_default, FALSE, p_ui, TYPE_SINGLECHEKBOX, 113, p_end);
  mm.AddParam(mm_affect_matte_objects, "affect_matte_objects", TYPE_BOOL, 0, 0, p_default, TRUE,
              p_ui, TYPE_SINGLECHEKBOX, 114, p_end);
}
// A dummy constant whose initialiser adds the rows while the library loads, before an element can
// be created. It must stay below both block definitions.
const bool rowsAdded = (addBlockRows(), true);

// The about box's block has no parameters.
ParamBlockDesc2 aboutParams(1, "About Box", 0, &matteDesc, 0, p_end);

bool blocksPrepared = false;
// Called from both Create methods, so whichever element is made first prepares both blocks and
// later calls return at once.
void prepareBlocks() {
  if (blocksPrepared) return;
  blocksPrepared = true;
  initPBlockDesc(&objectSelectParams);
  initPBlockDesc(&multiMatteParams);
}

// Returns null when memory runs out, since the nothrow form of new skips the constructor then.
Animatable* MatteChannelsClassDesc::Create(BOOL) {
  prepareBlocks();
  return new (std::nothrow) MatteChannels(this, kMultiMatteTitle);
}

Animatable* TeskObjectSelectElement_ClassDesc::Create(BOOL) {
  prepareBlocks();
  return new (std::nothrow) TeskObjectSelectElement(this, kObjectSelectTitle);
}

class ListButton : public Pb2ButtonControl {
public:
  using Pb2ButtonControl::Pb2ButtonControl;
};

// Opens the host's include/exclude dialog on the node list of the button's channel.
class MultiMatteElementParamDlgProc : public ParamMap2UserDlgProc {
public:
  explicit MultiMatteElementParamDlgProc(MatteChannels* e) : element(e) {}
  INT_PTR DlgProc(TimeValue, IParamMap2*, HWND, UINT msg, WPARAM wParam, LPARAM) override {
    // Returning TRUE lets Windows give the keyboard focus to the dialog's default control.
    if (msg == WM_INITDIALOG) return TRUE;  // the element has no user interface of its own to refresh
    if (msg != WM_COMMAND || !element) return FALSE;
    // For WM_COMMAND the low word of wParam is the control's id; the high word, the notification
    // code, is not looked at.
    const int id = int(LOWORD(wParam));
    // The button id less 100 is the channel, so 101 opens the green list. The dialog gets the
    // element's own list, not a copy, and the render-id table follows at the next parameter
    // update.
    if (id >= ctl_red_include && id <= ctl_blue_include)
      if (Interface* core = GetCOREInterface()) core->DoExclusionListDialog(&element->groups[id - ctl_red_include].nodes, FALSE);
    return FALSE;
  }
  void DeleteThis() override {}  // a member of its dialog
  // The cast is unchecked, so the caller must pass a MatteChannels or null; with null the buttons
  // do nothing.
  void SetThing(ReferenceTarget* m) override { element = static_cast<MatteChannels*>(m); }

private:
  // Not owned; the element is only borrowed for the dialog's commands.
  MatteChannels* element;
};

class MultiMatteElementParamDlg : public IRenderElementParamDlg {
public:
  // Needs an element with a parameter block, which CreateParamDialog checks beforehand. The proc
  // is a member, so it is already built when its address goes to the map.
  MultiMatteElementParamDlg(MatteChannels* e, IRendParams* ip) : element(e), proc(e) {
    // The buttons are locals, needed only while the template is generated. Their ids tie each one
    // to its channel in DlgProc.
    ListButton red("Red include/exclude...", ctl_red_include), green("Green include/exclude...", ctl_green_include),
        blue("Blue include/exclude...", ctl_blue_include);
    Pb2ExtraControl* extras[] = {&red, &green, &blue};
    DLGTEMPLATE* t = Pb2TemplateGenerator::GenerateTemplateEx(e->pblock, kMultiMatteTitle, kRolloutWidth, extras, 3);
    mainMap = CreateMParamMap2(0, e->pblock, ip, hostkit::moduleHandle(), nullptr, nullptr, nullptr, t,
                               kMultiMatteTitle, 0, &proc, nullptr, kCategory);
    // The template is released only after the map has been created from it.
    Pb2TemplateGenerator::ReleaseDlgTemplate(t);
    // Built from the dialog registered under number 117 instead of a generated template. It has no
    // dialog procedure because nothing in it reacts to input.
    aboutMap = CreateMParamMap2(1, e->pblock, ip, hostkit::moduleHandle(), nullptr, nullptr, nullptr, kAboutDialog,
                                "About", kRolloutClosed, nullptr, nullptr, kCategory);
  }
  Class_ID ClassID() override { return Class_ID(0x2fbc1433, 0x275c59e3); }
  // Points an open dialog at another element. The proc has to switch as well, or the buttons would
  // go on editing the previous element's lists. Null is ignored and keeps the current element.
  void SetThing(ReferenceTarget* m) override {
    if (!m) return;
    element = static_cast<MatteChannels*>(m);
    proc.SetThing(m);
    if (mainMap) mainMap->SetParamBlock(element->pblock);
  }
  ReferenceTarget* GetThing() override { return element; }
  void SetTime(TimeValue) override {}
  void ReloadDialog() override {
    if (mainMap) mainMap->Invalidate();
  }
  void ActivateDlg(BOOL) override {}
  // The maps go first, because the main one was given the address of proc, which dies with this
  // object.
  void DeleteThis() override {
    if (mainMap) DestroyMParamMap2(mainMap);
    if (aboutMap) DestroyMParamMap2(aboutMap);
    delete this;
  }

private:
  // Private, so the dialog can live only on the heap and end only through DeleteThis.
  ~MultiMatteElementParamDlg() override = default;
  MatteChannels* element;
  MultiMatteElementParamDlgProc proc;
  IParamMap2* mainMap = nullptr;
  IParamMap2* aboutMap = nullptr;
};

// Dialog 117, the about box: static text only.
void registerAboutDialog(HINSTANCE module) {
  DLGTEMPLATE t;
  // DS_SETFONT says that the template carries a font, so the font name here and the point size
  // below belong with it.
  t.cx = kRolloutWidth, t.cy = 40, t.style = DS_SETFONT | WS_CHILD | WS_VISIBLE, t.font = "Microsoft Sans Serif";
  t.pointSize = 8;
  // The two lines sit at 6 and 16, each 8 high, inside the height of 40. Their id is -1 because no
  // code addresses them.
  addDialogControl(t, 0, WC_STATIC, 0, 6, 6, 205, 8, -1, "MultiMatteElement: three mattes in one colour channel,");
  addDialogControl(t, 0, WC_STATIC, 0, 6, 16, 205, 8, -1, "red, green and blue, by G-buffer id or node list.");
  hostRegisterDialogResource(module, kAboutDialog, t);
}

// Runs during static initialisation, before DllMain is called, so the module comes from moduleBase
// and not from DllMain's argument.
void registerResources() {
  const HINSTANCE self = hostkit::moduleBase();
  hostRegisterStringResource(self, kLibDescriptionString, "MatteChannels");
  hostRegisterStringResource(self, kModeTexts[0], "Normal");
  hostRegisterStringResource(self, kModeTexts[1], "Raw");
  registerAboutDialog(self);
}
// Registers the strings and the about dialog at load, so they exist before the host asks for a
// description or opens a rollout.
const bool resourcesRegistered = (registerResources(), true);

// Static because LibDescription returns a pointer to it, which must outlive the call.
char description[256];

}  // namespace

IRenderElementParamDlg* MatteChannels::CreateParamDialog(IRendParams* ip) {
  // Null results if the block or the host's parameter interface is absent, or if allocation fails.
  return pblock && ip ? new (std::nothrow) MultiMatteElementParamDlg(this, ip) : nullptr;
}

HOST_PLUGIN_EXPORT BOOL DllMain(HINSTANCE h, ULONG reason, void*) { return hostkit::libraryMain(h, reason); }
HOST_PLUGIN_EXPORT const MCHAR* LibDescription() {
  const HINSTANCE module = hostkit::moduleHandle();
  // LoadStringA returns the number of characters copied and 0 on failure, so a missing string
  // gives null, not an empty description.
  if (!module || LoadStringA(module, kLibDescriptionString, description, int(sizeof description)) <= 0) return nullptr;
  return description;
}
HOST_PLUGIN_EXPORT int LibNumberClasses() { return classes.count(); }
HOST_PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return classes.at(i); }
HOST_PLUGIN_EXPORT ULONG LibVersion() { return hostkit::libVersion(); }
