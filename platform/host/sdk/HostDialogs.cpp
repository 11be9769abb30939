/*
 * Stands in for the system's modal dialogs: a call takes its answer from a queue in the shared
 * recorder and appends a line to the recorder's log, so a script can drive them without a user.
 * Answers must be queued before the call that consumes them, and they leave the queue front first.
 * Menus are real trees: top-level ones live in a static list, and attaching a popup moves it from
 * that list into its parent item. Showing a menu flattens the tree into a log line and checks the
 * scripted command against it.
 */
#include "platform/host/sdk/HostDialogs.h"

#include "platform/host/sdk/HostWindow.h"

#include <cstdio>
#include <cstring>
#include <memory>

// A node of the menu tree. An item is a separator (MF_SEPARATOR), a popup (popup set) or a command
// identified by id; the unique_ptr makes each parent item own its whole subtree.
struct HostMenu {
  struct Item {
    UINT flags = 0;
    uintptr_t id = 0;
    std::string text;
    std::unique_ptr<HostMenu> popup;
  };
  std::vector<Item> items;
};

namespace {

// Keeps a null pointer out of std::string, where it would be undefined behaviour, and lets the log
// tell null from an empty text.
std::string text(const char* s) { return s ? s : "(null)"; }

// Items of a menu and its popups, with the commands they offer.
void listItems(const HostMenu& m, std::string& out, std::vector<const HostMenu::Item*>& commands) {
  for (const auto& item : m.items) {
    if (item.flags & MF_SEPARATOR) {
      out += " | -";
    } else if (item.popup) {
      out += " | \"" + item.text + "\" {";
      // The recursion shares `out` and `commands`, so nested commands end up in one flat list in
      // display order. The pointers stay good only while the menus are unchanged.
      listItems(*item.popup, out, commands);
      out += " }";
    } else {
      out += " | " + std::to_string(item.id) + " \"" + item.text + "\"" + (item.flags & MF_GRAYED ? " greyed" : "");
      commands.push_back(&item);
    }
  }
}

// Depth-first search that returns the first command with the id. Popup items are entered but never
// matched themselves, since they have no id of their own.
HostMenu::Item* findItem(HostMenu& m, UINT id) {
  for (auto& item : m.items) {
    if (item.popup) {
      if (HostMenu::Item* found = findItem(*item.popup, id)) return found;
    } else if (!(item.flags & MF_SEPARATOR) && item.id == id) {
      return &item;
    }
  }
  return nullptr;
}

// Menus the caller owns; sub-menus belong to their parent item.
std::vector<std::unique_ptr<HostMenu>>& topMenus() {
  static std::vector<std::unique_ptr<HostMenu>> menus;
  return menus;
}

}  // namespace

HostUiRecorder& hostUiRecorder() {
  static HostUiRecorder recorder;
  return recorder;
}

int MessageBoxA(HWND, const char* body, const char* caption, UINT type) {
  HostUiRecorder& r = hostUiRecorder();
  int answer = IDOK;
  // An empty queue leaves IDOK standing; otherwise the front answer is used up, whatever buttons
  // `type` asks for.
  if (!r.messageBoxAnswers.empty()) answer = r.messageBoxAnswers.front(), r.messageBoxAnswers.pop_front();
  char flags[16];
  std::snprintf(flags, sizeof flags, "0x%x", type);
  r.log.push_back("message box \"" + text(caption) + "\" (" + flags + "): \"" + text(body) + "\" -> " +
                  std::to_string(answer));
  return answer;
}

HMENU CreatePopupMenu() {
  // The list holds pointers, so a handle keeps its address when the vector grows or the menu later
  // moves under a parent.
  topMenus().push_back(std::make_unique<HostMenu>());
  return topMenus().back().get();
}

BOOL AppendMenuA(HMENU menu, UINT flags, uintptr_t idOrPopup, const char* label) {
  if (!menu) return FALSE;
  HostMenu::Item item;
  item.flags = flags;
  item.text = label ? label : "";
  if (flags & MF_POPUP) {
    // The popup moves under its new parent item.
    auto& tops = topMenus();
    for (auto it = tops.begin(); it != tops.end(); ++it)
      if (it->get() == reinterpret_cast<HostMenu*>(idOrPopup)) {
        item.popup = std::move(*it);
        tops.erase(it);
        break;
      }
    // Only a menu still in the top-level list can be attached. One that already has a parent is
    // not found there, so nothing is appended and a popup never gets two owners.
    if (!item.popup) return FALSE;
  } else {
    item.id = idOrPopup;
  }
  menu->items.push_back(std::move(item));
  return TRUE;
}

