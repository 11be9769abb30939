// The host's asset management as a plug-in sees it: an asset is a file the
// scene uses, known by a 16-byte identifier (all zeros: no asset), its file
// name and its asset type; AssetUser is a plug-in's handle on one. The
// asset manager gives the asset of a file name (assetOf). An object tells
// the host which files it uses when asked to enumerate its auxiliary files
// (Animatable::EnumAuxFiles): it records each asset with the callback, or,
// when the enumeration asks for accessors (FILE_ENUM_ACCESSOR_INTERFACE),
// declares an IAssetAccessor through which the host reads and retargets the
// asset. Plain values and interfaces; main thread.
#pragma once
#include "platform/host/sdk/HostTypes.h"

#include <cstdint>
#include <string>

// The enumeration hands accessors (IEnumAuxAssetsCallback::DeclareAsset).
constexpr DWORD FILE_ENUM_ACCESSOR_INTERFACE = 0x4000;

namespace MaxSDK::AssetManagement {

// What kind of file an asset is; the host's own codes (1: another kind than
// bitmaps, the code of a plug-in's own file types; 3: photometric web files; a
// plug-in may name others of the host's, as 7 of the renderer's pre-pass maps).
enum AssetType : int { kBitmapAsset = 0, kOtherAsset = 1, kPhotometricAsset = 3 };

struct AssetId {
  uint8_t bytes[16] = {};
  bool operator==(const AssetId& o) const;
  bool operator!=(const AssetId& o) const { return !(*this == o); }
};
// The identifier of no asset.
extern const AssetId kNoAssetId;

class AssetUser {
public:
  AssetUser() = default;
  AssetUser(const AssetId& id, const std::string& fileName, AssetType type) : id(id), file(fileName), type(type) {}
  const AssetId& GetId() const { return id; }
  const std::string& GetFileName() const { return file; }
  AssetType GetType() const { return type; }
  // Whether it names an asset (its identifier is not the null one).
  bool IsValid() const { return id != kNoAssetId; }

private:
  AssetId id;
  std::string file;
  AssetType type = kOtherAsset;
};

// The asset of a file name: the same name gives the same identifier; an
// empty name gives no asset.
AssetUser assetOf(const char* fileName, AssetType type);

// The host's handle on one asset of an object: read it and point it at
// another file. Made by the object for one enumeration.
class IAssetAccessor {
public:
  IAssetAccessor() = default;
  virtual ~IAssetAccessor() = default;
  virtual AssetType GetAssetType() const = 0;
  virtual AssetUser GetAsset() const = 0;
  // Points the object's parameter at `asset`; false when it did not take it.
  virtual bool SetAsset(const AssetUser& asset) = 0;
  // Whether the object reads the file (an output it writes is not an input).
  virtual bool IsInputAsset() const { return true; }
  // The asset's description in the host's asset tracker.
  virtual const char* GetAssetDesc() const { return ""; }
};

}  // namespace MaxSDK::AssetManagement

// What an auxiliary-file enumeration hands its files to.
class AssetEnumCallback {
public:
  virtual ~AssetEnumCallback() = default;
  virtual void RecordAsset(const MaxSDK::AssetManagement::AssetUser& asset) = 0;
};

// An enumeration that asks for accessors: the object declares each asset's accessor.
class IEnumAuxAssetsCallback : public AssetEnumCallback {
public:
  virtual void DeclareAsset(MaxSDK::AssetManagement::IAssetAccessor& accessor) = 0;
};
