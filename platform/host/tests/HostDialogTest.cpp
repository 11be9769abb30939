// The host's user interface without a screen: generated rollout templates,
// parameter maps over them, the window tree's subclassing and messages, the
// recorded modal dialogs and shell calls, and hostprobe -dialog's scripts.
#include "platform/host/HostDialogProbe.h"
#include "platform/host/sdk/CustomControls.h"
#include "platform/host/sdk/DebugOutput.h"
#include "platform/host/sdk/HostDialogs.h"
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/sdk/MtlBase.h"
#include "platform/host/sdk/ParamDlg.h"
#include "platform/host/sdk/ScrollBar.h"
#include "platform/host/testplugins/hosttest/TestDialogMtl.h"
#include "platform/host/tests/HostTestSupport.h"
#include "platform/host/trender/DlgTemplateConstructor.h"
#include "platform/testing/FileBytes.h"
#include "platform/testing/TempFolder.h"

#include <filesystem>
#include <sys/stat.h>
#include <fstream>
#include <memory>

namespace {

// The test library's dialog material shown in a fresh editor.
struct OpenDialog {
  // Declared before the editor so that it is destroyed after it: the destructor body closes the
  // dialog first, then the editor goes, then the material.
  HostObject mtl{"TestDialogMtl"};
  HostMtlEditor editor;
  ParamDlg* dlg = nullptr;
  OpenDialog() {
    // The recorder is shared by the tests, so answers and log lines left by an earlier one are
    // dropped here. A test that scripts answers has to set them after it has constructed its
    // OpenDialog.
    hostUiRecorder().clear();
    // dlg stays null when the material could not be created, which is why the tests assert on it
    // before they touch a control.
    if (mtl.obj) dlg = static_cast<MtlBase*>(mtl.obj)->CreateParamDlg(editor.window(), &editor);
  }
  // A test that closes the dialog itself must set dlg to null, or it would be deleted a second
  // time here.
  ~OpenDialog() {
    if (dlg) dlg->DeleteThis();
  }
  // Looked up afresh on each call, so it answers null once the dialog has closed and its rollout
  // is gone.
  HWND rollout() const { return editor.rollouts().empty() ? nullptr : editor.rollouts()[0].window; }
  HWND control(int id) const { return GetDlgItem(rollout(), id); }
  IParamMap2* map() const { return GetParamMapOfRollout(rollout()); }
};

// Checks a sample of the controls against literal geometry, style and binding, then walks the
// whole parameter description to see that no control id is missing or bound to another parameter.
TEST(HostDialog, GeneratedRolloutListsEveryControlAndBindsItsParameter) {
  OpenDialog d;
  ASSERT_NE(d.dlg, nullptr);
  ASSERT_EQ(d.editor.rollouts().size(), 1u);
  EXPECT_EQ(d.editor.rollouts()[0].title, "TestDialogMtl Parameters");
  EXPECT_EQ(d.editor.rollouts()[0].category, ROLLUP_CAT_STANDARD);
  struct Case {
    int id;
    const char* cls;
    int kind, x, cx;
    DWORD style;
    // Null marks a control without a parameter, such as the save button, for which BoundParam must
    // answer -1.
    const char* param;
    // The component of a parameter that has several, or -1 for the parameter as a whole: control
    // 10204 edits offset's component 0 and 10209 spins its component 2.
    int element;
  } cases[] = {
      {10200, "CustEdit", 2, 177, 28, WS_CHILD | WS_VISIBLE | WS_TABSTOP, "amount", -1},
      {10201, "SpinnerControl", 1, 207, 8, WS_CHILD | WS_VISIBLE, "amount", -1},
      {10204, "CustEdit", 2, 97, 28, WS_CHILD | WS_VISIBLE | WS_TABSTOP, "offset", 0},
      {10209, "SpinnerControl", 1, 207, 8, WS_CHILD | WS_VISIBLE, "offset", 2},
      {10210, "Button", 1, 205, 8, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, "enabled", -1},
      {10211, "ColorSwatch", 1, 177, 38, WS_CHILD | WS_VISIBLE, "tint", -1},
      {10212, "CustEdit", 2, 108, 107, WS_CHILD | WS_VISIBLE | WS_TABSTOP, "label", -1},
      {10213, "CustButton", 1, 108, 107, WS_CHILD | WS_VISIBLE | WS_TABSTOP, "map", -1},
      {10215, "CustButton", 1, 108, 107, WS_CHILD | WS_VISIBLE | WS_TABSTOP, "file", -1},
      {10216, "ComboBox", 1, 108, 107, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, "mode", -1},
      {10218, "Button", 1, 161, 51, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, "side", -1},
      {dlgSaveButtonID, "Button", 1, 4, 209, WS_CHILD | WS_VISIBLE | WS_TABSTOP, nullptr, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    HWND w = d.control(c.id);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowClass, c.cls);
    EXPECT_EQ(w->kind, c.kind);
    EXPECT_EQ(w->x, c.x);
    EXPECT_EQ(w->cx, c.cx);
    EXPECT_EQ(w->style, c.style);
    // Starts at a value that no case expects, so a BoundParam that leaves it unwritten fails the
    // comparison below.
    int element = -2;
    ParamID pid = d.map()->BoundParam(c.id, element);
    if (!c.param) {
      EXPECT_EQ(pid, -1);
      continue;
    }
    // An assertion and not an expectation, because the next line looks up the definition by this
    // id and uses the result.
    ASSERT_GE(pid, 0);
    EXPECT_STREQ(d.mtl.block()->GetDesc()->GetParamDef(pid)->int_name, c.param);
    EXPECT_EQ(element, c.element);
  }
  // Every control id of every p_ui entry is a control of the rollout bound
  // to its own parameter; rows stack downwards, the label left of its row.
  const ParamBlockDesc2& desc = *d.mtl.block()->GetDesc();
  // Starts below zero so that a first row at the very top of the rollout passes.
  int lastTop = -1;
  for (int i = 0; i < desc.Count(); i++) {
    const ParamDef& p = desc.paramDef(i);
    for (int id : p.ctrlIDs) {
      SCOPED_TRACE(id);
      int element;
      ASSERT_NE(d.control(id), nullptr);
      EXPECT_EQ(d.map()->BoundParam(id, element), p.ID);
      EXPECT_GE(d.control(id)->y, lastTop);
    }
    // One more than the top of this parameter's first control, so the next parameter's controls
    // have to start strictly lower. With a first control at y 16, the next ones need at least 17.
    // Parameters without controls leave the mark where it was.
    if (!p.ctrlIDs.empty()) lastTop = d.control(p.ctrlIDs[0])->y + 1;
  }
  EXPECT_EQ(d.control(10216)->items.size(), 3u);
}

// Drives each kind of control as a user would and reads the block, then writes the block and reads
// the controls, so that both directions of the binding are covered on one open dialog.
TEST(HostDialog, ControlsAndParametersFollowEachOther) {
  OpenDialog d;
  ASSERT_NE(d.dlg, nullptr);
  IParamBlock2* pb = d.mtl.block();
  // A user's change reaches the parameter...
  EXPECT_TRUE(hostSpin(d.control(10201), 2.5f));
  EXPECT_FLOAT_EQ(pb->GetFloat(dlg_amount), 2.5f);
  EXPECT_EQ(d.control(10200)->text, "2.5");  // and the spinner's edit field
  // The offset's controls come in pairs of edit and spinner per component, 10204 to 10209, so
  // 10207 is the spinner of y.
  EXPECT_TRUE(hostSpin(d.control(10207), -1.0f));
  EXPECT_FLOAT_EQ(pb->GetPoint3(dlg_offset).y, -1.0f);
  // Typing goes to the count's edit field and not to its spinner 10203, so this covers the way
  // from the edit to the parameter.
  EXPECT_TRUE(hostTypeText(d.control(10202), "9"));
  EXPECT_EQ(pb->GetInt(dlg_count), 9);
  EXPECT_TRUE(hostTypeText(d.control(10212), "typed"));
  EXPECT_STREQ(pb->GetStr(dlg_label), "typed");
  EXPECT_TRUE(hostPickColor(d.control(10211), AColor(1, 0, 0)));
  EXPECT_FLOAT_EQ(pb->GetColor(dlg_tint).g, 0.0f);
  // The click toggles the check box, so the 0 expected below also relies on the parameter being on
  // when the dialog opens.
  hostMouseClick(d.control(10210), false, 1, 1);
  EXPECT_EQ(pb->GetInt(dlg_enabled), 0);
  EXPECT_TRUE(hostChooseItem(d.control(10216), 2));
  EXPECT_EQ(pb->GetInt(dlg_mode), 2);
  hostMouseClick(d.control(10218), false, 1, 1);
  EXPECT_EQ(pb->GetInt(dlg_side), 1);
  // The two buttons act as one group: choosing 10218 has to clear 10217 as well as set the
  // parameter to 1.
  EXPECT_EQ(d.control(10217)->checked, 0);
  // The list holds three items, so 2 is the last valid index and 3 is refused.
  EXPECT_FALSE(hostChooseItem(d.control(10216), 3));  // no such item
  // ... and a parameter's change reaches its controls.
  pb->SetValue(dlg_amount, 0, 7.0f);
  EXPECT_FLOAT_EQ(d.control(10201)->value, 7.0f);
  EXPECT_EQ(d.control(10200)->text, "7");
  pb->SetValue(dlg_file, 0, "/data/shaders/wood.glsl");
  // The button shows the last part of the path only, while the parameter was given the whole path.
  EXPECT_EQ(d.control(dlgFileButtonID)->text, "wood.glsl");
  pb->SetValue(dlg_amount, 0, 50.0f);  // clamped by the range
  EXPECT_FLOAT_EQ(d.control(10201)->value, 10.0f);
  // Enable and SetText reach the bound controls.
  d.map()->Enable(dlg_amount, FALSE);
  EXPECT_FALSE(IsWindowEnabled(d.control(10201)));
  // A disabled control refuses the user's change, which the helper reports by answering false.
  EXPECT_FALSE(hostSpin(d.control(10201), 1.0f));
  d.map()->SetText(dlg_map, "Pick");
  EXPECT_EQ(d.control(10213)->text, "Pick");
}

TEST(HostDialog, ClosingTheDialogRemovesItsRollout) {
  OpenDialog d;
  ASSERT_NE(d.dlg, nullptr);
  // Fetched while the dialog is open, because control() goes through the rollout, which no longer
  // exists once the dialog has closed.
  HWND button = d.control(dlgFileButtonID);
  // The open dialog has put its own procedure in place of the class's, so what is closed below is
  // a window that is still subclassed.
  EXPECT_NE(GetWindowLongPtrA(button, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(hostClassProc("CustButton")));
  d.dlg->DeleteThis();
  // Keeps the destructor of OpenDialog from deleting the dialog again.
  d.dlg = nullptr;
  EXPECT_TRUE(d.editor.rollouts().empty());
  EXPECT_FALSE(IsWindow(button));
  // The block outlives its map and no longer notifies it.
  d.mtl.block()->SetValue(dlg_amount, 0, 3.0f);
  EXPECT_FLOAT_EQ(d.mtl.block()->GetFloat(dlg_amount), 3.0f);
}

TEST(HostDialog, ObjectDeletedUnderAnOpenDialogLeavesNothingBehind) {
  OpenDialog d;
  ASSERT_NE(d.dlg, nullptr);
  d.mtl.obj->DeleteMe();
  // The object is gone, so nothing may reach it through mtl any more; the checks below get at the
  // block through the map instead.
  d.mtl.obj = nullptr;
  // The map keeps the orphaned block until it closes (the leak check sees
  // whether it goes then); the controls still work on it.
  ASSERT_NE(d.map()->GetParamBlock(), nullptr);
  EXPECT_TRUE(hostSpin(d.control(10201), 4.0f));
  EXPECT_FLOAT_EQ(d.map()->GetParamBlock()->GetFloat(dlg_amount), 4.0f);
}

// The sink captures nothing, so it finds the test's string through this pointer, which is set only
// while that test is listening.
std::string* debugText = nullptr;

TEST(HostDialog, LibraryDebugOutputReachesTheHostDebugger) {
  std::string text;
  debugText = &text;
  hostSetDebugOutputSink([](const char* s) { *debugText += s; });
  {
    OpenDialog d;
    ASSERT_NE(d.dlg, nullptr);
    // The menu's reload item is greyed while no file is set, so the path has to be there before
    // the menu opens.
    d.mtl.block()->SetValue(dlg_file, 0, "/data/wood.glsl");
    // Set after OpenDialog is constructed, because its constructor clears the recorder and would
    // drop the answer.
    hostUiRecorder().menuAnswers = {{cmd_reload}};
    hostMouseClick(d.control(dlgFileButtonID), true, 0, 0);
  }
  // Taken out before the string goes out of scope, and after the inner block has closed the
  // dialog, so output written during closing would also show up in the comparison.
  hostSetDebugOutputSink(nullptr);
  debugText = nullptr;
  EXPECT_EQ(text, "reload /data/wood.glsl\n");
}

// Claims only the initialisation message and reports the others as not handled.
INT_PTR answersInit(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

// Follows the vertical positions of three rollouts, one from a template in memory, one from a
// registered resource and one whose resource id is unknown, while the first is taken away.
TEST(HostDialog, EditorStacksRolloutsInOrderAndClosesTheGaps) {
  HostMtlEditor editor;
  DLGTEMPLATE messages;
  messages.cx = 218, messages.cy = 62;
  DLGITEMTEMPLATE edit;
  edit.windowClass = WC_EDIT, edit.id = 1001, edit.x = 4, edit.y = 4, edit.cx = 210, edit.cy = 54;
  messages.items.push_back(edit);
  int instance = 0;  // any address names a library
  // A resource is found by library address and id together; id 10 is left unregistered for the
  // third page.
  hostRegisterDialogResource(&instance, 9, messages);
  DLGTEMPLATE plain;
  plain.cx = 217, plain.cy = 30;
  HWND first = editor.AddRollupPageIndirect(&plain, answersInit, "first", 0, 0, ROLLUP_CAT_STANDARD);
  HWND fromResource = editor.AddRollupPage(&instance, 9, answersInit, "Messages", 0, 0, ROLLUP_CAT_STANDARD);
  HWND unknown = editor.AddRollupPage(&instance, 10, answersInit, "none", 0, 0, ROLLUP_CAT_STANDARD);
  // The unknown id still adds a rollout, only one without controls.
  ASSERT_EQ(editor.rollouts().size(), 3u);
  EXPECT_EQ(fromResource->y, 30);
  EXPECT_EQ(editor.rollouts()[1].resourceID, 9);
  ASSERT_NE(GetDlgItem(fromResource, 1001), nullptr);
  EXPECT_EQ(GetDlgItem(fromResource, 1001)->cx, 210);
  EXPECT_TRUE(unknown->children.empty());
  // The first page is 30 high and the second 62, so the third starts at 30 + 62 = 92. When the
  // first is deleted both move up by 30, to 0 and 62.
  EXPECT_EQ(unknown->y, 92);
  editor.DeleteRollupPage(first);
  EXPECT_FALSE(IsWindow(first));
  ASSERT_EQ(editor.rollouts().size(), 2u);
  EXPECT_EQ(editor.rollouts()[0].title, "Messages");
  EXPECT_EQ(fromResource->y, 0);
  EXPECT_EQ(unknown->y, 62);
}

// The constructor collects controls and reports the lowest edge they reach; finishing can cut the
// template's height to that edge plus a margin.
TEST(HostDialog, TemplateConstructorMeasuresAndFinishes) {
  DlgTemplateConstructor t;
  t.BeginDlgTemplate("rows", 0, 0, 217, 300, WS_CHILD | WS_VISIBLE, 0, 0);
  EXPECT_EQ(t.getMaxY(), 0);
  EXPECT_EQ(t.AddCtrl(0, "label", WS_CHILD | WS_VISIBLE, "", 4, 4, 100, 10, 0xFFFF), 0);
  // Added without an id. AddCtrl answers the control's index, through which the id is filled in on
  // the next line.
  int button = t.AddCtrl(1, "", WS_CHILD, "", 4, 20, 8, 10);
  t.ControlDesc(button).id = 42;
  t.AddCtrl(2, "", WS_CHILD, "", 4, -1000, 8, 10, 43);  // outside the rollout
  // A class name given as text wins over the class number 1, which alone would have made this a
  // Button.
  t.AddCtrl(1, "title", WS_CHILD, "SpinnerControl", 30, 8, 8, 10, 44);
  // The lowest edge counts and not the last control added: the label ends at 4 + 10 = 14, the
  // button at 20 + 10 = 30 and the spinner at 8 + 10 = 18. The control at -1000 adds nothing.
  EXPECT_EQ(t.getMaxY(), 30);
  DLGTEMPLATE* done = t.FinishDlgTemplate(true, 10);
  ASSERT_EQ(done->items.size(), 4u);
  // The measured 30 plus the margin of 10 replaces the 300 given at the beginning.
  EXPECT_EQ(done->cy, 40);
  EXPECT_EQ(done->title, "rows");
  const char* classes[] = {"Static", "Button", "Edit", "SpinnerControl"};
  for (size_t i = 0; i < 4; i++) EXPECT_EQ(done->items[i].windowClass, classes[i]) << i;
  EXPECT_EQ(done->items[1].id, 42);
  DlgTemplateConstructor::ReleaseDlgTemplate(done);
  // Reuse starts afresh; without the fit the height stays.
  t.BeginDlgTemplate("again", 0, 0, 217, 300, WS_CHILD, 0, 0);
  done = t.FinishDlgTemplate(false, 10);
  // Controls of the first template must not carry over into the second.
  EXPECT_TRUE(done->items.empty());
  EXPECT_EQ(done->cy, 300);
  DlgTemplateConstructor::ReleaseDlgTemplate(done);
}

// A parent whose procedure and a subclass that write what they see.
std::vector<std::string>* seen = nullptr;
// The procedure that subclassProc hands messages on to. It is known only when the call that
// installs the subclass returns, so no message may be sent to the control before it is stored.
WNDPROC previousProc = nullptr;

// A message outside the list becomes "other", so one that nobody expected still shows in the exact
// log comparisons.
const char* name(UINT msg) {
  switch (msg) {
    case WM_LBUTTONDOWN: return "down";
    case WM_LBUTTONUP: return "up";
    case WM_RBUTTONDOWN: return "rdown";
    case WM_RBUTTONUP: return "rup";
    case WM_DESTROY: return "destroy";
    default: return "other";
  }
}
// Writes its line before it calls on, so anything the previous procedure causes, such as a command
// to the parent, comes later in the log.
LRESULT subclassProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  seen->push_back(std::string("subclass ") + name(msg));
  return CallWindowProcA(previousProc, w, msg, wParam, lParam);
}
// Logs the notification code from the high word of a command. The destroy line carries the
// window's text because the test gives this procedure to both the parent and the button.
LRESULT parentProc(HWND w, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_COMMAND) seen->push_back("parent command " + std::to_string(HIWORD(wParam)));
  if (msg == WM_DESTROY) seen->push_back(w->text + " destroy");
  return 0;
}

TEST(HostDialog, SubclassedControlSeesMessagesBeforeItsPreviousProcedure) {
  std::vector<std::string> log;
  seen = &log;
  HWND parent = CreateWindowExA(0, "TestParent", "parent", WS_VISIBLE, 10, 20, 100, 100, nullptr, 0, nullptr, nullptr);
  SetWindowLongPtrA(parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(parentProc));
  HWND button = CreateWindowExA(0, "CustButton", "b", WS_CHILD | WS_VISIBLE, 5, 6, 50, 10, parent, 7, nullptr, nullptr);
  previousProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(subclassProc)));
  EXPECT_EQ(previousProc, hostClassProc("CustButton"));
  hostMouseClick(button, false, 2, 3);
  // The previous procedure is what notifies the parent: one command follows the press and two
  // follow the release, each after the subclass has seen its message.
  EXPECT_EQ(log, (std::vector<std::string>{"subclass down", "parent command 8173", "subclass up", "parent command 8174",
                                           "parent command 0"}));
  EXPECT_EQ(GET_X_LPARAM(GetMessagePos()), 17);  // 10 + 5 + 2
  // The same sum downwards: 20 + 6 + 3.
  EXPECT_EQ(GET_Y_LPARAM(GetMessagePos()), 29);
  log.clear();
  hostMouseClick(button, true, 0, 0);
  // A right click passes through the subclass but sends the parent no command.
  EXPECT_EQ(log, (std::vector<std::string>{"subclass rdown", "subclass rup"}));
  // Putting the previous procedure back ends the subclass.
  EXPECT_EQ(SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc)),
            reinterpret_cast<LONG_PTR>(subclassProc));
  log.clear();
  hostMouseClick(button, false, 0, 0);
  // The parent hears the same three commands as before, now without the subclass lines between
  // them.
  EXPECT_EQ(log, (std::vector<std::string>{"parent command 8173", "parent command 8174", "parent command 0"}));
  // Properties live with their window; destruction tells the parent first.
  SetPropA(button, "index", 3);
  EXPECT_EQ(GetPropA(button, "index"), 3);
  EXPECT_EQ(RemovePropA(button, "index"), 3);
  EXPECT_EQ(GetPropA(button, "index"), 0);
  // The button gets the logging procedure too, so that its own destruction is written down as well
  // as its parent's.
  SetWindowLongPtrA(button, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(parentProc));
  log.clear();
  DestroyWindow(parent);
  EXPECT_EQ(log, (std::vector<std::string>{"parent destroy", "b destroy"}));
  EXPECT_FALSE(IsWindow(button));
  // The log ends with this test, so the pointer must not outlive it. Both windows that used the
  // logging procedures are already destroyed.
  seen = nullptr;
}

