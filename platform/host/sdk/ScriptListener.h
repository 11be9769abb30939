// The host's scripting side as a published function meets it: the
// listener window, to which functions write text (kept, never shown), and
// the runtime error a function raises (the script stops with its text).
// A raised error waits until the caller of the function takes it
// (takeScriptRuntimeError). One per process, in libtesk_hostui.so; main thread.
#pragma once
#include "platform/host/sdk/WindowTypes.h"

#include <string>

// Appends the text to the listener.
HOSTUI_API void listenerPrint(const char* text);
// What the listener holds; `clear` empties it.
HOSTUI_API std::string listenerText(bool clear = false);
// Raises the runtime error `text` for the script that called the function.
HOSTUI_API void throwScriptRuntimeError(const char* text);
// The error raised since the last take ("" when none), cleared.
HOSTUI_API std::string takeScriptRuntimeError();
