// FileAssetAccessor: the host's handle on the file a host object names in
// its first parameter block's parameter 0 (the Ptex map's file, the IES
// light's photometric file), for one auxiliary-file enumeration. Asset type
// 1 (a plug-in's own file type). GetAsset reads the parameter at time 0,
// SetAsset writes the new file name there. It keeps the owner, which must
// outlive it; main thread.
#pragma once
#include "platform/host/sdk/AssetManagement.h"

class ReferenceTarget;

namespace hostkit {

class FileAssetAccessor : public MaxSDK::AssetManagement::IAssetAccessor {
public:
  explicit FileAssetAccessor(ReferenceTarget* owner);
  MaxSDK::AssetManagement::AssetType GetAssetType() const override;
  MaxSDK::AssetManagement::AssetUser GetAsset() const override;
  bool SetAsset(const MaxSDK::AssetManagement::AssetUser& asset) override;

  // The asset the owner's file parameter names (none for an empty name).
  static MaxSDK::AssetManagement::AssetUser assetOf(ReferenceTarget* owner);

private:
  ReferenceTarget* owner;
};

}  // namespace hostkit