TEST(HostDialog, ModalDialogsReturnTheScriptedAnswersAndShellCallsRunNothing) {
  HostUiRecorder& r = hostUiRecorder();
  r.clear();
  HMENU menu = CreatePopupMenu();
  AppendMenuA(menu, MF_STRING, 1, "one");
  AppendMenuA(menu, MF_STRING | MF_GRAYED, 2, "two");
  // The answers are used up in order, one for each menu shown: 1 is chosen, 2 is refused as greyed
  // and 3 as not in the menu. A refused answer returns 0, as a dismissed menu does, and leaves its
  // reason in problem.
  r.menuAnswers = {{1}, {2}, {3}};
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 5, 6, 0, nullptr, nullptr), 1);
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 5, 6, 0, nullptr, nullptr), 0);
  EXPECT_EQ(r.problem, "menu item 2 is greyed");
  EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 5, 6, 0, nullptr, nullptr), 0);
  EXPECT_EQ(r.problem, "the menu has no item 3");
  // Answers the state the item had before the call, or -1 when the menu has no such item.
  EXPECT_EQ(EnableMenuItem(menu, 2, MF_ENABLED), int(MF_GRAYED));
  EXPECT_EQ(EnableMenuItem(menu, 9, MF_GRAYED), -1);
  EXPECT_TRUE(DestroyMenu(menu));
  EXPECT_EQ(r.log[0], "popup menu at 5,6 owner \"\" | 1 \"one\" | 2 \"two\" greyed -> 1");

  // Filled beforehand to show that a cancelled dialog leaves the buffer alone. Its 16 bytes hold
  // "a/b.txt" but not the 24 characters of the third answer and their terminator.
  char path[16] = "untouched";
  OPENFILENAMEA ofn;
  ofn.lpstrFile = path;
  ofn.nMaxFile = sizeof path;
  r.saveAnswers = {{true, ""}, {false, "a/b.txt"}, {false, "much/too/long/for/it.txt"}};
  EXPECT_FALSE(GetSaveFileNameA(&ofn));
  EXPECT_STREQ(path, "untouched");
  EXPECT_TRUE(GetSaveFileNameA(&ofn));
  EXPECT_STREQ(path, "a/b.txt");
  EXPECT_FALSE(GetSaveFileNameA(&ofn));  // does not fit the buffer
  EXPECT_FALSE(GetSaveFileNameA(&ofn));  // no answer: cancelled

  r.messageBoxAnswers = {IDNO};
  EXPECT_EQ(MessageBoxA(nullptr, "Sure?", "Ask", MB_YESNO), IDNO);
  // The one scripted answer is used up by now, so a box with only an OK button answers IDOK by
  // itself, logged as 1.
  EXPECT_EQ(MessageBoxA(nullptr, "Done", "Tell", MB_OK), IDOK);
  EXPECT_EQ(r.log.back(), "message box \"Tell\" (0x0): \"Done\" -> 1");

  TUtils::TempFolder dir;
  // The command passed below would create this file if it ran, so its absence shows that the call
  // was only recorded.
  std::string target = dir.file("made-by-shell");
  r.log.clear();
  // ShellExecute reports success by a value above 32, and the recorded call has to look successful
  // to its caller.
  EXPECT_GT(reinterpret_cast<intptr_t>(ShellExecuteA(nullptr, "open", "/usr/bin/touch", target.c_str(), nullptr,
                                                     SW_SHOWNORMAL)),
            32);
  EXPECT_FALSE(std::filesystem::exists(target));
  ASSERT_EQ(r.log.size(), 1u);
  EXPECT_EQ(r.log[0], "shell \"open\" \"/usr/bin/touch\" parameters \"" + target + "\" directory \"(null)\" show 1 (not run)");
  // Leaves no answers or log lines behind in the shared recorder.
  r.clear();
}

