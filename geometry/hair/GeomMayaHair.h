// GeomMayaHair: hair given explicitly as strands (vertex counts, vertex
// positions and per-vertex widths, colours, incandescence, transparency).
// It reads its parameters into one HairData record per requested time and
// makes one MayaHairInstance per scene node, which turns the records into
// on-demand strand primitives. Records are read on the frame set-up thread
// without a lock; their arrays are shared by count with every copy.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/TeskStaticGeomSource.h"
#include "framework/base/SharedArray.h"
#include "framework/base/Table.h"

namespace TUtils {

class ProgressCallback;
class TeskPluginParameter;

// The strands at one time. After validation every strand's vertex range
// lies inside `vertices`; the per-vertex lists may be shorter than it
// (readers use the *At accessors, which give the defaults past a list).
struct HairData {
  double time = 0;
  SharedArray<int> vertexCounts;  // one per strand
  SharedArray<int> firstVertex;   // per strand, the sum of the earlier counts
  SharedArray<Vector> vertices;   // object space
  SharedArray<float> widths;
  SharedArray<Color> colors;
  SharedArray<Color> incandescence;
  SharedArray<Color> transparency;
  Color uniformTransparency{0, 0, 0};  // 1 - opacity

  int strandCount() const { return vertexCounts.size(); }
  int totalVertices() const;
  float widthAt(int g) const { return g >= 0 && g < widths.size() ? widths[g] : 0.0f; }
  Color colorAt(int g) const { return g >= 0 && g < colors.size() ? colors[g] : Color(1, 1, 1); }
  Color incandescenceAt(int g) const {
    return g >= 0 && g < incandescence.size() ? incandescence[g] : Color(0, 0, 0);
  }
  // Past the list (or with none) the uniform value.
  Color transparencyAt(int g) const {
    return g >= 0 && g < transparency.size() ? transparency[g] : uniformTransparency;
  }
};

// Side tables of the ribbons: cosines and sines of sideCount angles.
struct HairSideTables {
  int sideCount = 0;
  float* cosTable = nullptr;
  float* sinTable = nullptr;
};

class GeomMayaHairPlugin : public TeskStaticGeomSource {
public:
  explicit GeomMayaHairPlugin(TeskPluginDesc* desc) : TeskStaticGeomSource(desc) {}
  ~GeomMayaHairPlugin() override;
  static void declareParams(ParamBlock<GeomMayaHairPlugin> p);

  void frameBegin(TeskRenderer* renderer) override;
  void frameEnd(TeskRenderer* renderer) override;
  BaseInstance* newInstance(MaterialInterface* material, BSDFInterface* bsdf, int renderID, PluginBase* registry,
                            LightListInterface* lightList, const Transform& tm, int objectID,
                            const char* userAttributes, int primaryVisibility) override;

  // The record for that time (within timeTolerance), read on first request.
  // Valid until the next request that adds a record, or frameEnd.
  const HairData& getHairData(double time);
  const HairSideTables& sideTables() const { return tables; }
  // Records held now.
  int recordCount() const { return hairDataTable.count(); }

  static constexpr double timeTolerance = 1e-8;
  static constexpr int tableStep = 128;

  float opacity = 1;

private:
  // Drops strands with a negative count or a vertex range past the
  // vertices (one warning), and fills firstVertex.
  void validate(HairData& data);
  void freeTables();
  void clearRecords();

  TeskPluginParameter* numHairVertices = nullptr;
  TeskPluginParameter* hairVertices = nullptr;
  TeskPluginParameter* widths = nullptr;
  TeskPluginParameter* colors = nullptr;
  TeskPluginParameter* incandescence = nullptr;
  TeskPluginParameter* transparency = nullptr;
  Table<HairData*> hairDataTable{tableStep};
  HairSideTables tables;
  ProgressCallback* log = nullptr;
};

}  // namespace TUtils
