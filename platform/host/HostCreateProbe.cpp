/*
 * Runs a creation script against a scene and prints what came of it, so that a class's mouse
 * creation can be compared as text. probeCreate reads the script, applies its `default` lines
 * first, begins the creation through the class's own mode or a HostCreateMode, and sends the
 * remaining lines through runLine, which passes mouse lines to MousePlayer. The player holds the
 * view and the point reached between lines, so the order of the lines matters. Two further
 * functions print a node's recorded drawing and a camera's state; they share the number
 * formatting.
 */
#include "platform/host/HostCreateProbe.h"

#include "platform/host/HostCreateMode.h"

#include "framework/base/RegularFile.h"
#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/CommandMode.h"
#include "platform/host/sdk/GenCamera.h"
#include "platform/host/sdk/Hold.h"
#include "platform/host/sdk/HostDialogs.h"
#include "platform/host/sdk/MacroRecorder.h"
#include "platform/host/sdk/ParamBlockDesc2.h"
#include "platform/host/sdk/Texmap.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

constexpr int kViewWidth = 320, kViewHeight = 240;
constexpr float kViewFov = 0.785398f;  // 45 degrees

// A magnitude below 5e-6 prints as 0, so that rounding noise and a negative zero do not alter the
// text: -1e-7 gives "0", not "-1e-07".
std::string number(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", std::fabs(v) < 5e-6 ? 0.0 : v);
  return b;
}
std::string point(const Point3& p) { return "(" + number(p.x) + "," + number(p.y) + "," + number(p.z) + ")"; }

// The mouse as the host hands it to the current command mode: a press is
// the mode's next point, a move with the button down a move (else a free
// move), a release the next point again when the press went on, a right
// click aborts what is under way (else it is the mode's right click).
class MousePlayer {
public:
  explicit MousePlayer(HostScene& scene) : scene(scene) {}

  // One mouse line; false when there is no mode to take it.
  bool play(const std::string& what, IPoint2 m, std::ostream& out) {
    // The mode is asked for anew at each line, because the line before may have changed it.
    CommandMode* mode = scene.GetCommandMode();
    int points = 0;
    MouseCallBack* cb = mode ? mode->MouseProc(&points) : nullptr;
    if (!cb) return false;
    ViewExp* v = scene.viewport(view);
    HWND hwnd = v ? v->GetHWnd() : nullptr;
    int answer = 0;
    if (what == "press") {
      // The point's index goes out before advance moves it on, so the first press of a creation is
      // sent as point 0.
      answer = cb->proc(hwnd, MOUSE_POINT, point, 0, m);
      down = true;
      advance(answer, points);
    } else if (what == "move") {
      answer = down && point > 0 ? cb->proc(hwnd, MOUSE_MOVE, point, 0, m) : cb->proc(hwnd, MOUSE_FREEMOVE, 0, 0, m);
    } else if (what == "release") {
      // A release counts as a point only while an operation is under way. After a press answered
      // with 0, point is 0 again and the release sends nothing.
      if (down && point > 0) {
        answer = cb->proc(hwnd, MOUSE_POINT, point, 0, m);
        advance(answer, points);
      }
      down = false;
    } else {
      answer = point > 0 ? cb->proc(hwnd, MOUSE_ABORT, point, 0, m) : cb->proc(hwnd, MOUSE_PROPCLICK, 0, 0, m);
      point = 0, down = false;
    }
    out << "answer " << answer << "\n";
    return true;
  }

  // An operation left under way is aborted.
  void finish() {
    // The script may end in the middle of a creation. The abort goes to the mode that is current
    // now, so this has to run before that mode is ended.
    CommandMode* mode = scene.GetCommandMode();
    int points = 0;
    MouseCallBack* cb = mode && point > 0 ? mode->MouseProc(&points) : nullptr;
    ViewExp* v = scene.viewport(view);
    if (cb) cb->proc(v ? v->GetHWnd() : nullptr, MOUSE_ABORT, point, 0, IPoint2());
    point = 0;
  }

  int view = 0;

private:
  // Gives the index of the next point, or 0 when the callback answered 0 or the mode's points are
  // used up. With points = 2, point 0 leads to 1, and point 1 leads back to 0.
  void advance(int answer, int points) { point = answer && point + 1 < points ? point + 1 : 0; }

  HostScene& scene;
  // The index of the next point to send; 0 means that nothing is under way, which turns a move
  // into a free move and a right click into the mode's own.
  int point = 0;
  bool down = false;
};

