/*
 * Keeps one manager, built on first use, and passes an asset to the callback only when it is
 * valid.
 */
#include "platform/host/sdk/IPathConfigMgr.h"

IPathConfigMgr* IPathConfigMgr::GetPathConfigMgr() {
  static IPathConfigMgr manager;
  return &manager;
}

void IPathConfigMgr::RecordInputAsset(const MaxSDK::AssetManagement::AssetUser& asset, AssetEnumCallback& callback,
                                      DWORD) {
  if (asset.IsValid()) callback.RecordAsset(asset);
}
