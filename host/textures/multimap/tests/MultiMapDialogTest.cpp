// The map's editor rollout: one table of hostprobe -dialog scripts (rows
// shown and hidden, the scroll bar, Num IDs, "Delete unused", the row
// buttons' message and drops, edits at another time, a script call), and
// in process the times rows are written at, the button texts and the
// refresh after a scripting call.
#include "host/framework/tests/HostLibraryTest.h"
#include "host/textures/multimap/MultiMapDialog.h"
#include "host/textures/multimap/TeskMultiMap.h"
#include "platform/host/HostPluginManager.h"
#include "platform/host/sdk/BitmapTex.h"
#include "platform/host/sdk/CustomControls.h"
#include "platform/host/sdk/HostMtlEditor.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The line of control `id` in the last rollout print of `out`.
std::string controlLine(const std::string& out, int id) {
  // Takes the last dump, so a script that prints more than once is judged on its final state. The
  // newline, two spaces and the space after the number anchor the search, so 101 can't match
  // inside 1010. The result starts at the number and stops before the line's end.
  const size_t from = out.rfind("rollout 0 ");
  if (from == std::string::npos) return {};
  const size_t at = out.find("\n  " + std::to_string(id) + " ", from);
  return at == std::string::npos ? std::string() : out.substr(at + 3, out.find('\n', at + 1) - at - 3);
}