// "name=value" as the class's new default of a number or switch parameter.
bool setDefault(ClassDesc* desc, const std::string& assignment, std::string& why) {
  const size_t eq = assignment.find('=');
  if (eq == std::string::npos) return why = "default takes name=value", false;
  const std::string name = assignment.substr(0, eq), value = assignment.substr(eq + 1);
  // A descriptor that is no ClassDesc2 leaves this null; the loop is then skipped and the name is
  // reported as unknown.
  auto* d2 = dynamic_cast<ClassDesc2*>(desc);
  for (int b = 0; d2 && b < d2->NumParamBlockDescs(); b++) {
    ParamBlockDesc2* block = d2->GetParamBlockDesc(b);
    for (int i = 0; block && i < block->Count(); i++) {
      const ParamDef& p = block->paramDef(i);
      if (name != p.int_name) continue;
      char* end = nullptr;
      // For "true" and "false", `end` stays null and the check below is passed over. For a number
      // it must stand at the end of the text, so "0.5x" is refused, as is an empty value.
      const double v = value == "true" ? 1 : value == "false" ? 0 : std::strtod(value.c_str(), &end);
      if (end && (end == value.c_str() || *end)) return why = "\"" + value + "\" is no number", false;
      // The parameter's type picks how the value is passed on. An integer parameter gets it cut
      // towards zero, so 2.7 becomes 2; a type that is neither float nor integer is refused.
      const bool ok = ParamTypeTraits::isFloat(p.type)  ? block->ParamOption(p.ID, p_default, v)
                      : ParamTypeTraits::isInt(p.type) ? block->ParamOption(p.ID, p_default, int(v))
                                                       : false;
      if (!ok) return why = "parameter \"" + name + "\" takes no number default", false;
      return true;
    }
  }
  return why = "no parameter \"" + name + "\"", false;
}

// Carries out one script line other than `create`, which probeCreate handles itself. On false,
// `why` holds the reason alone; the caller puts the file and line number before it.
bool runLine(const std::string& line, HostScene& scene, ClassDesc* desc, MousePlayer& mouse, std::ostream& out,
             std::string& why) {
  std::istringstream in(line);
  std::string word, rest;
  in >> word;
  if (word == "press" || word == "move" || word == "release" || word == "rclick") {
    int x = 0, y = 0;
    // Reading one more word must fail: "press 10 20 30" is refused rather than taken as 10 20.
    if (!(in >> x >> y) || (in >> rest)) return why = word + " takes a screen point x y", false;
    if (!mouse.play(word, IPoint2(x, y), out)) return why = "no command mode takes the mouse", false;
    return true;
  }
  if (word == "view") {
    in >> rest;
    for (int i = 0; i < scene.numViewports(); i++)
      if (scene.viewport(i)->name() == rest) return mouse.view = i, true;
    return why = "no viewport \"" + rest + "\"", false;
  }
  if (word == "select") {
    // Takes the rest of the line after the blanks, so a node name may contain spaces.
    std::getline(in >> std::ws, rest);
    HostSceneNode* n = scene.find(rest);
    if (!n) return why = "no node \"" + rest + "\"", false;
    scene.SelectNode(n);
    return true;
  }
  if (word == "time") {
    long t = 0;
    if (!(in >> t) || (in >> rest)) return why = "time takes ticks", false;
    scene.time = TimeValue(t);
    return true;
  }
  if (word == "default") {
    in >> rest;
    return setDefault(desc, rest, why);
  }
  if (word == "answer") {
    // The next message box's answer.
    in >> rest;
    // 0 stands for a word that is none of the four and is refused below.
    const int a = rest == "ok" ? IDOK : rest == "cancel" ? IDCANCEL : rest == "yes" ? IDYES : rest == "no" ? IDNO : 0;
    if (!a) return why = "answer takes ok, cancel, yes or no", false;
    // The answer is queued, so this line has to come before the one that brings up the message
    // box.
    hostUiRecorder().messageBoxAnswers.push_back(a);
    return true;
  }
  if (word == "environment") {
    // environment <map class> <name> | environment none | environment on|off (the slot's switch).
    std::string name;
    in >> rest >> name;
    if (rest == "on" || rest == "off") return scene.SetUseEnvironmentMap(rest == "on"), true;
    if (rest == "none") return scene.SetEnvironmentMap(nullptr), true;
    // The words on, off and none are tested first, so a class with such a name cannot be chosen
    // here.
    const HostClass* c = scene.registry() ? scene.registry()->find(rest.c_str()) : nullptr;
    if (!c || c->desc->SuperClassID() != TEXMAP_CLASS_ID)
      return why = "environment takes a texture map class and a name, none, on or off", false;
    // The super class test above is what permits these casts, which check nothing at run time.
    auto* map = static_cast<Texmap*>(static_cast<MtlBase*>(c->desc->Create(FALSE)));
    if (!map) return why = "class \"" + rest + "\" made no map", false;
    map->SetName(CStr(name.c_str()));
    scene.SetEnvironmentMap(map);
    return true;
  }
  return why = "cannot read \"" + line + "\"", false;
}

