/*
 * Holds the process's current core interface and a table of further interfaces by id, and derives
 * unit scales from the core's system unit. Neither pointer kind is owned here.
 */
#include "platform/host/sdk/Interface.h"

#include "platform/host/sdk/DebugOutput.h"

#include <cstdarg>
#include <cstdio>
#include <map>
#include <utility>

namespace {
Interface* coreInterface = nullptr;

// Built on first call, so static objects of other files can register before this file's own
// statics are ready.
std::map<std::pair<ULONG, ULONG>, FPInterface*>& coreInterfaces() {
  static std::map<std::pair<ULONG, ULONG>, FPInterface*> all;
  return all;
}
}  // namespace

Interface* GetCOREInterface() { return coreInterface; }
void SetCOREInterface(Interface* core) { coreInterface = core; }

FPInterface* GetCOREInterface(Interface_ID id) {
  const auto at = coreInterfaces().find({id.PartA(), id.PartB()});
  return at == coreInterfaces().end() ? nullptr : at->second;
}

void RegisterCOREInterface(Interface_ID id, FPInterface* fpi) {
  // A second registration under an id replaces the first; null removes it.
  if (fpi) coreInterfaces()[{id.PartA(), id.PartB()}] = fpi;
  else coreInterfaces().erase({id.PartA(), id.PartB()});
}

void Interface::DebugPrint(const MCHAR* format, ...) {
  // Longer output is cut to 1023 characters.
  char text[1024];
  va_list args;
  va_start(args, format);
  const char* f = format ? format : "%s";
  std::vsnprintf(text, sizeof text, f, args);
  va_end(args);
  OutputDebugStringA(text);
}

double GetMasterScale(int units) {
  // Without a core one unit counts as a metre. With a system unit of 0.0254 metres, inches give 1
  // and centimetres 2.54.
  const double metres = coreInterface ? coreInterface->GetSystemUnitMetres() : 1.0;
  switch (units) {
    case UNITS_INCHES: return metres / 0.0254;
    case UNITS_FEET: return metres / 0.3048;
    case UNITS_MILES: return metres / 1609.344;
    case UNITS_MILLIMETERS: return metres * 1000.0;
    case UNITS_CENTIMETERS: return metres * 100.0;
    case UNITS_KILOMETERS: return metres / 1000.0;
    default: return metres;
  }
}

const MCHAR* FormatUniverseValue(float value) {
  // The host hands out a buffer of its own that the next call reuses.
  static char text[64];
  // With that inch unit, 2 becomes "0.0508m".
  std::snprintf(text, sizeof text, "%gm", double(value) * GetMasterScale(UNITS_METERS));
  return text;
}
