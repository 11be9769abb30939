// The pre-pass map file in the host's asset management: the accessor and
// the material's auxiliary files.
#include "platform/host/sdk/AssetManagement.h"
#include "platform/host/sdk/IPathConfigMgr.h"
#include "shading/sss/hostfastsss2/SkeletonTexmap.h"

namespace fastsss2 {

namespace {

using MaxSDK::AssetManagement::AssetType;
using MaxSDK::AssetManagement::AssetUser;

constexpr AssetType kPrepassAsset = AssetType(kPrepassAssetType);

AssetUser prepassAsset(SkeletonTexmap* m) {
  const MCHAR* path = m->pblock ? m->pblock->GetStr(fss2_prepass_fileName, 0) : nullptr;
  return MaxSDK::AssetManagement::assetOf(path, kPrepassAsset);
}

int prepassMode(SkeletonTexmap* m) { return m->pblock ? m->pblock->GetInt(fss2_prepass_mode, 0) : 0; }

// The host's handle on one material's pre-pass file, for one enumeration.
class SkeletonTexmapAssetAccessor : public MaxSDK::AssetManagement::IAssetAccessor {
public:
  explicit SkeletonTexmapAssetAccessor(SkeletonTexmap* m) : mtl(m) {}
  AssetType GetAssetType() const override { return kPrepassAsset; }
  AssetUser GetAsset() const override { return prepassAsset(mtl); }
  bool SetAsset(const AssetUser& asset) override {
    return mtl->pblock && mtl->pblock->SetValue(fss2_prepass_fileName, 0, asset.GetFileName().c_str());
  }
  // The file is read only in the "From file" mode.
  bool IsInputAsset() const override { return prepassMode(mtl) == 2; }
  const char* GetAssetDesc() const override { return "TeskFastSSS2 irradiance map"; }

private:
  SkeletonTexmap* mtl;
};

}  // namespace

void SkeletonTexmap::EnumAuxFiles(AssetEnumCallback& callback, DWORD flags) {
  const AssetUser file = prepassAsset(this);
  const bool autosave = prepassMode(this) == 1;
  if (flags & FILE_ENUM_ACCESSOR_INTERFACE) {
    if (autosave && file.IsValid()) {
      SkeletonTexmapAssetAccessor accessor(this);
      static_cast<IEnumAuxAssetsCallback&>(callback).DeclareAsset(accessor);
    }
  } else if (autosave) {
    IPathConfigMgr::GetPathConfigMgr()->RecordInputAsset(file, callback, flags);
  }
  SkeletonMtl::EnumAuxFiles(callback, flags);
}

}  // namespace fastsss2
