// volumeXSIMulti: a volume per material. Each ray segment the core hands it
// goes to the volume of `volumes` whose `ids_list` element equals the
// material ID of the surface at the segment's end (the first such entry);
// entries past the list's end get -1, and a hit without surface information
// has ID -1. Without a match, with a null entry or one that is no volume,
// and when every ID read is -1 (or none was read), the segment is neutral:
// nothing added, everything let through, and the answer 0. The index query
// is the mean of the entries' (1 without any), the maximum query the largest
// of theirs and 0.
//
// The tables are built at frameBegin from the lists at the frame time and
// replace those of a frame before (a frameBegin without a frameEnd leaks
// nothing); frameEnd frees them. Owns its tables; the volumes are the
// core's, and must themselves shade on many threads at once. Threads: the
// three volume operations run on every render thread at once and only read.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/TeskVolumetric.h"
#include "platform/core/TeskPluginList.h"
#include "textures/xsistyle/xsiMaterialIds.h"

#include <vector>

namespace TUtils {

class volumeXSIMulti : public TeskVolumetric {
public:
  explicit volumeXSIMulti(TeskPluginDesc* desc) : TeskVolumetric(desc) {}
  static void declareParams(ParamBlock<volumeXSIMulti> p);

  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;

  int shadeVolume(TeskContext& context) override;
  float getIOR(const TeskContext& context) override;
  float getMaxFogColor(const TeskContext& context) override;

  TeskPluginList volumes;

private:
  std::vector<VolumetricInterface*> table;
  MaterialIdTable idTable;
};

}  // namespace TUtils
