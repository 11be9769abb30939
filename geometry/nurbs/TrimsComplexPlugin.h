// The TrimmingRegionsComplex data plug-in: every trimming region of one
// surface packed in three flat lists (`count` describes the structure, `cvs`
// holds (u, v) pairs, `knots` the knot values), decoded by
// TrimsComplexReader each time getTrims is asked; it keeps no data of its own.
//
// Encoding of `count`: R, then R regions; a region is boundaries until -1; a
// boundary is a kind (1 outer, 0 hole, any other skipped) and, for 0 and 1,
// a loop; a loop is G, then G groups; a group is curve headers (c, k, d)
// until -1. Each header takes c pairs of `cvs` and k values of `knots`.
//
// The lists are outside input: a negative R, G, c or k, or a list that ends
// before the structure `count` announces, stops the decoding with the regions
// complete so far and one warning naming the plug-in; nothing is read past a
// list and nothing is sized from a count the lists cannot back.
// Frame set-up thread only.
#pragma once
#include "framework/ParamBlock.h"
#include "framework/base/SharedArray.h"
#include "framework/base/TeskPlugin.h"
#include "geometry/nurbs/NurbsInterfaces.h"

namespace TUtils {

// One decoding of the three lists at one time.
class TrimsComplexReader {
public:
  // Takes the whole lists when all three are given (any may be null).
  TrimsComplexReader(TeskPluginParameter* count, TeskPluginParameter* cvs, TeskPluginParameter* knots, double time);
  // Empties `regions` and fills it; false when the lists were cut short or
  // gave a negative count (`regions` then holds the regions completed before).
  bool decode(TrimRegionList& regions);

private:
  bool next(int& value);
  bool readRegion(TrimRegion& region);
  bool readLoop(TrimLoop& loop);
  bool readCurve(int c, int k, int d, TrimCurve& curve);

  bool given = false;
  SharedArray<int> count;
  SharedArray<float> cvs, knots;
  int countCursor = 0, cvsCursor = 0, knotsCursor = 0;
};

class TrimsComplexPlugin : public TeskPlugin, public TrimsComplexInterface {
public:
  explicit TrimsComplexPlugin(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  static void declareParams(ParamBlock<TrimsComplexPlugin> p);

  PluginInterface* getInterface(PluginInterfaceId id) override;
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  void getTrims(TrimRegionList& regions, double time, ProgressCallback* log) override;

private:
  TeskPluginParameter* count = nullptr;
  TeskPluginParameter* cvs = nullptr;
  TeskPluginParameter* knots = nullptr;
};

}  // namespace TUtils
