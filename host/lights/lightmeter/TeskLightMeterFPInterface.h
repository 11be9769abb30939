// The light meter's scripting mixin "TeskLightMeterMixinInterface"
// (interface 0x771141b0, 0x653c1ad0): function 0 "Calculate" and 1
// "SaveCSV" with a "filename" string; both answer success, any other id
// the host's no-such-function code. The description is one per library,
// owned by the light meter's class descriptor (lightMeterMixinDesc).
// Main thread.
#pragma once
#include "platform/host/sdk/FPInterface.h"

#include <string>

inline Interface_ID teskLightMeterInterfaceID() { return Interface_ID(0x771141b0, 0x653c1ad0); }

// The library's description of the mixin.
FPInterfaceDesc* lightMeterMixinDesc();

class TeskLightMeterFPInterface : public FPMixinInterface {
public:
  enum FunctionIDs : FunctionID { fn_Calculate = 0, fn_SaveCSV = 1 };

  FPInterfaceDesc* GetDesc() override { return lightMeterMixinDesc(); }
  virtual void Calculate() = 0;
  virtual void SaveCSV(const std::string& filename) = 0;

protected:
  FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;
  ~TeskLightMeterFPInterface() = default;
};
