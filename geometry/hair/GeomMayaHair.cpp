/*
 * Reads explicitly given strands into one checked record per requested time and keeps the records
 * for reuse until frameEnd. frameBegin fetches the plain values and builds the side tables;
 * getHairData then finds a record or reads, validates and stores a new one. Records and tables
 * belong to the plug-in and are freed at frameEnd or in the destructor.
 */
#include "geometry/hair/GeomMayaHair.h"

#include "framework/PluginDescList.h"
#include "geometry/hair/MayaHairInstance.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"

#include <cmath>
#include <cstdint>

namespace TUtils {

// Relies on firstVertex, so the record must be validated first. Counts 3 and 4 have firsts 0 and
// 3, which gives 3 + 4 = 7. If strands were dropped, this is the end of the last one kept.
int HairData::totalVertices() const {
  const int s = strandCount();
  return s > 0 ? firstVertex[s - 1] + vertexCounts[s - 1] : 0;
}

void GeomMayaHairPlugin::declareParams(ParamBlock<GeomMayaHairPlugin> p) {
  using S = GeomMayaHairPlugin;
  p.Int("num_hair_vertices", 0, "A list of the number of hair vertices, one for each hair strand.")
      .list().bind(&S::numHairVertices);
  p.Vector("hair_vertices", Vector(0, 0, 0), "A list with the positions of the hair vertices in object space. The "
                                             "number of elements should be equal to the sum of the elements of the "
                                             "num_hair_vertices parameter.")
      .list().bind(&S::hairVertices);
  p.Float("widths", 0, "The width of the hair strands at each vertex.Should have the same number of elements as "
                       "hair_vertices.")
      .list().bind(&S::widths);
  p.Color("colors", Color(1, 1, 1), "Color values for each hair vertex.Should have the same number of elements as "
                                    "hair_vertices.")
      .list().bind(&S::colors);
  p.Color("incandescence", Color(0, 0, 0), "Incandescence values for each hair vertex.Should have the same number "
                                           "of elements as hair_vertices.")
      .list().bind(&S::incandescence);
  p.Color("transparency", Color(0, 0, 0), "Transparency values for each hair vertex.Should have the same number of "
                                          "elements as hair_vertices.")
      .list().bind(&S::transparency);
  p.Float("opacity", 1, "The Maya hair shader does not allow for different transparency on each hair vertex. "
                        "Instead it uses a single opacity parameter for all of them.")
      .bind(&S::opacity);
}

GeomMayaHairPlugin::~GeomMayaHairPlugin() {
  clearRecords();
  freeTables();
}

void GeomMayaHairPlugin::frameBegin(TeskRenderer* renderer) {
  TeskPluginInterface::frameBegin(renderer);
  readGivenValues(*this);
  log = renderer ? renderer->getSequenceData().progress : nullptr;
  // A frame begun again without its end would otherwise leak the earlier tables.
  freeTables();
  tables.sideCount = 4;
  tables.cosTable = new float[4];
  tables.sinTable = new float[4];
  // Quarter turns in radians: the cosines come to about 1, 0, -1, 0 and the sines to 0, 1, 0, -1,
  // with tiny remainders in place of some zeros.
  const float angles[4] = {0.0f, 1.5707964f, 3.1415927f, 4.712389f};
  for (int k = 0; k < 4; k++) {
    tables.cosTable[k] = std::cos(angles[k]);
    tables.sinTable[k] = std::sin(angles[k]);
  }
}

void GeomMayaHairPlugin::frameEnd(TeskRenderer*) {
  clearRecords();
  freeTables();
}

void GeomMayaHairPlugin::freeTables() {
  delete[] tables.cosTable;
  delete[] tables.sinTable;
  // Resetting the struct nulls both pointers, so a second call deletes null, which does nothing.
  tables = HairSideTables();
}

void GeomMayaHairPlugin::clearRecords() {
  // The table holds raw owning pointers, so each record is deleted before the table's storage
  // goes.
  for (int i = 0; i < hairDataTable.count(); i++) delete hairDataTable[i];
  hairDataTable.freeMem();
}

BaseInstance* GeomMayaHairPlugin::newInstance(MaterialInterface* material, BSDFInterface* bsdf, int renderID,
                                              PluginBase* registry, LightListInterface* lightList,
                                              const Transform& tm, int objectID, const char* userAttributes,
                                              int primaryVisibility) {
  return new MayaHairInstance(this, material, bsdf, renderID, registry, lightList, TraceTransform(tm), objectID,
                              userAttributes, primaryVisibility);
}

// Searches in order and takes the first record close enough in time: requests 1e-9 apart share
// one, while those 1e-4 apart are read separately.
const HairData& GeomMayaHairPlugin::getHairData(double time) {
  for (int i = 0; i < hairDataTable.count(); i++)
    if (std::fabs(hairDataTable[i]->time - time) < timeTolerance) return *hairDataTable[i];
  // Refreshes opacity, which is used below as a plain value, whereas the lists are read at the
  // requested time.
  readGivenValues(*this);
  auto* data = new HairData;
  data->time = time;
  SharedArray<int>::readParam(data->vertexCounts, numHairVertices, time);
  SharedArray<Vector>::readParam(data->vertices, hairVertices, time);
  SharedArray<float>::readParam(data->widths, widths, time);
  SharedArray<Color>::readParam(data->colors, colors, time);
  SharedArray<Color>::readParam(data->incandescence, incandescence, time);
  SharedArray<Color>::readParam(data->transparency, transparency, time);
  // An opacity of 0.75 gives 0.25 in each channel, the value used for vertices that the
  // transparency list does not reach.
  data->uniformTransparency = Color(1 - opacity, 1 - opacity, 1 - opacity);
  // Done before the record enters the table, so a record found by the search above has already
  // been checked.
  validate(*data);
  hairDataTable.append(data);
  return *data;
}

// Walks the counts with a running sum that is each strand's first vertex. With 8 vertices and
// counts 3, 9, 2 the first strand is kept at 0; 3 + 9 passes 8, so the second is dropped and the
// sum becomes 12, which drops the third too. A negative count is dropped without moving the sum:
// 3, -1, 4 keeps strands at 0 and 3.
void GeomMayaHairPlugin::validate(HairData& data) {
  const int n = data.vertexCounts.size();
  const int64_t available = data.vertices.size();
  SharedArray<int> kept, first;
  kept.allocate(n);
  first.allocate(n);
  int strands = 0;
  // 64 bits wide, so large counts cannot overflow the sum before it is compared with the vertices
  // available.
  int64_t sum = 0;  // over the given counts, so a dropped strand keeps its vertices' places
  bool dropped = false;
  for (int s = 0; s < n; s++) {
    const int64_t count = data.vertexCounts[s];
    if (count < 0 || sum + count > available) {
      dropped = true;
      if (count > 0) sum += count;
      continue;
    }
    kept[strands] = int(count);
    first[strands] = int(sum);
    strands++;
    sum += count;
  }
  if (dropped && log)
    log->warning("GeomMayaHair \"%s\": strands with a negative vertex count or past the end of hair_vertices "
                 "were left out.\n",
                 getPluginName() ? getPluginName() : "");
  // With nothing dropped the given counts stand as they are, and first already has one entry per
  // strand.
  if (!dropped) {
    data.firstVertex = first;
    return;
  }
  // strandCount is the size of vertexCounts, so the kept strands are copied into arrays of exactly
  // that length; unused entries at the end would otherwise count as strands.
  SharedArray<int> counts, firsts;
  counts.allocate(strands);
  firsts.allocate(strands);
  for (int s = 0; s < strands; s++) {
    counts[s] = kept[s];
    firsts[s] = first[s];
  }
  data.vertexCounts = counts;
  data.firstVertex = firsts;
}

}  // namespace TUtils
