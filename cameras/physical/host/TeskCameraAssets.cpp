// The lens file in the host's asset management: TeskCameraAssetAccessor and
// the camera's auxiliary files.
#include "cameras/physical/host/TeskCamera.h"
#include "platform/host/sdk/AssetManagement.h"
#include "platform/host/sdk/IPathConfigMgr.h"

namespace {

using MaxSDK::AssetManagement::AssetType;
using MaxSDK::AssetManagement::AssetUser;

// The host's asset type of the lens file.
constexpr AssetType kLensAsset = MaxSDK::AssetManagement::kOtherAsset;

AssetUser lensAsset(TeskCamera* camera) {
  const MCHAR* path = camera->pblock ? camera->pblock->GetStr(pc_lens_file, 0) : nullptr;
  return MaxSDK::AssetManagement::assetOf(path, kLensAsset);
}

// The host's handle on one camera's lens file, for one enumeration.
class TeskCameraAssetAccessor : public MaxSDK::AssetManagement::IAssetAccessor {
public:
  explicit TeskCameraAssetAccessor(TeskCamera* c) : camera(c) {}
  AssetType GetAssetType() const override { return kLensAsset; }
  AssetUser GetAsset() const override { return lensAsset(camera); }
  bool SetAsset(const AssetUser& asset) override {
    if (camera->pblock) camera->pblock->SetValue(pc_lens_file, 0, asset.GetFileName().c_str());
    return true;
  }

private:
  TeskCamera* camera;
};

}  // namespace

void TeskCamera::EnumAuxFiles(AssetEnumCallback& callback, DWORD flags) {
  const AssetUser lens = lensAsset(this);
  if (flags & FILE_ENUM_ACCESSOR_INTERFACE) {
    if (lens.IsValid()) {
      TeskCameraAssetAccessor accessor(this);
      static_cast<IEnumAuxAssetsCallback&>(callback).DeclareAsset(accessor);
    }
  } else {
    IPathConfigMgr::GetPathConfigMgr()->RecordInputAsset(lens, callback, flags);
  }
  GenCamera::EnumAuxFiles(callback, flags);
}
