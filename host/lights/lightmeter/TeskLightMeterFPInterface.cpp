/*
 * Turns a script's function id into a call of the matching virtual method, with an empty filename
 * if no string came.
 */
#include "host/lights/lightmeter/TeskLightMeterFPInterface.h"

FPStatus TeskLightMeterFPInterface::_dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams* p) {
  result = FPValue();
  switch (fid) {
    case fn_Calculate: Calculate(); return FPS_OK;
    case fn_SaveCSV: SaveCSV(p && !p->empty() && (*p)[0].type == TYPE_STRING ? (*p)[0].s : std::string()); return FPS_OK;
    default: return FPS_NO_SUCH_FUNCTION;
  }
}