HMENU GetSubMenu(HMENU menu, int position) {
  // The sign is tested before the cast, because a negative position would turn into a huge size_t.
  // A position holding a command or separator gives null too, as its popup is empty.
  if (!menu || position < 0 || size_t(position) >= menu->items.size()) return nullptr;
  return menu->items[size_t(position)].popup.get();
}

int EnableMenuItem(HMENU menu, UINT id, UINT flags) {
  HostMenu::Item* item = menu ? findItem(*menu, id) : nullptr;
  if (!item) return -1;
  int old = int(item->flags & MF_GRAYED);
  // Only the MF_GRAYED bit is replaced; the item's other flags survive.
  item->flags = (item->flags & ~MF_GRAYED) | (flags & MF_GRAYED);
  return old;
}

// Frees a top-level menu with all its popups. A popup that was attached to a parent is no longer
// in this list, so it gets FALSE and goes when its parent does.
BOOL DestroyMenu(HMENU menu) {
  auto& tops = topMenus();
  for (auto it = tops.begin(); it != tops.end(); ++it)
    if (it->get() == menu) {
      tops.erase(it);
      return TRUE;
    }
  return FALSE;
}

int TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const void*) {
  if (!menu) return 0;
  HostUiRecorder& r = hostUiRecorder();
  std::string line = "popup menu at " + std::to_string(x) + "," + std::to_string(y) + " owner \"" +
                     (IsWindow(owner) ? owner->text : std::string()) + "\"";
  std::vector<const HostMenu::Item*> commands;
  listItems(*menu, line, commands);
  int chosen = 0;
  if (!r.menuAnswers.empty()) {
    int wanted = r.menuAnswers.front().command;
    r.menuAnswers.pop_front();
    const HostMenu::Item* item = nullptr;
    // Without a break the last command with a matching id wins, which matters only when ids
    // repeat.
    for (const auto* c : commands)
      if (int(c->id) == wanted) item = c;
    // 0 means dismissed and needs no item. A missing or greyed command sets `problem` and leaves
    // `chosen` at 0, so the caller sees a dismissed menu.
    if (wanted && !item) r.problem = "the menu has no item " + std::to_string(wanted);
    else if (item && (item->flags & MF_GRAYED)) r.problem = "menu item " + std::to_string(wanted) + " is greyed";
    else chosen = wanted;
  }
  r.log.push_back(line + " -> " + std::to_string(chosen));
  // Without TPM_RETURNCMD the result only says whether something was chosen: command 7 gives 1,
  // not 7.
  return flags & TPM_RETURNCMD ? chosen : chosen != 0;
}

BOOL GetSaveFileNameA(OPENFILENAMEA* ofn) {
  if (!ofn) return FALSE;
  HostUiRecorder& r = hostUiRecorder();
  std::string filter;
  // Steps from text to text until the empty one that ends the list: "Text\0*.txt\0\0" is logged as
  // "Text|*.txt".
  for (const char* p = ofn->lpstrFilter; p && *p; p += std::strlen(p) + 1) filter += (filter.empty() ? "" : "|") + std::string(p);
  char opts[16];
  std::snprintf(opts, sizeof opts, "0x%x", unsigned(ofn->Flags));
  std::string line = "save dialog filter \"" + filter + "\" extension \"" + text(ofn->lpstrDefExt) + "\" options " + opts +
                     " buffer " + std::to_string(ofn->nMaxFile);
  return answerFileDialog(r.saveAnswers, ofn, line);
}

BOOL answerFileDialog(std::deque<HostUiRecorder::SaveAnswer>& answers, OPENFILENAMEA* ofn, const std::string& line) {
  HostUiRecorder& r = hostUiRecorder();
  // A default answer has cancel set, so an empty queue means cancelled.
  HostUiRecorder::SaveAnswer answer;
  if (!answers.empty()) answer = answers.front(), answers.pop_front();
  // Strictly less leaves room for the terminating zero: with nMaxFile 4 a path of 3 characters
  // fits and one of 4 does not. A path that does not fit is logged as a cancel.
  const bool fits = ofn->lpstrFile && answer.path.size() < ofn->nMaxFile;
  if (answer.cancel || !fits) {
    r.log.push_back(line + " -> cancel");
    return FALSE;
  }
  std::memcpy(ofn->lpstrFile, answer.path.c_str(), answer.path.size() + 1);
  r.log.push_back(line + " -> \"" + answer.path + "\"");
  return TRUE;
}

HINSTANCE ShellExecuteA(HWND, const char* verb, const char* file, const char* parameters, const char* directory,
                        int show) {
  hostUiRecorder().log.push_back("shell \"" + text(verb) + "\" \"" + text(file) + "\" parameters \"" +
                                 text(parameters) + "\" directory \"" + text(directory) + "\" show " +
                                 std::to_string(show) + " (not run)");
  return reinterpret_cast<HINSTANCE>(intptr_t(33));  // above 32: success
}
