/*
 * Lays out the rollout for a group of tweaks. buildTweakTemplate walks the entries in order and
 * gives each one controls for all row kinds, with ids computed from the entry's index. RowPlace
 * puts single controls, labels and edit/spinner pairs at their coordinates. builtInVarIds supplies
 * the list of variables to leave out.
 */
#include "glsl/host/TweakTemplate.h"

#include "framework/base/MemoryDiagnostics.h"
#include "glsl/host/MtlTweaks.h"
#include "glsl/host/engine/MtlGLSL.h"

#include <algorithm>

namespace {

constexpr int kRowHeight = 10, kFirstRowGap = 4, kOffRollout = 1000, kRightEdge = 215;
constexpr int kPairStep = 40, kEditWidth = 28, kSpinnerWidth = 8, kLabelGap = 2;
constexpr DWORD kVisible = WS_CHILD | WS_VISIBLE;
constexpr int kStaticId = 0xFFFF;

struct RowPlace {
  DlgTemplateConstructor& b;
  int add(int kind, const char* text, DWORD style, const char* cls, int x, int top, int width, int id) {
    const int i = b.AddCtrl(kind, text, style, cls, x, top, width, kRowHeight, -1);
    // The control is added with id -1 and receives its real id here, through its descriptor.
    b.ControlDesc(i).id = id;
    return i;
  }
  void label(const std::string& text, int top, int width) {
    add(0, text.c_str(), kVisible | SS_LEFTNOWORDWRAP, "", 4, top, width, kStaticId);
  }
  // A row of n edit/spinner pairs (4 made, the first n shown), right-aligned.
  void pairs(const std::string& text, int top, int n, int editBase, int spinnerBase) {
    // Right-aligns the pairs. For n 3 the first edit starts at 217 - 120, which is 97, and the
    // third spinner spans 207 to 215, the right edge. The label gets width 91 and ends at 95.
    const int first = kRightEdge + kLabelGap - kPairStep * n;
    label(text, top, first - kLabelGap - 4);
    for (int e = 0; e < 4; e++) {
      // Pairs beyond n are still created, but without WS_VISIBLE, so that all four ids exist in
      // the dialog.
      const DWORD style = e < n ? kVisible : WS_CHILD;
      const int x = first + kPairStep * e;
      add(2, "title", style, "CustEdit", x, top, kEditWidth, editBase + e);
      add(1, "title", style, "SpinnerControl", x + kEditWidth + 2, top, kSpinnerWidth, spinnerBase + e);
    }
  }
};

}  // namespace

std::vector<int> builtInVarIds(Animatable* thing) {
  MtlTweaks* tw = tweaksOf(thing);
  if (!tw) return {};
  const TUtils::MtlGLSL& e = tw->engine();
  return {e.animationTimeId, e.refractedIorId, e.incidentIorId};
}

DLGTEMPLATE* buildTweakTemplate(DlgTemplateConstructor& b, TweakGroup& group, int maxTweaks,
                                const std::vector<int>& excluded) {
  int count = int(group.entries.size());
  if (count > maxTweaks) {
    TUtils::debugPrintf("Node %s has %d parameters at the maximum allowed %d\n", group.name.c_str(), count, maxTweaks);
    count = maxTweaks;
  }
  b.BeginDlgTemplate(group.name.c_str(), 0, 0, kTweakRolloutWidth, 300, WS_CHILD | WS_VISIBLE | DS_SETFONT | DS_3DLOOK,
                     0, 0);
  for (int j = 0; j < count; j++) {
    TweakEntry& e = group.entries[size_t(j)];
    // A skipped entry still uses up its index j, which keeps the control ids of later rows in step
    // with their slots.
    if (std::find(excluded.begin(), excluded.end(), e.variableId) != excluded.end()) continue;
    const int y = b.getMaxY() + (j == 0 ? kFirstRowGap : 0);
    const int r = e.rowKind(), n = e.componentCount(), base = tweakControlBase(j);
    const std::string& L = e.labelText();
    RowPlace row{b};
    // Only the group whose row kind is r lands at y; the others go 1000 units higher, out of
    // sight.
    auto top = [&](int g) { return g == r ? y : y - kOffRollout; };
    // Ids are offsets from the slot's base. Slot 2 has base 1100, so its float edits are 1117 to
    // 1120 and their spinners 1121 to 1124.
    row.add(1, "", kVisible | BS_AUTOCHECKBOX, "", 205, top(0), 8, base);
    row.label(L, top(0), 199);
    row.pairs(L, top(1), n, base + 1, base + 5);
    row.pairs(L, top(2), n, base + 9, base + 13);
    row.pairs(L, top(3), n, base + 17, base + 21);
    row.add(1, "title", kVisible, "ColorSwatch", 177, top(4), 38, base + 25);
    row.label(L, top(4), 171);
    row.add(1, "", kVisible, "CustButton", 108, top(5), 107, base + 27);
    row.label(L, top(5), 102);
  }
  return b.FinishDlgTemplate(true, 10);
}