TEST(HostDialog, ProbeReplaysAScriptAgainstTheRollouts) {
  TUtils::TempFolder dir;
  std::string saved = dir.file("label.txt");
  // An answer line stands before the press that uses it: each menu line serves the next rpress,
  // "answer yes" the clear question, and the save lines the presses of 9004. The file is set
  // first, because two of the menu's items depend on it. The closing show prints the controls
  // again with their changed values.
  std::string script = dir.write("session.txt",
                                 "# a session\n"
                                 "spin 10201 2.5\n"
                                 "set count=7\n"
                                 "set file=/data/shaders/wood.glsl\n"
                                 "menu 40004\n"
                                 "rpress 10215\n"
                                 "menu 40003\n"
                                 "answer yes\n"
                                 "rpress 10215\n"
                                 "menu none\n"
                                 "rpress 10215\n"
                                 "save cancel\n"
                                 "press 9004\n"
                                 "text 10212 written\n"
                                 "save " + saved + "\n"
                                 "press 9004\n"
                                 "show\n");
  int status = 0;
  std::string out = hostprobe("TestDialogMtl -dialog -script " + script, status);
  ASSERT_EQ(status, 0) << out;
  // Each text has to occur somewhere in the output; their order is not checked. The menu opens at
  // the middle of the file button, which is 107 by 10 at 108,100: 108 + 53 = 161 and 100 + 5 =
  // 105.
  for (const char* says : {
           "rollout 0 \"TestDialogMtl Parameters\" at 0,0 217x152 style 0x50000044 category 4000",
           "  10201 SpinnerControl kind 1 at 207,4 8x10 style 0x50000000 \"\" value 1 -> amount",
           "  10204 CustEdit kind 2 at 97,28 28x10 style 0x50010000 \"0\" -> offset[0]",
           "  9004 Button kind 1 at 4,136 209x12 style 0x50010000 \"Save label\"\n",
           "popup menu at 161,105 owner \"TestDialogMtl Parameters\" | 40003 \"&Clear\" | 40002 \"&Reload\" | - | "
           "40004 \"Open Containing Folder\" -> 40004",
           "recorded: shell \"open\" \"/data/shaders\" parameters \"(null)\" directory \"(null)\" show 1 (not run)",
           "recorded: message box \"Clear\" (0x4): \"Clear the file name?\" -> 6",
           "40002 \"&Reload\" greyed | - | 40004 \"Open Containing Folder\" -> 0",
           "-> cancel",
           "  10201 SpinnerControl kind 1 at 207,4 8x10 style 0x50000000 \"\" value 2.5 -> amount",
           "  10203 SpinnerControl kind 1 at 207,16 8x10 style 0x50000000 \"\" value 7 -> count",
           "  10215 CustButton kind 1 at 108,100 107x10 style 0x50010000 \"None\" -> file",
       }) {
    EXPECT_NE(out.find(says), std::string::npos) << says << "\n" << out;
  }
  // Compared as a whole, so the file must hold the label's text alone, without a line end.
  const std::string text = TUtils::readFileBytes(saved);
  EXPECT_EQ(text, "written");
}

