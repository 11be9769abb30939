// The filter factory: point or triangle filters for triangle meshes, point
// or separable filters for quad meshes.
#include "platform/ptex/PtexPointFilter.h"
#include "platform/ptex/PtexSeparableFilter.h"
#include "platform/ptex/PtexTriangleFilter.h"

PtexFilter* PtexFilter::getFilter(PtexTexture* tx, const Options& opts) {
  auto* reader = dynamic_cast<Ptex::PtexReader*>(tx);
  if (!reader || opts.__structSize != int(sizeof(Options)) || unsigned(opts.filter) > unsigned(f_mitchell))
    return nullptr;
  if (reader->meshType() == Ptex::mt_triangle) {
    if (opts.filter == f_point) return new Ptex::PtexPointFilterTri(reader);
    return new Ptex::PtexTriangleFilter(reader, opts);
  }
  if (opts.filter == f_point) return new Ptex::PtexPointFilter(reader);
  return new Ptex::PtexSeparableFilter(reader, opts);
}
