/*
 * Turns short text commands into the input a user would give the host's windows: mouse and key
 * events, answers queued for dialogs, timer ticks and a picture of a control. Each command parses
 * and checks its whole text before it sends or queues anything, so a refused one has no effect on
 * the windows. Modifier keys are held down around the events of a single command and let go
 * afterwards.
 */
#include "platform/host/HostPointerActions.h"

#include "platform/host/sdk/HostDialogs.h"
#include "platform/host/sdk/HostGdi.h"
#include "platform/host/sdk/HostWindow.h"
#include "platform/host/sdk/WindowInput.h"
#include "platform/imagefile/ImageFile.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

// Alt is kept apart from `keys` because mouse messages have no MK_ flag for it. `button` indexes
// the message tables in runPointerAction.
struct Held {
  unsigned keys = 0;  // MK_CONTROL, MK_SHIFT
  bool alt = false;
  int button = 0;  // 0 left, 1 right, 2 middle
};

// The modifier and button words after the fixed arguments.
bool readHeld(std::istringstream& in, Held& held, std::string& why) {
  // Modifiers add up, while the last button word wins: "ctrl left right" holds ctrl and picks
  // button 1.
  std::string w;
  while (in >> w) {
    if (w == "ctrl") held.keys |= MK_CONTROL;
    else if (w == "shift") held.keys |= MK_SHIFT;
    else if (w == "alt") held.alt = true;
    else if (w == "left") held.button = 0;
    else if (w == "right") held.button = 1;
    else if (w == "middle") held.button = 2;
    else return why = "\"" + w + "\" is no modifier (ctrl, alt, shift) or button (left, right, middle)", false;
  }
  return true;
}

// Sets all three keys each time, down or up, which is why an empty Held releases them. Window code
// that asks for the key state then agrees with the flags in the message.
void hold(const Held& held) {
  hostSetKeyDown(VK_CONTROL, held.keys & MK_CONTROL);
  hostSetKeyDown(VK_SHIFT, held.keys & MK_SHIFT);
  hostSetKeyDown(VK_MENU, held.alt);
}
void release() { hold(Held{}); }

int keyCode(const std::string& name) {
  if (name == "delete") return VK_DELETE;
  if (name == "escape") return VK_ESCAPE;
  if (name == "return") return VK_RETURN;
  if (name == "tab") return VK_TAB;
  char* end = nullptr;
  // Base 0 accepts decimal and hexadecimal, so "46" and "0x2E" both give VK_DELETE. Trailing
  // characters and values outside 1 to 255 give -1.
  const long n = std::strtol(name.c_str(), &end, 0);
  return !name.empty() && !*end && n > 0 && n < 256 ? int(n) : -1;
}

}  // namespace

// Guards runPointerAction, whose last branch treats any remaining verb as a wheel turn. A new verb
// needs a branch there as well.
bool isPointerVerb(const std::string& verb) {
  return verb == "move" || verb == "down" || verb == "up" || verb == "dblclick" || verb == "wheel" || verb == "key";
}

