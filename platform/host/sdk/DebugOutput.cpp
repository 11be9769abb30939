/*
 * Passes debug text to one replaceable sink, turning null text into an empty string first.
 */
#include "platform/host/sdk/DebugOutput.h"

#include <cstdio>

namespace {

void toStderr(const char* text) { std::fputs(text, stderr); }
HostDebugSink sink = toStderr;

}  // namespace

void OutputDebugStringA(const char* text) { sink(text ? text : ""); }

void hostSetDebugOutputSink(HostDebugSink s) { sink = s ? s : toStderr; }
