/*
 * Holds the process-wide table of window classes, searched by name without regard to case, and the
 * current cursor. Registration copies the caller's structure and name into an entry, and lookups
 * answer from that entry. A cursor is no object here: its handle is the resource number itself,
 * carried through LoadCursorA and SetCursor and turned back into a number by hostCurrentCursor.
 */
#include "platform/host/sdk/WindowClass.h"

#include "platform/host/sdk/HostWindow.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <string>
#include <strings.h>

namespace {

struct ClassEntry {
  std::string name;
  WNDCLASSA wc;
  ATOM atom;
};

// A list, so that the WNDCLASSA a caller got stays where it is; never freed,
// since libraries unregister their classes while the process ends.
std::list<ClassEntry>& classes() {
  static auto* all = new std::list<ClassEntry>;
  return *all;
}
ATOM nextAtom = 0xC000;  // the system's atoms of registered classes start there
HCURSOR currentCursor = nullptr;

ClassEntry* find(const char* name) {
  if (!name) return nullptr;
  for (ClassEntry& e : classes())
    if (!strcasecmp(e.name.c_str(), name)) return &e;
  return nullptr;
}

}  // namespace

ATOM RegisterClassA(const WNDCLASSA* wc) {
  // A refused registration returns before nextAtom is touched, so it uses up no atom.
  if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc || find(wc->lpszClassName)) return 0;
  ClassEntry e{wc->lpszClassName, *wc, nextAtom++};
  e.wc.lpszClassName = nullptr;
  classes().push_back(std::move(e));
  // The name pointer is set only once the entry sits in the list, because moving a short
  // std::string can change where its characters live.
  classes().back().wc.lpszClassName = classes().back().name.c_str();
  return classes().back().atom;
}

BOOL UnregisterClassA(const char* name, HINSTANCE) {
  auto& all = classes();
  for (auto it = all.begin(); it != all.end(); ++it)
    if (name && !strcasecmp(it->name.c_str(), name)) {
      // Ends the life of the entry, and with it pointers from hostFindWindowClass and the name
      // pointer in structures GetClassInfoA filled.
      all.erase(it);
      return TRUE;
    }
  return FALSE;
}

BOOL GetClassInfoA(HINSTANCE, const char* name, WNDCLASSA* out) {
  const ClassEntry* e = find(name);
  if (!e || !out) return FALSE;
  *out = e->wc;
  return TRUE;
}

int GetClassNameA(HWND w, char* buffer, int size) {
  if (!IsWindow(w) || !buffer || size <= 0) return 0;
  // With size 5, "Static" becomes "Stat" plus the terminator, and 4 is returned.
  const size_t n = std::min(w->windowClass.size(), size_t(size) - 1);
  std::memcpy(buffer, w->windowClass.data(), n);
  buffer[n] = 0;
  return int(n);
}

const WNDCLASSA* hostFindWindowClass(const char* name) {
  const ClassEntry* e = find(name);
  return e ? &e->wc : nullptr;
}

int hostWindowClassCount(const char* name) {
  return int(std::count_if(classes().begin(), classes().end(),
                           [&](const ClassEntry& e) { return name && !strcasecmp(e.name.c_str(), name); }));
}

HCURSOR LoadCursorA(HINSTANCE, const char* name) { return reinterpret_cast<HCURSOR>(const_cast<char*>(name)); }

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = currentCursor;
  currentCursor = cursor;
  return old;
}

int hostCurrentCursor() { return int(reinterpret_cast<intptr_t>(currentCursor)); }