void printScene(HostScene& scene, std::ostream& out) {
  out << "nodes:\n";
  for (const auto& n : scene.nodes()) {
    CStr cls("");
    if (n->object) n->object->GetClassName(cls);
    // Red is in the lowest byte, then green, then blue: 0x00FF8000 prints as 0,128,255.
    const DWORD c = n->wireColor;
    out << "  \"" << n->name << "\" " << cls.data() << " at " << point(n->GetNodeTM(scene.time).GetTrans());
    if (INode* t = n->GetTarget()) out << " target \"" << t->GetName() << "\"";
    if (n->isTarget) out << " is a target";
    if (n->selected) out << " selected";
    out << " wire " << (c & 0xFF) << "," << ((c >> 8) & 0xFF) << "," << ((c >> 16) & 0xFF) << "\n";
  }
  out << "undo steps:\n";
  for (const Hold::Step& s : theHold.Steps()) out << "  \"" << s.label << "\"\n";
  out << "macro recorder:\n";
  for (const std::string& l : macroRecorder->lines()) out << "  " << l << "\n";
  out << "environment: ";
  if (Texmap* map = scene.GetEnvironmentMap()) {
    CStr cls("");
    map->GetClassName(cls);
    out << "\"" << map->GetName().data() << "\" " << cls.data();
  } else {
    out << "none";
  }
  out << ", switch " << (scene.GetUseEnvironmentMap() ? "on" : "off") << "\n";
  out << "dialogs:\n";
  for (const std::string& l : hostUiRecorder().log) out << "  " << l << "\n";
  out << "host:\n";
  for (const std::string& e : scene.events) out << "  " << e << "\n";
  for (int i = 0; i < scene.numViewports(); i++)
    for (const std::string& e : scene.viewport(i)->events) out << "  " << scene.viewport(i)->name() << ": " << e << "\n";
  out << "  redraws " << scene.redraws << "\n";
}

}  // namespace

void addProbeViewports(HostScene& scene) {
  // A scene that has viewports keeps them, so a second call adds nothing.
  if (scene.numViewports() > 0) return;
  scene.addViewport("Perspective", kViewWidth, kViewHeight)->setEye({0, -200, 150}, {0, 0, 0}, kViewFov);
  scene.addViewport("Top", kViewWidth, kViewHeight)->setEye({0, 0, 300}, {0, 0, 0}, kViewFov);
  scene.addViewport("Front", kViewWidth, kViewHeight)->setEye({0, -300, 0}, {0, 0, 0}, kViewFov);
}

