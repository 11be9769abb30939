/*
 * Picks one volume per hit by material ID. frameBegin builds two tables with the same indexing,
 * one of volume interfaces and one of IDs; the shading calls then only read them until frameEnd
 * empties both.
 */
#include "textures/xsistyle/volumeXSIMulti.h"

#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskRenderer.h"

#include <algorithm>

namespace TUtils {

void volumeXSIMulti::declareParams(ParamBlock<volumeXSIMulti> p) {
  p.Plugin("volumes", EXT_VOLUMETRIC, "A list of volume plugins").list().bind(&volumeXSIMulti::volumes);
  p.Int("ids_list", 1, "A list of material IDs").list();
}

void volumeXSIMulti::frameBegin(TeskRenderer* renderer) {
  TeskVolumetric::frameBegin(renderer);
  const double t = renderer ? renderer->getFrameData().t : 0.0;
  const int n = volumes.count();
  table.assign(size_t(n), nullptr);
  for (int i = 0; i < n; i++)
    if (PluginBase* entry = volumes[i])
      table[size_t(i)] = static_cast<VolumetricInterface*>(entry->getInterface(EXT_VOLUMETRIC));
  // Passing the same n gives both tables equal length, so an index from find is valid in `table`.
  idTable.read(paramList ? paramList->getParam("ids_list") : nullptr, n, t);
}

void volumeXSIMulti::frameEnd(TeskRenderer* renderer) {
  table.clear();
  table.shrink_to_fit();
  idTable.clear();
  TeskVolumetric::frameEnd(renderer);
}

int volumeXSIMulti::shadeVolume(TeskContext& context) {
  // Without this test a hit with ID -1 would match an entry that merely has no ID.
  if (!idTable.unassigned) {
    const int i = idTable.find(hitMaterialId(context));
    if (i >= 0 && table[size_t(i)]) return table[size_t(i)]->shadeVolume(context);
  }
  context.volresult.clear();
  return 0;
}

float volumeXSIMulti::getIOR(const TeskContext& context) {
  float sum = 0;
  int n = 0;
  // The query does not look at the hit's material, so it averages over all usable entries.
  for (VolumetricInterface* v : table)
    if (v) sum += v->getIOR(context), n++;
  return n ? sum / float(n) : 1.0f;
}

float volumeXSIMulti::getMaxFogColor(const TeskContext& context) {
  float m = 0;
  for (VolumetricInterface* v : table)
    if (v) m = std::max(m, v->getMaxFogColor(context));
  return m;
}

}  // namespace TUtils
