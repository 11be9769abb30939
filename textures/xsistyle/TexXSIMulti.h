// TexXSIMulti: a float texture that forwards each shading point to one of
// `textures`, chosen by the material ID of the hit: `ids_list` pairs entry
// i with its element i (entries past the list's end get -1, so a hit
// without a material ID selects the first of those). The table is built at
// frameBegin from the lists at the frame time, and replaces the table of a
// frame before (a frameBegin without a frameEnd leaks nothing). Unassigned
// (every ID read is -1, or none was read), no matching ID, or an entry that
// is null or no float texture: the value 0 and a zero gradient. Bounds: the
// lowest and highest over the float entries, 0 and 0 without any.
//
// Owns its two per-frame tables; the textures are the core's. Threads:
// evaluation runs on every render thread at once and only reads.
#pragma once
#include "framework/ParamBlock.h"
#include "platform/core/TeskPluginList.h"
#include "textures/framework/TeskTexture.h"
#include "textures/xsistyle/xsiMaterialIds.h"

#include <vector>

namespace TUtils {

class TexXSIMulti : public TeskTextureFloat {
public:
  explicit TexXSIMulti(TeskPluginDesc* desc) : TeskTextureFloat(desc) {}
  static void declareParams(ParamBlock<TexXSIMulti> p);

  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;
  float getTexFloat(TeskContext& rc) override;
  void getTexFloatBounds(float& lo, float& hi) override;
  Vector getTexBump(TeskContext& rc) override;

  TeskPluginList textures;

private:
  // The float texture the hit's material ID selects, or null.
  TextureFloatInterface* chosen(const TeskContext& rc) const;

  std::vector<TextureFloatInterface*> table;
  MaterialIdTable idTable;
};

}  // namespace TUtils
