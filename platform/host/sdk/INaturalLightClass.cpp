/*
 * Publishes two yes-or-no questions about a light class, answered from flags fixed at
 * construction. Calls are dispatched through the virtual IsSun and IsSky, so an override also
 * changes the published answer.
 */
#include "platform/host/sdk/INaturalLightClass.h"

NaturalLightClassBaseImp::NaturalLightClassBaseImp(ClassDesc* cd, BOOL sun, BOOL sky)
    : INaturalLightClass(naturalLightClassInterfaceID(), "NaturalLightClass", cd, FP_STATIC_METHODS), sun(sun), sky(sky) {
  AppendFunction(natLightIsSun, "isSun", TYPE_BOOL);
  AppendFunction(natLightIsSky, "isSky", TYPE_BOOL);
}

// An unknown function id leaves `result` untouched.
FPStatus NaturalLightClassBaseImp::_dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams*) {
  if (fid == natLightIsSun) result = FPValue::Bool(IsSun());
  else if (fid == natLightIsSky) result = FPValue::Bool(IsSky());
  else return FPS_NO_SUCH_FUNCTION;
  return FPS_OK;
}
