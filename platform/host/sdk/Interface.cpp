#include "platform/host/sdk/Interface.h"

namespace {
Interface* coreInterface = nullptr;
}  // namespace

Interface* GetCOREInterface() { return coreInterface; }
void SetCOREInterface(Interface* core) { coreInterface = core; }

double GetMasterScale(int units) {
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