TEST(HostDialog, BadScriptLinesStopWithOneMessageAfterTheRollouts) {
  TUtils::TempFolder dir;
  struct Case {
    const char* label;
    const char* line;
    const char* says;
  } cases[] = {
      {"unknown control", "press 9999", ":4: no control 9999 in the rollouts"},
      {"unknown menu item", "menu 40009\nrpress 10215", ":4: the menu has no item 40009"},
      {"greyed menu item", "menu 40002\nrpress 10215", ":4: menu item 40002 is greyed"},
      {"line that does not parse", "frobnicate 1", ":4: cannot read \"frobnicate 1\""},
      {"number that does not parse", "spin 10201 lots", ":4: spin takes a control id and a number"},
      {"answer that does not parse", "answer perhaps", ":4: answer takes ok, cancel, yes or no"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A comment, an empty line and a valid spin come first, so the expected number also shows that
    // skipped lines are counted.
    std::string script = dir.write("bad.txt", std::string("# comment\n\nspin 10201 3\n") + c.line + "\nspin 10201 4\n");
    int status = 0;
    std::string out = hostprobe("TestDialogMtl -dialog -script " + script, status);
    EXPECT_EQ(status, 1) << out;
    EXPECT_NE(out.find("rollout 0 \"TestDialogMtl Parameters\""), std::string::npos) << out;
    EXPECT_NE(out.find("hostprobe: " + script + std::string(c.says)), std::string::npos) << out;
    // The first and the last occurrence are the same, so there is exactly one message.
    EXPECT_EQ(out.find("hostprobe:"), out.rfind("hostprobe:")) << out;
    // Lines are echoed as they run, so a missing echo of the last one shows that the script
    // stopped at the error.
    EXPECT_EQ(out.find("> spin 10201 4"), std::string::npos) << out;
  }
  int status = 0;
  std::string out = hostprobe("TestChecker -dialog", status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("hostprobe: TestChecker has no parameter dialog"), std::string::npos) << out;
  out = hostprobe("TestDialogMtl -dialog -script " + dir.file("none.txt"), status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("none.txt: not a readable script"), std::string::npos) << out;
  // A script that never ends or fails after the open is refused at once by name.
  const std::string fifo = dir.file("pipe.txt");
  // Nobody ever writes to this pipe, so simply opening it for reading would block and hang the
  // test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The first two are refused for their file type before they are read; the third passes that
  // check and fails on reading, so its message carries the system's error text.
  const struct {
    std::string file, says;
  } endless[] = {{fifo, fifo + ": not a readable script (not a regular file)"},
                 {"/dev/zero", "/dev/zero: not a readable script (not a regular file)"},
                 {"/proc/self/mem", "/proc/self/mem: not a readable script (cannot be read (Input/output error))"}};
  for (const auto& c : endless) {
    SCOPED_TRACE(c.file);
    out = hostprobe("TestDialogMtl -dialog -script " + c.file, status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  }
}

}  // namespace

namespace {

// The owner's side of a scroll bar: the last WM_VSCROLL it heard.
WPARAM lastScroll = ~WPARAM(0);
// Remembers the message and moves nothing, so any change of the bar's position would have to come
// from the bar itself.
INT_PTR scrollOwner(HWND, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_VSCROLL) lastScroll = wParam;
  return FALSE;
}

TEST(HostDialog, ScrollBarsSpinnerLimitsAndHiddenControls) {
  HWND page = CreateWindowExA(0, WC_DIALOG, "page", WS_CHILD, 0, 0, 100, 100, nullptr, 0, nullptr, nullptr);
  page->dlgProc = scrollOwner;
  HWND bar = CreateWindowExA(0, WC_SCROLLBAR, "", WS_CHILD | SBS_VERT, 90, 0, 10, 100, page, 7, nullptr, nullptr);
  // The position stays inside the range, also when the range shrinks under it.
  EXPECT_TRUE(SetScrollRange(bar, SB_CTL, 0, 5, FALSE));
  // Answers the position before the call, 0, while the requested 9 is cut to the upper end, 5.
  EXPECT_EQ(SetScrollPos(bar, SB_CTL, 9, TRUE), 0);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 5);
  SetScrollRange(bar, SB_CTL, 0, 2, FALSE);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 2);
  // The page is not a scroll bar, so the call fails.
  EXPECT_FALSE(SetScrollRange(page, SB_CTL, 0, 5, FALSE));
  // A user's scroll tells the owner only; hidden (by a parent too) or disabled bars take none.
  EXPECT_TRUE(hostScroll(bar, SB_THUMBTRACK, 1));
  EXPECT_EQ(lastScroll, MAKEWPARAM(SB_THUMBTRACK, 1));
  // Still 2 and not the dragged 1: moving the bar is left to the owner, and this one does not.
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 2);
  ShowWindow(page, SW_HIDE);
  EXPECT_FALSE(IsWindowVisible(bar));
  EXPECT_FALSE(hostScroll(bar, SB_LINEUP, 0));
  // Shown again before the bar is disabled, so that the next refusal has disabling as its only
  // cause.
  ShowWindow(page, SW_SHOW);
  EnableWindow(bar, FALSE);
  EXPECT_FALSE(hostScroll(bar, SB_LINEUP, 0));
  // A spinner stops at its limits and shows its value in the linked edit, which turns it.
  HWND spin = CreateWindowExA(0, "SpinnerControl", "", WS_CHILD, 0, 0, 8, 10, page, 8, nullptr, nullptr);
  HWND edit = CreateWindowExA(0, "CustEdit", "", WS_CHILD, 10, 0, 20, 10, page, 9, nullptr, nullptr);
  ISpinnerControl* s = GetISpinner(spin);
  s->LinkToEdit(edit, EDITTYPE_INT);
  s->SetLimits(0, 255, FALSE);
  // Releasing the interface does not undo the link or the limits; the checks below depend on both
  // staying with the window.
  ReleaseISpinner(s);
  // A value beyond the limit still counts as a change: 300 is accepted and stored as 255.
  EXPECT_TRUE(hostSpin(spin, 300));
  EXPECT_FLOAT_EQ(spin->value, 255);
  EXPECT_EQ(edit->text, "255");
  // The other direction: -4 typed into the edit reaches the spinner, which stops at its lower
  // limit, 0.
  EXPECT_TRUE(hostTypeText(edit, "-4"));
  EXPECT_FLOAT_EQ(spin->value, 0);
  ShowWindow(spin, SW_HIDE);
  EXPECT_FALSE(hostSpin(spin, 3));
  // Takes the bar, the spinner and the edit with it, as they are children of the page.
  DestroyWindow(page);
}

}  // namespace