bool probeCreate(const HostClass& c, HostScene& scene, const std::string& scriptPath, std::ostream& out,
                 std::string& why) {
  addProbeViewports(scene);
  // The script's lines with their numbers; the class's defaults come first, before the mode makes its object.
  std::vector<std::pair<int, std::string>> lines;
  if (!scriptPath.empty()) {
    // A script is lines typed by a test's author: a megabyte is far beyond one.
    constexpr uint64_t maxScriptBytes = uint64_t(1) << 20;
    std::string text, reason;
    if (!TUtils::readRegularFile(scriptPath.c_str(), maxScriptBytes, "a creation script", text, reason))
      return why = scriptPath + ": not a readable script (" + reason + ")", false;
    std::istringstream in(text);
    std::string line;
    // n counts blank and comment lines too, so that a message gives the line number as an editor
    // shows it.
    for (int n = 1; std::getline(in, line); n++) {
      // Lines ending in CR LF leave the CR behind, which would otherwise become part of the last
      // word.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t start = line.find_first_not_of(" \t");
      if (start == std::string::npos || line[start] == '#') continue;
      lines.push_back({n, line.substr(start)});
    }
  }
  MousePlayer mouse(scene);
  for (const auto& [n, line] : lines) {
    // This test and the one in the second pass must stay the same, or a `default` line would run
    // twice or not at all.
    if (line.rfind("default", 0) != 0) continue;
    out << "> " << line << "\n";
    if (!runLine(line, scene, c.desc, mouse, out, why)) return why = scriptPath + ":" + std::to_string(n) + ": " + why, false;
  }
  // A class without a create mode of its own is created by the host's. The
  // creation begins at the script's `create` line (after the selection the
  // lines before it make), else before the first line; the host offers it
  // only when the class agrees (OkToCreate).
  HostCreateMode hostMode(scene, c.desc);
  bool begun = false, own = false;
  // Begins the creation, either in the class's own mode or the host's. A class that does not agree
  // is an outcome to print and no failure: the answer is true, `begun` stays false and the script
  // goes on.
  auto begin = [&](std::string& reason) {
    if (!c.desc->OkToCreate(&scene)) {
      out << "creation of " << c.desc->ClassName() << " not offered\n";
      return true;
    }
    // Remembers who began the creation, because the end must match: EndCreate for the class's own
    // mode, RemoveMode for the host's.
    own = c.desc->BeginCreate(&scene) != 0;
    if (!own && !hostNodeObjectClass(c.desc->SuperClassID()))
      return reason = std::string(c.desc->ClassName()) + " makes no objects that nodes carry", false;
    if (!own) scene.PushCommandMode(&hostMode);
    begun = true;
    return true;
  };
  const bool scripted = std::any_of(lines.begin(), lines.end(), [](const auto& l) { return l.second == "create"; });
  // Without a `create` line the creation begins here, so the first mouse line already finds a
  // mode.
  if (!scripted && !begin(why)) return false;
  bool ok = true, offered = false;
  for (const auto& [n, line] : lines) {
    if (line.rfind("default", 0) == 0) continue;
    out << "> " << line << "\n";
    // `offered` is set before begin runs, so a second `create` is refused even when the class did
    // not agree to the first.
    const bool good = line != "create" ? runLine(line, scene, c.desc, mouse, out, why)
                      : offered        ? (why = "the creation has begun already", false)
                                       : (offered = true, begin(why));
    if (!good) {
      why = scriptPath + ":" + std::to_string(n) + ": " + why;
      ok = false;
      break;
    }
  }
  // Comes before the mode ends, on success and on failure alike, so that a half-made object is
  // aborted by the mode that made it.
  mouse.finish();
  if (begun && own) c.desc->EndCreate(&scene);
  else if (begun) scene.RemoveMode(&hostMode);
  // Printed after the creation has ended, so that what the ending did to the scene shows too.
  if (ok) printScene(scene, out);
  return ok;
}

bool printNodeDrawing(HostScene& scene, const std::string& name, TimeValue t, std::ostream& out, std::string& why) {
  addProbeViewports(scene);
  HostSceneNode* n = scene.find(name);
  if (!n) return why = "-draw: no node \"" + name + "\"", false;
  if (!n->object) return why = "-draw: node \"" + name + "\" carries no object", false;
  ViewExp* v = scene.GetActiveViewport();
  GraphicsWindow* gw = v->getGW();
  // Drops what earlier drawing recorded, so that the list below holds this object's primitives
  // alone.
  gw->clearRecords();
  n->object->Display(t, n, v, 0);
  out << "drawing of \"" << name << "\" in " << v->name() << ":\n";
  for (const GWRecord& r : gw->records()) out << "  " << GraphicsWindow::format(r) << "\n";
  Box3 box;
  n->object->GetWorldBoundBox(t, n, v, box);
  out << "world box " << (box.IsEmpty() ? "empty" : point(box.pmin) + "-" + point(box.pmax)) << "\n";
  return true;
}

bool printCameraState(ReferenceTarget* obj, TimeValue t, std::ostream& out, std::string& why) {
  // The casts below rely on this test: they go from ReferenceTarget through Object to GenCamera
  // without a check at run time.
  if (!obj || obj->SuperClassID() != CAMERA_CLASS_ID) return why = "-camera needs a camera", false;
  auto* camera = static_cast<GenCamera*>(static_cast<Object*>(obj));
  CameraState cs;
  Interval valid = FOREVER;
  if (camera->EvalCameraState(t, valid, &cs) != REF_SUCCEED) return why = "the camera gave no state", false;
  out << "camera state at " << t << ": fov " << number(cs.fov) << " tdist " << number(cs.tdist) << " ortho "
      << cs.isOrtho << " horizon " << cs.horzLine << " manual clip " << cs.manualClip << " clip "
      << number(cs.hither) << ".." << number(cs.yon) << " environment " << number(cs.nearRange) << ".."
      << number(cs.farRange) << "\n";
  out << "field of view " << number(camera->GetFOV(t, valid)) << " target distance "
      << number(camera->GetTDist(t, valid)) << " type " << camera->Type() << "\n";
  const ObjectState os = camera->Eval(t);
  out << "world state transform";
  // A state without a transform prints the rows of a default Matrix3 instead, so the line has four
  // rows in either case; the fourth is the translation.
  for (int i = 0; i < 4; i++) out << " " << point(os.hasTM ? os.tm.GetRow(i) : Matrix3().GetRow(i));
  out << "\n";
  return true;
}
