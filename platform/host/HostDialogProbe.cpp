/*
 * Opens an object's parameter dialog in a HostMtlEditor, works it from a script and prints the
 * rollouts and what the host recorded. probeDialog opens and closes the dialog, runScript feeds it
 * the lines one by one, and runLine turns each into an action on a control, the object or the undo
 * list, or into a queued answer. The recorder returned by hostUiRecorder() is shared state:
 * answers to menus, files and messages wait there until a dialog asks, so a script gives them
 * ahead of the action that needs them. After each line, newly recorded entries are printed and a
 * problem noted there fails the script.
 */
#include "platform/host/HostDialogProbe.h"

#include "platform/host/HostFunctionCall.h"
#include "platform/host/HostObjectFile.h"
#include "platform/host/HostProbe.h"
#include "framework/base/RegularFile.h"
#include "platform/host/sdk/CustomControls.h"
#include "platform/host/sdk/DADMgr.h"
#include "platform/host/sdk/HostDialogs.h"
#include "platform/host/sdk/Hold.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/MtlBase.h"
#include "platform/host/sdk/ParamDlg.h"
#include "platform/host/sdk/RenderElement.h"
#include "platform/host/sdk/ScrollBar.h"
#include "platform/host/sdk/WindowInput.h"
#include "platform/host/HostPointerActions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <sstream>