// Runs hostprobe once per row of the table and compares its exit status and its printed rollout
// with the expectations. Control ids ending in 01 to 20 are table positions, not row numbers: once
// the table is scrolled by 5, position 1 (1301) shows row 6.
TEST(MultiMapDialog, RolloutScriptsAsOneTable) {
  TUtils::TempFolder dir;
  struct Expect {
    int control;  // 0: the whole output
    const char* text;
    // False asks that the text be absent from the line. It also holds when the control has no line
    // in the dump, because controlLine then returns an empty string.
    bool present;
  };
  // Colours print in steps of 1/255: row 20's grey 0.05 shows as 13/255 = 0.0509804, and the 0.5
  // of an added row as 128/255 = 0.501961. In the clamped scroll case the position goes 0, 1, then
  // 5 (9 is past the range), then 4, so position 1 shows row 5.
  struct Case {
    const char* label;
    const char* args;
    const char* script;
    int status;
    // Array indices in the arguments start at 0 while controls start at 1. In the case answered
    // Yes, texmap_on[3]=0 turns row 4 off and pressing 1102 turns row 2 off. Both go, although row
    // 2 holds a texture, so the row switch alone decides what is unused. IDs 1, 3, 5 then fill the
    // first three positions.
    std::vector<Expect> expect;
  } cases[] = {
      {"20 rows: no scroll bar", "", "show\n", 0,
       {{1010, "range 0..0 pos 0 disabled hidden", true}, {1520, "hidden", false}, {1320, "value 20", true},
        {1420, "\"Color\" color 0.0509804,0.0509804,0.0509804", true}, {1501, "\"None\"", true}}},
      {"25 rows: page down from 0 shows rows 6 to 25", "-call addSubtex 5", "scroll 1010 pagedown\nshow\n", 0,
       {{1010, "range 0..5 pos 5", true}, {1010, "hidden", false}, {1010, "disabled", false},
        {1301, "value 6", true}, {1320, "value 25", true}}},
      {"lines up and down, clamped", "-call addSubtex 5",
       "scroll 1010 linedown\nscroll 1010 thumbtrack 9\nscroll 1010 lineup\nscroll 1010 endscroll\nshow\n", 0,
       {{1010, "pos 4", true}, {1301, "value 5", true}}},
      {"3 rows show positions 1 to 3", "-call deleteSubtex 4 17", "show\n", 0,
       {{1103, "hidden", false}, {1503, "hidden", false}, {1803, "hidden", false}, {1104, "hidden", true},
        {1504, "hidden", true}, {1820, "hidden", true}, {1010, "disabled hidden", true}, {1008, "value 3", true}}},
      {"a hidden position takes no press", "-call deleteSubtex 4 17", "press 1504\n", 1,
       {{0, "control 1504 is hidden", true}}},
      {"Num IDs 20 to 22 adds IDs 21 and 22", "", "spin 1008 22\nscroll 1010 thumbposition 2\nshow\n", 0,
       {{1008, "value 22", true}, {1007, "\"22\"", true}, {1010, "range 0..2 pos 2", true}, {1319, "value 21", true},
        {1320, "value 22", true}, {1420, "color 0.501961,0.501961,0.501961", true}, {1720, "value 100", true}}},
      {"Num IDs 22 to 10 removes rows 11 to 22", "", "spin 1008 22\nspin 1008 10\nshow\n", 0,
       {{1008, "value 10", true}, {1310, "value 10", true}, {1310, "hidden", false}, {1311, "hidden", true},
        {1010, "hidden", true}}},
      {"Num IDs stops at 255", "", "spin 1008 300\nshow\n", 0, {{1008, "value 255", true}}},
      {"delete unused, answered No", "", "set texmap_on[3]=0\npress 1102\nanswer no\npress 1009\nshow\n", 0,
       {{0, "message box \"Confirm delete\" (0x24): \"This will delete all unused texmaps, are You sure?\" -> 7", true},
        {1008, "value 20", true}, {1102, "checked 0", true}, {1104, "checked 0", true}}},
      {"delete unused, answered Yes", "-set texmap[1]=TeskMultiSubTex",
       "set texmap_on[3]=0\npress 1102\nanswer yes\npress 1009\nshow\n", 0,
       {{0, "-> 6", true}, {1008, "value 18", true}, {1302, "value 3", true}, {1303, "value 5", true},
        {1319, "hidden", true}}},
      {"button texts", "-set texmap[2]=TeskMultiSubTex", "show\n", 0,
       {{1502, "\"None\"", true}, {1503, "\" ( TeskMultiSubTex )\"", true}}},
      {"scrolled by 5, the first button addresses sub-texture 6", "-call addSubtex 5",
       "scroll 1010 thumbposition 5\npress 1501\ndrop 1501 TeskMultiSubTex\nshow\n", 0,
       {{0, "recorded: material editor: message 0x4402 sub-texture 6 of TeskMultiSubTex", true},
        {0, "recorded: drop TeskMultiSubTex on 1501: sub-texture 6", true},
        {1501, "\" ( TeskMultiSubTex )\"", true}, {1502, "\"None\"", true}}},
      {"the default's button takes no drop", "", "drop 1005 TeskMultiSubTex\n", 1,
       {{0, "control 1005 takes no drop", true}}},
      {"edits at time 50: the ID at 0, the colour at 50", "",
       "time 50\nspin 1301 7\nspin 1701 50\ncolor 1402 0,0,1\npress 1801\nshow\n", 0,
       {{1301, "value 7", true}, {1601, "\"50\"", true}, {1402, "color 0.94902,0.94902,0.94902", true},
        {1801, "checked 0", true}}},
      {"a colour edit at time 0", "", "color 1402 0,0,1\nshow\n", 0, {{1402, "color 0,0,1", true}}},
      {"an ID typed into its edit field", "", "text 1201 40\nshow\n", 0,
       {{1301, "value 40", true}, {1201, "\"40\"", true}}},
      {"addSubtex from a script refreshes the rollout", "", "call addSubtex 2\nshow\n", 0,
       {{1008, "value 22", true}, {1010, "range 0..2 pos 0", true}, {1010, "hidden", false}}},
      {"scroll needs a scroll code", "", "scroll 1010 sideways\n", 1, {{0, "scroll takes a control id", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string script = dir.write("s.txt", c.script);
    int status = -1;
    // The status starts at -1, which no case expects, so a run that sets no status fails the
    // comparison below.
    const std::string out = hostprobe(std::string("TeskMultiSubTex ") + c.args + " -dialog -script " + script, status);
    EXPECT_EQ(status, c.status) << out;
    // Checked for the failing scripts too: the rollout must have been opened and printed before a
    // script line is refused with status 1.
    EXPECT_NE(out.find("rollout 0 \"TeskMultiSubTex Parameters\" at 0,0 217x285 style 0x40080048 category 4000 resource 103"),
              std::string::npos)
        << out;
    for (const Expect& e : c.expect) {
      // Message boxes, recorded editor messages and errors are printed outside the rollout dump,
      // so their expectations use control 0 and search the whole output.
      const std::string where = e.control ? controlLine(out, e.control) : out;
      EXPECT_EQ(where.find(e.text) != std::string::npos, e.present)
          << "control " << e.control << ": " << e.text << "\n" << (e.control ? where : out);
    }
  }
}

HostPluginManager& dialogLibrary() { return hostLibrary("teskmultimap2011.so"); }

// The steps share one map and one editor and build on each other: the row counts near the end
// depend on the calls before them, so a step can't be moved or dropped alone.
TEST(MultiMapDialog, InProcessTimesTextsAndRefresh) {
  const HostClass* k = dialogLibrary().registry().find("TeskMultiSubTex");
  ASSERT_NE(k, nullptr);
  // The cast goes through Texmap first, so the second cast can adjust the address should Texmap
  // not sit at the start of the derived object.
  auto* map = static_cast<TeskMultiMap*>(static_cast<Texmap*>(k->desc->Create(FALSE)));
  IParamBlock2* pb = map->pblock;
  HostMtlEditor editor;
  ParamDlg* dlg = map->CreateParamDlg(editor.window(), &editor);
  ASSERT_NE(dlg, nullptr);
  ASSERT_EQ(editor.rollouts().size(), 1u);
  HWND w = editor.rollouts()[0].window;
  // While its rollout is open the map holds the editor's window and the dialog. The dialog pointer
  // has to be cleared again on closing, which is checked after DeleteThis.
  EXPECT_EQ(map->materialEditorWindow, editor.window());
  EXPECT_EQ(map->texDadMgr.dialog(), dlg);

  // At time 50 an ID edit lands at 0; a colour edit keys the colour at 50.
  editor.setTime(50);
  // Position 2 is array index 1, as the table isn't scrolled; the reads below therefore use index
  // 1.
  EXPECT_TRUE(hostSpin(GetDlgItem(w, mmc_row_id_spinner + 2), 9));
  EXPECT_TRUE(hostPickColor(GetDlgItem(w, mmc_row_color + 2), AColor(0, 0, 1)));
  EXPECT_EQ(pb->GetInt(mm_texmap_id, 0, 1), 9);
  EXPECT_EQ(pb->GetColor(mm_texmap_color, 50, 1), Color(0, 0, 1));
  // The colour at time 0 must survive the edit at 50. A plain write without a key for the old
  // value would turn time 0 blue as well.
  EXPECT_EQ(pb->GetColor(mm_texmap_color, 0, 1), Color(0.95f, 0.95f, 0.95f));

  // "Map #3 ( Bitmap )", a long name cut to the 256-byte buffer, "None".
  BitmapTex* bmp = NewDefaultBitmapTex();
  // The button text is the map's name followed by its class name in brackets. Index 2 of the block
  // is the button at position 3.
  bmp->SetName(CStr("Map #3"));
  pb->SetValue(mm_texmap, 0, static_cast<ReferenceTarget*>(bmp), 2);
  EXPECT_EQ(GetDlgItem(w, mmc_row_texmap + 3)->text, "Map #3 ( Bitmap )");
  bmp->SetName(CStr(std::string(300, 'x').c_str()));
  pb->SetValue(mm_texmap, 0, static_cast<ReferenceTarget*>(bmp), 2);  // the row's change refreshes
  // Of the 300 characters 255 remain, the last byte of the buffer being the terminator; the class
  // name no longer fits at all.
  EXPECT_EQ(GetDlgItem(w, mmc_row_texmap + 3)->text, std::string(255, 'x'));
  EXPECT_EQ(GetDlgItem(w, mmc_row_texmap + 4)->text, "None");

  // Sub-texture numbers: the row buttons only, and only where a row shows.
  EXPECT_EQ(dlg->FindSubTexFromHWND(GetDlgItem(w, mmc_row_texmap + 3)), 3);
  // The default's button gives -1 although the default is sub-texture 0, so a caller must not take
  // -1 and 0 for the same answer.
  EXPECT_EQ(dlg->FindSubTexFromHWND(GetDlgItem(w, 1005)), -1);
  EXPECT_EQ(dlg->FindSubTexFromHWND(GetDlgItem(w, mmc_row_id_spinner + 3)), -1);
  EXPECT_EQ(dlg->FindSubMtlFromHWND(GetDlgItem(w, mmc_row_texmap + 3)), -1);

  // A scripting call refreshes the open rollout; firstVisibleRow is clamped on each refresh.
  map->addSubtex(2);
  // 20 rows and 2 added.
  EXPECT_FLOAT_EQ(GetDlgItem(w, mmc_num_ids_spinner)->value, 22);
  // Set directly, past the end of the table, to show that the next refresh corrects it without a
  // scroll message.
  map->firstVisibleRow = 50;
  // Deletes ten rows from row 1 on. The 12 left all fit in the 20 positions, so the only valid
  // first row is 0, position 12 is the last one shown and position 13 is hidden.
  FPParams args{FPValue::Int(1), FPValue::Int(10)};
  map->deleteSubtex(&args);
  EXPECT_EQ(map->firstVisibleRow, 0);
  EXPECT_TRUE(IsWindowVisible(GetDlgItem(w, mmc_row_texmap + 12)));
  EXPECT_FALSE(IsWindowVisible(GetDlgItem(w, mmc_row_texmap + 13)));

  dlg->DeleteThis();
  EXPECT_TRUE(editor.rollouts().empty());
  EXPECT_EQ(map->texDadMgr.dialog(), nullptr);
  map->addSubtex(1);  // the refresh without a rollout does nothing
  // The 12 rows left above and one more: the call still does its work on the block when there is
  // no dialog to refresh.
  EXPECT_EQ(map->getTexmapNum(), 13);
  map->DeleteMe();

  // A map deleted under its open rollout: the dialog closes after it without touching it.
  auto* gone = static_cast<TeskMultiMap*>(static_cast<Texmap*>(k->desc->Create(FALSE)));
  ParamDlg* orphan = gone->CreateParamDlg(editor.window(), &editor);
  ASSERT_NE(orphan, nullptr);
  // The map goes first, while the rollout's window still exists. From here the dialog has to
  // answer without its map, so a row button it would otherwise number gives -1.
  gone->DeleteMe();
  EXPECT_EQ(orphan->FindSubTexFromHWND(GetDlgItem(editor.rollouts()[0].window, mmc_row_texmap + 1)), -1);
  // The dialog is still the test's to close after the map is gone, and closing it must remove the
  // rollout from the editor.
  orphan->DeleteThis();
  EXPECT_TRUE(editor.rollouts().empty());
}

}  // namespace
