// The host's path configuration manager (IPathConfigMgr::GetPathConfigMgr):
// here only its part in the auxiliary-file enumeration, RecordInputAsset,
// which hands an object's input file to the enumeration's callback (an
// asset that is none is left out). One per process; main thread.
#pragma once
#include "platform/host/sdk/AssetManagement.h"

class IPathConfigMgr {
public:
  static IPathConfigMgr* GetPathConfigMgr();
  virtual ~IPathConfigMgr() = default;
  virtual void RecordInputAsset(const MaxSDK::AssetManagement::AssetUser& asset, AssetEnumCallback& callback,
                                DWORD flags);
};