namespace {

std::string hex(DWORD v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", unsigned(v));
  return buf;
}

std::string number(float v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// Prints one control on one line; the window class decides which values follow the common part.
// When a parameter map is given and binds the control, the line ends with the parameter's name,
// such as "-> name[2]" for one element.
void printControl(HWND c, IParamMap2* map, std::ostream& out) {
  out << "  " << c->id << " " << c->windowClass << " kind " << c->kind << " at " << c->x << "," << c->y << " " << c->cx
      << "x" << c->cy << " style " << hex(c->style) << " \"" << c->text << "\"";
  if (c->windowClass == "SpinnerControl") out << " value " << number(c->value);
  if (c->windowClass == "ColorSwatch") out << " color " << number(c->color.r) << "," << number(c->color.g) << "," << number(c->color.b);
  // The low four bits of a button's style are its Win32 type. A plain push button has 0 there and
  // prints no check state.
  if (c->windowClass == WC_BUTTON && (c->style & 0xF)) out << " checked " << c->checked;
  if (c->windowClass == WC_COMBOBOX) out << " items " << c->items.size() << " selected " << c->curSel;
  if (c->windowClass == WC_LISTBOX) {
    out << " items " << c->items.size();
    for (const ComboItem& item : c->items) out << " \"" << item.text << "\"";
  }
  if (c->windowClass == WC_SCROLLBAR) out << " range " << c->scrollMin << ".." << c->scrollMax << " pos " << c->scrollPos;
  if (!c->enabled) out << " disabled";
  if (c->hidden) out << " hidden";
  int element = -1;
  // -1 means not bound. It also stands in when there is no map, so the test below keeps the null
  // map from being used.
  ParamID pid = map ? map->BoundParam(c->id, element) : ParamID(-1);
  if (pid >= 0 && map->GetParamBlock()) {
    const ParamDef* p = map->GetParamBlock()->GetDesc()->GetParamDef(pid);
    out << " -> " << (p ? p->int_name : "?");
    if (element >= 0) out << "[" << element << "]";
  }
  out << "\n";
}

// The control of that id in rollout `rollout` (-1: the first rollout that has one).
HWND findControl(const HostMtlEditor& editor, int id, int rollout = -1) {
  const auto& pages = editor.rollouts();
  // A rollout number past the end gives null; the search does not fall back to the other rollouts.
  if (rollout >= 0) return size_t(rollout) < pages.size() ? GetDlgItem(pages[size_t(rollout)].window, id) : nullptr;
  for (const auto& r : pages)
    if (HWND c = GetDlgItem(r.window, id)) return c;
  return nullptr;
}

// `seen` belongs to the caller and counts the entries already printed, so each shows once, under
// the line that caused it. The log must not be cleared while a count is in use.
void printLog(size_t& seen, std::ostream& out) {
  const auto& log = hostUiRecorder().log;
  for (; seen < log.size(); seen++) out << "  recorded: " << log[seen] << "\n";
}

// One script line; false with the reason.
bool runLine(const std::string& line, HostMtlEditor& editor, ReferenceTarget* obj, const HostClassRegistry& classes,
             std::ostream& out, std::string& why) {
  std::istringstream in(line);
  std::string verb, rest;
  in >> verb;
  std::getline(in >> std::ws, rest);
  HostUiRecorder& rec = hostUiRecorder();
  // Reads the control from the start of `rest` and leaves what follows in `tail`. "12 0.5" finds
  // control 12 in the first rollout that has it, with tail "0.5"; "1:12 0.5" looks in rollout 1
  // only.
  auto control = [&](HWND& c, std::string& tail) {
    // <id>, or <rollout>:<id> where the rollouts share ids.
    std::istringstream args(rest);
    int id = 0, rollout = -1;
    if (!(args >> id)) return why = verb + " takes a control id", false;
    if (args.peek() == ':') {
      args.get();
      rollout = id;
      // A negative rollout is refused, since -1 would mean a search through all of them.
      if (rollout < 0 || !(args >> id)) return why = verb + " takes a control id (or rollout:id)", false;
    }
    std::getline(args >> std::ws, tail);
    c = findControl(editor, id, rollout);
    if (!c)
      return why = "no control " + std::to_string(id) +
                   (rollout < 0 ? " in the rollouts" : " in rollout " + std::to_string(rollout)), false;
    return true;
  };
  // Answers true when the action was done, despite its name; otherwise it sets the reason. Callers
  // therefore write !fails(...) to leave.
  auto fails = [&](bool done, const char* what) {
    if (!done) why = what;
    return done;
  };
  HWND c = nullptr;
  std::string tail;
  if (verb == "press" || verb == "rpress") {
    if (!control(c, tail)) return false;
    if (!tail.empty()) return why = "cannot read \"" + line + "\"", false;
    // A press tests for a disabled or hidden control itself, to say which of the two it is; the
    // verbs below take one common message from the helper's answer.
    if (!c->enabled) return why = "control " + std::to_string(c->id) + " is disabled", false;
    if (!IsWindowVisible(c)) return why = "control " + std::to_string(c->id) + " is hidden", false;
    // The click lands in the middle of the control, in its own coordinates.
    hostMouseClick(c, verb == "rpress", c->cx / 2, c->cy / 2);
  } else if (verb == "spin") {
    char* end = nullptr;
    if (!control(c, tail)) return false;
    float v = std::strtof(tail.c_str(), &end);
    // An empty tail needs its own test: strtof would give 0 and leave `end` at the terminator, as
    // after a good number.
    if (tail.empty() || *end) return why = "spin takes a control id and a number", false;
    if (!fails(hostSpin(c, v), "spin needs an enabled, shown spinner")) return false;
  } else if (verb == "text") {
    if (!control(c, tail) || !fails(hostTypeText(c, tail.c_str()), "text needs an enabled, shown edit field")) return false;
  } else if (verb == "choose") {
    char* end = nullptr;
    if (!control(c, tail)) return false;
    long i = std::strtol(tail.c_str(), &end, 10);
    if (tail.empty() || *end) return why = "choose takes a control id and an item index", false;
    if (!fails(hostChooseItem(c, int(i)), "choose needs an enabled, shown list with that item")) return false;
  } else if (verb == "color") {
    AColor col(0, 0, 0, 1);
    char extra = 0;
    if (!control(c, tail)) return false;
    // The final %c catches leftover text: "1,0,0" converts three values, "1,0,0x" four, and only
    // three is accepted.
    if (std::sscanf(tail.c_str(), "%f,%f,%f%c", &col.r, &col.g, &col.b, &extra) != 3)
      return why = "color takes a control id and r,g,b", false;
    if (!fails(hostPickColor(c, col), "color needs an enabled, shown colour swatch")) return false;
  } else if (verb == "menu") {
    char* end = nullptr;
    long id = rest == "none" ? 0 : std::strtol(rest.c_str(), &end, 10);
    // With "none", `end` stays null, so the comparison must come first to keep *end from being
    // evaluated.
    if (rest != "none" && (rest.empty() || *end || id <= 0)) return why = "menu takes a command id or none", false;
    // Command 0 is the queued form of "none". runScript notices the longer queue and remembers
    // this line's number.
    rec.menuAnswers.push_back({int(id)});
  } else if (verb == "save") {
    if (rest.empty()) return why = "save takes a path or cancel", false;
    // The first value says whether the file dialog is cancelled; the path is left empty then.
    rec.saveAnswers.push_back({rest == "cancel", rest == "cancel" ? "" : rest});
  } else if (verb == "open") {
    if (rest.empty()) return why = "open takes a path or cancel", false;
    rec.openAnswers.push_back({rest == "cancel", rest == "cancel" ? "" : rest});
  } else if (verb == "select") {
    // select <node> | select none: the host's selection, one node or none.
    Interface* core = GetCOREInterface();
    if (rest.empty() || !core) return why = "select takes a node of the -scene or none", false;
    if (rest == "none") {
      core->ClearNodeSelection();
    } else {
      INode* node = core->GetINodeByName(rest.c_str());
      if (!node) return why = "no node \"" + rest + "\" in the -scene", false;
      core->SelectNode(node, 1);
    }
  } else if (verb == "answer") {
    int a = rest == "ok" ? IDOK : rest == "cancel" ? IDCANCEL : rest == "yes" ? IDYES : rest == "no" ? IDNO : 0;
    if (!a) return why = "answer takes ok, cancel, yes or no", false;
    rec.messageBoxAnswers.push_back(a);
  } else if (verb == "exclusion") {
    // exclusion cancel | exclusion include|exclude [node,node,...]
    const size_t sp = rest.find(' ');
    // Without a space, sp is npos and the whole of `rest` is the mode.
    const std::string mode = rest.substr(0, sp);
    if (mode != "cancel" && mode != "include" && mode != "exclude")
      return why = "exclusion takes cancel, or include or exclude and node names", false;
    HostUiRecorder::ExclusionAnswer a;
    a.cancel = mode == "cancel";
    a.include = mode == "include";
    // Only the first space splits, so names may contain spaces, and empty names are skipped:
    // "exclude A,,B C" gives "A" and "B C". Without a space the loop starts at the end and the
    // list stays empty.
    for (size_t at = sp == std::string::npos ? rest.size() : sp + 1; at < rest.size();) {
      const size_t comma = std::min(rest.find(',', at), rest.size());
      if (comma > at) a.nodes.push_back(rest.substr(at, comma - at));
      at = comma + 1;
    }
    rec.exclusionAnswers.push_back(a);
  } else if (verb == "scroll") {
    // scroll <id> <code> [pos]: the code by its name (lineup, ..., endscroll) or number.
    static const char* const codes[] = {"lineup", "linedown", "pageup", "pagedown", "thumbposition",
                                        "thumbtrack", "top", "bottom", "endscroll"};
    if (!control(c, tail)) return false;
    std::istringstream args(tail);
    std::string code;
    long pos = 0;
    args >> code;
    // When the code was the last word, the stream is at its end already and pos stays 0.
    if (!args.eof() && !(args >> pos)) return why = "scroll takes a control id, a scroll code and a position", false;
    char* end = nullptr;
    long n = std::strtol(code.c_str(), &end, 10);
    // A code that is no number is looked up by name, and its place in the table is the Win32
    // scroll code: "pagedown" is 3. The table's order must therefore not change; an unknown name
    // leaves -1.
    if (code.empty() || *end) {
      n = -1;
      for (long k = 0; k < long(std::size(codes)); k++)
        if (code == codes[k]) n = k;
    }
    // Win32 scroll messages carry the code and the position in 16 bits each, hence the upper
    // limits. Text after the position is refused as well.
    if (n < 0 || n > 0xFFFF || pos < 0 || pos > 0xFFFF || !(args >> std::ws).eof())
      return why = "scroll takes a control id, a scroll code (lineup ... endscroll) and a position", false;
    if (!fails(hostScroll(c, unsigned(n), int(pos)), "scroll needs an enabled, shown scroll bar")) return false;
  } else if (verb == "drop") {
    // drop <id> <class>: a new texture map of the class dropped on a button.
    if (!control(c, tail)) return false;
    const HostClass* k = classes.find(tail.c_str());
    if (!k || k->desc->SuperClassID() != TEXMAP_CLASS_ID) return why = "\"" + tail + "\" is no texture map class", false;
    Animatable* made = k->desc->Create(FALSE);
    if (!made || !made->IsRefTarget()) return why = "\"" + tail + "\" made no texture map", false;
    auto* map = static_cast<ReferenceTarget*>(made);
    const bool taken = hostDrop(c, map, TEXMAP_CLASS_ID);
    // A map nothing took goes again.
    if (!taken || map->NumDependents() == 0) map->DeleteMe();
    if (!taken) return why = "control " + std::to_string(c->id) + " takes no drop", false;
  } else if (verb == "call") {
    // call <function> [arg]...: a published function of the object, as -call runs it.
    std::istringstream args(rest);
    std::string name, arg, answer;
    std::vector<std::string> list;
    args >> name;
    while (args >> arg) list.push_back(arg);
    CStr className;
    obj->GetClassName(className);
    // Finds the descriptor through the object's class name. A class that is not in the registry
    // passes null on, and the call is tried without a descriptor.
    const HostClass* k = classes.find(className.data());
    if (name.empty()) return why = "call takes a function name", false;
    if (!callHostFunction(obj, k ? k->desc : nullptr, name, list, nullptr, answer, why)) return false;
    out << "  " << answer << "\n";
  } else if (verb == "time") {
    char* end = nullptr;
    const long t = std::strtol(rest.c_str(), &end, 10);
    if (rest.empty() || *end) return why = "time takes a time in ticks", false;
    editor.setTime(TimeValue(t));
  } else if (verb == "set") {
    if (!setHostParameter(obj, rest, classes, why)) return false;
  } else if (isPointerVerb(verb)) {
    // move|down|up|dblclick|wheel|key <id> ... at a client point of the control.
    if (!control(c, tail)) return false;
    if (!runPointerAction(verb, c, tail, why)) return false;
  } else if (verb == "input") {
    if (!queueInputAnswer(rest, why)) return false;
  } else if (verb == "pick") {
    if (!queueColourAnswer(rest, why)) return false;
  } else if (verb == "hsv") {
    if (!queueColourAnswer(rest, why, true)) return false;
  } else if (verb == "undo" || verb == "redo") {
    // The newest step taken back (or made again), named by its label.
    if (!rest.empty()) return why = "cannot read \"" + line + "\"", false;
    const bool undo = verb == "undo";
    const auto& list = undo ? theHold.Steps() : theHold.RedoSteps();
    if (list.empty()) return why = "nothing to " + verb, false;
    // A copy, because Undo and Redo change the list this label is taken from.
    const std::string label = list.back().label;
    if (!(undo ? theHold.Undo() : theHold.Redo())) return why = verb + " refused while a step is open", false;
    out << "  " << verb << " \"" << label << "\"\n";
  } else if (verb == "steps") {
    if (!rest.empty()) return why = "cannot read \"" + line + "\"", false;
    for (const Hold::Step& s : theHold.Steps()) out << "  step \"" << s.label << "\"\n";
  } else if (verb == "dump") {
    if (!rest.empty()) return why = "cannot read \"" + line + "\"", false;
    dumpHostObject(obj, out, 2);
  } else if (verb == "write") {
    // write <file>: the object saved as -save saves it, at this point of the script.
    if (rest.empty()) return why = "write takes a file", false;
    if (!saveObjectFile(obj, rest, why)) return false;
  } else if (verb == "timer") {
    if (!fireTimers(rest, why)) return false;
  } else if (verb == "show") {
    if (!rest.empty()) return why = "cannot read \"" + line + "\"", false;
    printRollouts(editor, out);
  } else {
    return why = "cannot read \"" + line + "\"", false;
  }
  // Handles what the action posted before the caller reads the log and runs the next line. Lines
  // that failed have returned earlier and do not get here.
  hostPumpMessages();
  return true;
}

// Runs the script until the first line that fails, and puts the file and line number before the
// reason. `seen` carries on from the entries printed when the dialog opened.
bool runScript(const std::string& path, HostMtlEditor& editor, ReferenceTarget* obj, const HostClassRegistry& classes,
               size_t& seen, std::ostream& out, std::string& why) {
  // A script is lines typed by a test's author: a megabyte is far beyond one.
  constexpr uint64_t maxScriptBytes = uint64_t(1) << 20;
  std::string text, reason;
  if (!TUtils::readRegularFile(path.c_str(), maxScriptBytes, "a dialog script", text, reason))
    return why = path + ": not a readable script (" + reason + ")", false;
  std::istringstream in(text);
  HostUiRecorder& rec = hostUiRecorder();
  // Kept in step with the recorder's queue, oldest first, so that a bad menu answer is blamed on
  // the line that gave it, not on the press that opened the menu.
  std::deque<int> menuLines;  // the script lines of the queued menu answers
  std::string line;
  for (int n = 1; std::getline(in, line); n++) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    line = line.substr(start);
    out << "> " << line << "\n";
    // The queue's length before the line; a longer queue afterwards means that this line added an
    // answer.
    size_t queued = rec.menuAnswers.size();
    bool ok = runLine(line, editor, obj, classes, out, why);
    if (rec.menuAnswers.size() > queued) menuLines.push_back(n);
    int culprit = n;
    while (menuLines.size() > rec.menuAnswers.size()) culprit = menuLines.front(), menuLines.pop_front();
    // Printed before the outcome is looked at, so that a failing line still shows what it
    // recorded.
    printLog(seen, out);
    // The recorder can note a problem although the action itself went through. It is cleared once
    // taken over, so that it does not turn up again later.
    if (ok && !rec.problem.empty()) {
      why = rec.problem;
      rec.problem.clear();
      n = culprit, ok = false;
    }
    if (!ok) return why = path + ":" + std::to_string(n) + ": " + why, false;
  }
  return true;
}

}  // namespace

