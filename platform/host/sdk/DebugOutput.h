// The host's debugger output, one per process: every library's debugPrintf
// lands here (the framework's default sink looks this function up), and
// from here on standard error unless a test set a sink of its own to see
// what the libraries wrote. UI thread; not to be changed while in use.
#pragma once
#include "platform/host/sdk/WindowTypes.h"

extern "C" HOSTUI_API void OutputDebugStringA(const char* text);

using HostDebugSink = void (*)(const char* text);
// Null puts standard error back.
HOSTUI_API void hostSetDebugOutputSink(HostDebugSink sink);
