// The OCCT twin of a SurfacePatch, the independent yardstick of the surface
// tests and benchmark (libocct-modeling-data-dev; never in a deliverable):
// the same poles, weights and knots, u as OCCT's U (row i is U index i + 1).
#pragma once
#include "geometry/nurbs/SurfacePatch.h"

#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array2OfPnt.hxx>

#include <vector>

namespace TUtils::Testing {

// A flat knot vector as OCCT's distinct knots and their multiplicities.
inline void distinctKnots(const std::vector<double>& flat, std::vector<double>& knots, std::vector<int>& mults) {
  for (double k : flat) {
    if (!knots.empty() && knots.back() == k)
      mults.back()++;
    else
      knots.push_back(k), mults.push_back(1);
  }
}

inline Handle(Geom_BSplineSurface) occtSurface(const SurfacePatch& s) {
  const int nU = s.lastRow + 1, nV = s.lastColumn + 1;
  TColgp_Array2OfPnt poles(1, nU, 1, nV);
  TColStd_Array2OfReal weights(1, nU, 1, nV);
  for (int i = 0; i < nU; i++)
    for (int j = 0; j < nV; j++) {
      const HomogeneousPoint& h = s.at(i, j);
      poles.SetValue(i + 1, j + 1, gp_Pnt(h.x / h.w, h.y / h.w, h.z / h.w));
      weights.SetValue(i + 1, j + 1, h.w);
    }
  auto toArrays = [](const std::vector<double>& flat, TColStd_Array1OfReal& k, TColStd_Array1OfInteger& m) {
    std::vector<double> knots;
    std::vector<int> mults;
    distinctKnots(flat, knots, mults);
    k.Resize(1, int(knots.size()), false);
    m.Resize(1, int(mults.size()), false);
    for (size_t i = 0; i < knots.size(); i++) k.SetValue(int(i) + 1, knots[i]), m.SetValue(int(i) + 1, mults[i]);
  };
  TColStd_Array1OfReal uk(1, 1), vk(1, 1);
  TColStd_Array1OfInteger um(1, 1), vm(1, 1);
  toArrays(s.uKnots, uk, um);
  toArrays(s.vKnots, vk, vm);
  return new Geom_BSplineSurface(poles, weights, uk, vk, um, vm, s.uDegree, s.vDegree);
}

}  // namespace TUtils::Testing
