// FileAssetAccessor: the host's handle on the file a host object names in
// a file parameter of its first parameter block (parameter 0 of asset type
// 1, a plug-in's own file type, for the Ptex map; parameter 1 of the
// photometric type 3 for the IES light), for one auxiliary-file
// enumeration. GetAsset reads the parameter at time 0, SetAsset writes the
// new file name there. It keeps the owner, which must outlive it; main
// thread.
#pragma once
#include "platform/host/sdk/AssetManagement.h"

class ReferenceTarget;

namespace hostkit {

class FileAssetAccessor : public MaxSDK::AssetManagement::IAssetAccessor {
public:
  explicit FileAssetAccessor(ReferenceTarget* owner, ParamID file = 0,
                             MaxSDK::AssetManagement::AssetType type = MaxSDK::AssetManagement::kOtherAsset);
  MaxSDK::AssetManagement::AssetType GetAssetType() const override;
  MaxSDK::AssetManagement::AssetUser GetAsset() const override;
  bool SetAsset(const MaxSDK::AssetManagement::AssetUser& asset) override;

  // The asset the owner's file parameter names (none for an empty name).
  static MaxSDK::AssetManagement::AssetUser assetOf(
      ReferenceTarget* owner, ParamID file = 0,
      MaxSDK::AssetManagement::AssetType type = MaxSDK::AssetManagement::kOtherAsset);

private:
  ReferenceTarget* owner;
  ParamID file;
  MaxSDK::AssetManagement::AssetType type;
};

}  // namespace hostkit
