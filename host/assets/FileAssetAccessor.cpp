/*
 * Looks the parameter block up anew on each read or write, so a null owner or absent block yields
 * a null name or false.
 */
#include "host/assets/FileAssetAccessor.h"

#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/ReferenceTarget.h"

namespace hostkit {

namespace {
using MaxSDK::AssetManagement::AssetType;
using MaxSDK::AssetManagement::AssetUser;

IParamBlock2* fileBlock(ReferenceTarget* owner) { return owner ? owner->GetParamBlock(0) : nullptr; }
}  // namespace

FileAssetAccessor::FileAssetAccessor(ReferenceTarget* owner, ParamID file, AssetType type)
    : owner(owner), file(file), type(type) {}

AssetType FileAssetAccessor::GetAssetType() const { return type; }

AssetUser FileAssetAccessor::assetOf(ReferenceTarget* owner, ParamID file, AssetType type) {
  IParamBlock2* b = fileBlock(owner);
  // The qualification matters: plain assetOf would find this class's own static member, not the
  // namespace function.
  return MaxSDK::AssetManagement::assetOf(b ? b->GetStr(file, 0) : nullptr, type);
}

AssetUser FileAssetAccessor::GetAsset() const { return assetOf(owner, file, type); }

bool FileAssetAccessor::SetAsset(const AssetUser& asset) {
  IParamBlock2* b = fileBlock(owner);
  // Stores the file name alone; the asset's own type is ignored, and GetAssetType keeps answering
  // the constructor's.
  return b && b->SetValue(file, 0, asset.GetFileName().c_str());
}

}  // namespace hostkit
