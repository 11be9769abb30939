#include "host/assets/FileAssetAccessor.h"

#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/ReferenceTarget.h"

namespace hostkit {

namespace {
using MaxSDK::AssetManagement::AssetType;
using MaxSDK::AssetManagement::AssetUser;

constexpr AssetType kFileAsset = MaxSDK::AssetManagement::kOtherAsset;
constexpr ParamID kFileParam = 0;

IParamBlock2* fileBlock(ReferenceTarget* owner) { return owner ? owner->GetParamBlock(0) : nullptr; }
}  // namespace

FileAssetAccessor::FileAssetAccessor(ReferenceTarget* owner) : owner(owner) {}

AssetType FileAssetAccessor::GetAssetType() const { return kFileAsset; }

AssetUser FileAssetAccessor::assetOf(ReferenceTarget* owner) {
  IParamBlock2* b = fileBlock(owner);
  return MaxSDK::AssetManagement::assetOf(b ? b->GetStr(kFileParam, 0) : nullptr, kFileAsset);
}

AssetUser FileAssetAccessor::GetAsset() const { return assetOf(owner); }

bool FileAssetAccessor::SetAsset(const AssetUser& asset) {
  IParamBlock2* b = fileBlock(owner);
  return b && b->SetValue(kFileParam, 0, asset.GetFileName().c_str());
}

}  // namespace hostkit