bool runPointerAction(const std::string& verb, HWND c, const std::string& args, std::string& why) {
  std::istringstream in(args);
  Held held;
  if (verb == "key") {
    std::string name;
    in >> name;
    const int vk = keyCode(name);
    if (vk < 0) return why = "key takes a control id and a key (delete, escape, return, tab or a number)", false;
    if (!readHeld(in, held, why)) return false;
    hold(held);
    hostKeyEvent(c, vk);
    release();
    return true;
  }
  std::string at;
  int x = 0, y = 0, steps = 0;
  char extra = 0;
  in >> at;
  // The extra %c catches trailing text: "10,20" converts two items, "10,20x" three and is refused.
  if (std::sscanf(at.c_str(), "%d,%d%c", &x, &y, &extra) != 2)
    return why = verb + " takes a control id and a client point x,y", false;
  if (verb == "wheel" && !(in >> steps)) return why = "wheel takes a control id, a point x,y and a number of steps", false;
  if (!readHeld(in, held, why)) return false;
  // Client points run from 0 to the size less one: in a control of 100x20 the last one is 99,19.
  if (x < 0 || y < 0 || x >= c->cx || y >= c->cy)
    return why = "point " + at + " lies outside control " + std::to_string(c->id) + " (" + std::to_string(c->cx) + "x" +
                 std::to_string(c->cy) + ")",
           false;
  // Both tables follow the order of Held::button: left, right, middle.
  static const UINT downs[] = {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  static const UINT ups[] = {WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
  hold(held);
  // The wheel distance is steps times WHEEL_DELTA (120), so -2 steps send -240. A double click
  // sends its own button up, so that the control is not left with the button pressed.
  if (verb == "move") hostMouseEvent(c, WM_MOUSEMOVE, x, y, held.keys);
  else if (verb == "down") hostMouseEvent(c, downs[held.button], x, y, held.keys);
  else if (verb == "up") hostMouseEvent(c, ups[held.button], x, y, held.keys);
  else if (verb == "dblclick") hostMouseEvent(c, WM_LBUTTONDBLCLK, x, y, held.keys), hostMouseEvent(c, WM_LBUTTONUP, x, y, held.keys);
  else hostMouseEvent(c, WM_MOUSEWHEEL, x, y, held.keys, steps * WHEEL_DELTA);
  // Without this the modifiers would still be down for the next command.
  release();
  return true;
}

bool queueInputAnswer(const std::string& args, std::string& why) {
  if (args.empty()) return why = "input takes a text, escape or close", false;
  // A text takes two queue entries, the typing first and then the press of OK that confirms it.
  if (args == "escape") hostQueueUserInput(HostUserInputKind::key, VK_ESCAPE);
  else if (args == "close") hostQueueUserInput(HostUserInputKind::close);
  else hostQueueUserInput(HostUserInputKind::text, 0, args), hostQueueUserInput(HostUserInputKind::press, IDOK);
  return true;
}

bool queueColourAnswer(const std::string& args, std::string& why, bool hostDialog) {
  HostUiRecorder::ColourAnswer a;
  unsigned r = 0, g = 0, b = 0;
  char extra = 0;
  if (args != "cancel") {
    // Exactly three numbers must convert; a fourth conversion means trailing text.
    if (std::sscanf(args.c_str(), "%u,%u,%u%c", &r, &g, &b, &extra) != 3 || r > 255 || g > 255 || b > 255)
      return why = std::string(hostDialog ? "hsv" : "pick") + " takes r,g,b (0 to 255 each) or cancel", false;
    // Cleared for a colour alone; "cancel" queues the answer as it was constructed.
    a.cancel = false, a.colour = RGB(r, g, b);
  }
  (hostDialog ? hostUiRecorder().hsvAnswers : hostUiRecorder().colourAnswers).push_back(a);
  return true;
}

bool fireTimers(const std::string& args, std::string& why) {
  std::istringstream in(args);
  long count = 1;
  // The count is optional and read when the text starts with a digit: "5 shift" ticks five times,
  // "shift" once. A number too large for long becomes -1 and is refused below.
  if (in.peek() != EOF && std::isdigit(in.peek()) && !(in >> count)) count = -1;
  constexpr long maxTicks = 1000;
  if (count < 1 || count > maxTicks) return why = "timer takes a count of ticks from 1 to 1000", false;
  Held held;
  if (!readHeld(in, held, why)) return false;
  // The buttons stay as the last down or up left them.
  hold(held);
  for (long i = 0; i < count; i++) hostFireTimers();
  release();
  return true;
}

bool snapControl(HWND c, const std::string& path, std::string& why) {
  // The whole control painted as the screen would show it now.
  InvalidateRect(c, nullptr, FALSE);
  // Paints at once, so that the surface read next is up to date.
  UpdateWindow(c);
  int w = 0, h = 0;
  const std::vector<uint32_t>& surface = hostWindowSurface(c, w, h);
  if (w <= 0 || h <= 0) return why = "-snap: control " + std::to_string(c->id) + " has no area", false;
  TUtils::Image image(w, h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      // Rows lie one after another, with red in the lowest byte: 0x00FF8000 becomes red 0, green
      // 128/255 and blue 1. The top byte is dropped and alpha set to 1.
      const uint32_t v = surface[size_t(y) * size_t(w) + size_t(x)];
      float* p = image.pixel(x, y);
      for (int k = 0; k < 3; k++) p[k] = float((v >> (8 * k)) & 0xFF) / 255.0f;
      p[3] = 1;
    }
  std::string error;
  if (!TUtils::writeImage(path, image, error)) return why = "-snap: " + error, false;
  return true;
}
