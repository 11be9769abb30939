// The light's profile: finding and loading ies_file, the file's flux as
// power, the shape override and the file's base name; and the file as the
// host's photometric asset.
#include "host/assets/FileAssetAccessor.h"
#include "host/framework/OwnerNode.h"
#include "host/lights/framework/LightUnits.h"
#include "host/lights/ies/TeskIES.h"
#include "platform/host/sdk/DebugOutput.h"
#include "platform/host/sdk/IFileResolutionManager.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/IPathConfigMgr.h"

#include <cstring>
#include <string>

namespace {

using MaxSDK::AssetManagement::kPhotometricAsset;

// A file parameter without a name.
bool unset(const char* path) { return !path || !*path; }

}  // namespace

// Does its work once until loadedFlag is cleared. A file that was found but failed to load still
// sets the flag, so it is not read again on each call; a path that could not be resolved leaves it
// clear and is tried again.
void TeskIES::loadProfile(bool setPower) {
  if (loadedFlag || !pblock) return;
  errorFlag = 0;
  const char* file = pblock->GetStr(ies_ies_file, 0);
  if (unset(file)) return;  // the flag stays clear: the next call tries again
  std::string path;
  bool ok = false;
  if (IFileResolutionManager::GetInstance()->GetFullFilePath(file, path, kPhotometricAsset)) {
    // A null report means success. Otherwise the report belongs to this method, which reads the
    // message before releasing it.
    TUtils::ErrorReport* report = profile.load(path.c_str());
    loadedFlag = 1;
    errorFlag = report ? 1 : 0;
    if (report) {
      reportLoadFailure(report->message);
      report->release();
    }
    ok = !report;
  }
  if (ok) viewportLightWebFile();
  if (ok && setPower) pblock->SetValue(ies_power, 0, profile.getTotalFlux());
  // Taken before the override below writes its own shape into the profile, so fileDims keeps the
  // file's dimensions.
  if (ok) profile.getShape(fileDims[0], fileDims[1], fileDims[2]);
  else fileDims[0] = fileDims[1] = fileDims[2] = 0;
  applyShapeOverride();
}

void TeskIES::reportLoadFailure(const char* message) {
  INode* node = hostkit::findOwnerNode(this);
  const std::string light = node && node->GetName() ? node->GetName() : "TeskIES";
  const std::string line = "TeskIES \"" + light + "\": " + message + "\n";
  OutputDebugStringA(line.c_str());
}

// Does nothing while the override is off, leaving the profile's shape as it is.
void TeskIES::applyShapeOverride() {
  if (!pblock || !pblock->GetInt(ies_override_shape, 0)) return;
  const int k = pblock->GetInt(ies_shape, 0);
  const float s = hostkit::metresPerUnit();
  const float W = pblock->GetFloat(ies_width, 0) * s, L = pblock->GetFloat(ies_length, 0) * s;
  const float H = pblock->GetFloat(ies_height, 0) * s, D = pblock->GetFloat(ies_diameter, 0) * s;
  struct Dims {
    float w, l, h;
  };
  // Rows follow the values of ies_shape, and a negative entry marks a curved dimension. In a scene
  // in centimetres a sphere (3) with diameter 50 gives D = 0.5 and the row (-0.5, 0, -0.5).
  const Dims table[iesShapeCount] = {
      {0, 0, 0}, {W, L, H},   {-D, 0, 0}, {-D, 0, -D}, {-D, 0, H},   {0, L, -D},
      {W, 0, -D}, {-W, L, H}, {W, -L, H}, {-W, L, -H}, {W, -L, -H},
  };
  if (k < 0 || k >= iesShapeCount) return;
  profile.setShape(table[k].w, table[k].l, table[k].h);
}

// Tells whether the base name differs from the one held: "lights/spot.ies" gives "spot.ies". An
// unset file clears the name and returns false.
bool TeskIES::updateFileName() {
  const char* path = pblock ? pblock->GetStr(ies_ies_file, 0) : nullptr;
  if (unset(path)) {
    nameBuffer[0] = 0;
    return false;
  }
  const char* base = path;
  for (const char* c = path; *c; c++)
    if (*c == '/' || *c == '\\') base = c + 1;
  char next[kNameBuffer];
  // The name is cut to the buffer before the comparison, so an overlong name does not count as
  // changed on each call.
  std::strncpy(next, base, kNameBuffer - 1);
  next[kNameBuffer - 1] = 0;
  const bool changed = std::strcmp(next, nameBuffer) != 0;
  std::memcpy(nameBuffer, next, kNameBuffer);
  return changed;
}

void TeskIES::EnumAuxFiles(AssetEnumCallback& callback, DWORD flags) {
  // This flag says that the callback is the asset kind, which is what makes the downcast below
  // valid.
  if (flags & FILE_ENUM_ACCESSOR_INTERFACE) {
    hostkit::FileAssetAccessor accessor(this, ies_ies_file, kPhotometricAsset);
    if (accessor.GetAsset().GetId() != MaxSDK::AssetManagement::kNoAssetId)
      static_cast<IEnumAuxAssetsCallback&>(callback).DeclareAsset(accessor);
  } else {
    IPathConfigMgr::GetPathConfigMgr()->RecordInputAsset(
        hostkit::FileAssetAccessor::assetOf(this, ies_ies_file, kPhotometricAsset), callback, flags);
  }
  TRenderLightInterface::EnumAuxFiles(callback, flags);
}