void printRollouts(const HostMtlEditor& editor, std::ostream& out) {
  const auto& pages = editor.rollouts();
  for (size_t i = 0; i < pages.size(); i++) {
    HWND w = pages[i].window;
    out << "rollout " << i << " \"" << pages[i].title << "\" at " << w->x << "," << w->y << " " << w->cx << "x" << w->cy
        << " style " << hex(w->style) << " category " << pages[i].category;
    if (pages[i].resourceID >= 0) out << " resource " << pages[i].resourceID;
    out << "\n";
    // The map is looked up for each rollout's window and may be null, in which case printControl
    // leaves out the parameter names.
    IParamMap2* map = GetParamMapOfRollout(w);
    for (HWND c : w->children) printControl(c, map, out);
  }
}

bool probeDialog(ReferenceTarget* obj, const std::string& scriptPath, const HostClassRegistry& classes,
                 std::ostream& out, std::string& why, const DialogSnap* snap) {
  // A null object gets 0, which is none of the accepted super classes, so it is refused before
  // anything is called on it.
  SClass_ID super = obj ? obj->SuperClassID() : 0;
  // A scene object's rollouts open in the command panel (the editor serves as one).
  const bool panel = super == GEOMOBJECT_CLASS_ID || super == CAMERA_CLASS_ID || super == LIGHT_CLASS_ID ||
                     super == HELPER_CLASS_ID || super == OSM_CLASS_ID;
  if (super != MATERIAL_CLASS_ID && super != TEXMAP_CLASS_ID && super != RENDER_ELEMENT_CLASS_ID && !panel)
    return why = "-dialog needs a material, texture map, render element, scene object or modifier", false;
  CStr name;
  obj->GetClassName(name);
  // Removes entries and queued answers of an earlier run; `seen` can then start from 0.
  hostUiRecorder().clear();
  // Must outlive the dialog, which is given its address, so it is declared before the dialog is
  // made.
  HostMtlEditor editor;
  // A render element's part of the render dialog shows in the editor's rollouts alike.
  ParamDlg* dlg = nullptr;
  // Objects edited in the panel return no dialog: dlg stays null for them, and whether they have
  // one is judged by the rollouts they added.
  if (panel) obj->BeginEditParams(&editor, 0, nullptr);
  else if (super == RENDER_ELEMENT_CLASS_ID) dlg = static_cast<IRenderElement*>(obj)->CreateParamDialog(&editor);
  else dlg = static_cast<MtlBase*>(obj)->CreateParamDlg(editor.window(), &editor);
  if (panel ? editor.rollouts().empty() : !dlg) {
    // BeginEditParams has been called, so its counterpart is due even though no rollout came of
    // it.
    if (panel) obj->EndEditParams(&editor, 0, nullptr);
    return why = std::string(name.data()) + " has no parameter dialog", false;
  }
  hostPumpMessages();
  printRollouts(editor, out);
  size_t seen = 0;
  printLog(seen, out);
  // Without a script the dialog is just opened, printed and closed.
  bool ok = scriptPath.empty() || runScript(scriptPath, editor, obj, classes, seen, out, why);
  // The picture is taken after the script and before closing, so it shows the control as the
  // script left it; a failed script gives none.
  if (ok && snap) {
    HWND c = findControl(editor, snap->control);
    if (!c) ok = false, why = "-snap: no control " + std::to_string(snap->control) + " in the rollouts";
    else ok = snapControl(c, snap->path, why);
  }
  // Reached after a failure of the script or the picture too, so the dialog is closed in each
  // case.
  if (panel) obj->EndEditParams(&editor, 0, nullptr);
  else dlg->DeleteThis();
  // Closing can record entries of its own, which are printed here.
  printLog(seen, out);
  return ok;
}
