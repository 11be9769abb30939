// The host's natural-light interface of a light class ("NaturalLightClass",
// functions "isSun" and "isSky"): whether the class is a sun or a sky.
// NaturalLightClassBaseImp publishes it in its descriptor's list when
// built with the descriptor, and dispatches the two functions; the class
// answers through IsSun and IsSky. Main thread.
#pragma once
#include "platform/host/sdk/FPInterface.h"

inline Interface_ID naturalLightClassInterfaceID() { return Interface_ID(0x75985ea5, 0x115c2791); }

class INaturalLightClass : public FPStaticInterface {
public:
  enum { natLightIsSun, natLightIsSky };
  using FPStaticInterface::FPStaticInterface;
  virtual BOOL IsSun() const = 0;
  virtual BOOL IsSky() const = 0;
};

class NaturalLightClassBaseImp : public INaturalLightClass {
public:
  NaturalLightClassBaseImp(ClassDesc* cd, BOOL sun, BOOL sky);
  BOOL IsSun() const override { return sun; }
  BOOL IsSky() const override { return sky; }

protected:
  FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;

private:
  BOOL sun, sky;
};
