// The modal pieces of the window system, recorded instead of shown: message
// boxes, popup menus, save-file and open-file dialogs and shell calls. Each call appends
// one line to the recorder's log and takes its answer from the recorder's
// script (queued by a test or hostprobe's -script); without a scripted
// answer a message box answers IDOK, a menu and a file dialog are
// cancelled. Shell calls are only recorded, never run. UI thread only.
#pragma once
#include "platform/host/sdk/AColor.h"
#include "platform/host/sdk/WindowTypes.h"

#include <deque>
#include <string>
#include <vector>

struct HostMenu;
using HMENU = HostMenu*;

struct OPENFILENAMEA {
  DWORD lStructSize = sizeof(OPENFILENAMEA);
  HWND hwndOwner = nullptr;
  const char* lpstrFilter = nullptr;  // pairs of texts, each ends in 0, the list in a second 0
  char* lpstrFile = nullptr;
  DWORD nMaxFile = 0;
  const char* lpstrTitle = nullptr;
  DWORD Flags = 0;
  const char* lpstrDefExt = nullptr;
  DWORD nFilterIndex = 0;  // the filter shown first, from 1 (0: the first)
};

// The log and the scripted answers.
class HostUiRecorder {
public:
  struct MenuAnswer {
    int command = 0;  // 0: the menu is dismissed
  };
  struct SaveAnswer {
    bool cancel = true;
    std::string path;
  };
  std::vector<std::string> log;
  std::deque<int> messageBoxAnswers;
  std::deque<MenuAnswer> menuAnswers;
  std::deque<SaveAnswer> saveAnswers;
  std::deque<SaveAnswer> openAnswers;  // the open-file dialog's, alike
  // The exclusion dialog's answer: the list's new nodes (by name) and mode.
  struct ExclusionAnswer {
    bool cancel = true;
    bool include = false;
    std::vector<std::string> nodes;
  };
  std::deque<ExclusionAnswer> exclusionAnswers;
  // The colour dialog's answer (ColorDialog.h): a colour, or cancelled.
  struct ColourAnswer {
    bool cancel = true;
    COLORREF colour = 0;
  };
  std::deque<ColourAnswer> colourAnswers;
  // The host's own colour dialog's answers (HSVDlg.h), alike.
  std::deque<ColourAnswer> hsvAnswers;
  // A scripted answer the dialog could not take (a menu command the menu
  // does not have, or one that is greyed), said once; cleared by the reader.
  std::string problem;
  void clear() { *this = HostUiRecorder(); }
};
HOSTUI_API HostUiRecorder& hostUiRecorder();

HOSTUI_API int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

HOSTUI_API HMENU CreatePopupMenu();
HOSTUI_API BOOL AppendMenuA(HMENU menu, UINT flags, uintptr_t idOrPopup, const char* text);
HOSTUI_API HMENU GetSubMenu(HMENU menu, int position);
// Returns the previous state (MF_GRAYED or MF_ENABLED), -1 without such an item.
HOSTUI_API int EnableMenuItem(HMENU menu, UINT id, UINT flags);
HOSTUI_API BOOL DestroyMenu(HMENU menu);
// With TPM_RETURNCMD the chosen command (0: none); the log line lists the
// position, the owner's text and every item with its id and state.
HOSTUI_API int TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const void* rect);

// Fills lpstrFile with the scripted path (cut to nMaxFile - 1) and returns
// TRUE, or FALSE when cancelled or the path does not fit.
HOSTUI_API BOOL GetSaveFileNameA(OPENFILENAMEA* ofn);
// The same for opening a file (OpenFileDialog.cpp): the log line names the
// title, the filters in order with the one shown first, the options, the
// buffer and the path it opened on.
HOSTUI_API BOOL GetOpenFileNameA(OPENFILENAMEA* ofn);
// Both dialogs' end: the next of `answers` written into the buffer (when it
// fits) and the log line with what it answered; FALSE when cancelled.
BOOL answerFileDialog(std::deque<HostUiRecorder::SaveAnswer>& answers, OPENFILENAMEA* ofn, const std::string& line);

HOSTUI_API HINSTANCE ShellExecuteA(HWND owner, const char* verb, const char* file, const char* parameters,
                                   const char* directory, int show);
