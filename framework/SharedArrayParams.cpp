/*
 * Fills a shared array from a plug-in parameter, for vectors, floats, colours and integers. The
 * specialisations differ only in the pair of getters they hand to one template, which prefers the
 * parameter's whole list and otherwise collects the elements one by one.
 */
#include "framework/base/SharedArray.h"
#include "platform/core/TeskPluginParameter.h"

namespace TUtils {

namespace {

template <class T, class Shared, class Element>
void readSharedList(SharedArray<T>& out, TeskPluginParameter* param, double time, Shared shared, Element element) {
  if (!param) {
    out.release();
    return;
  }
  out = (param->*shared)(time);
  // An empty list does not yet mean no values: if getCount then answers 3, elements 0, 1 and 2 are
  // read singly. A count below 1 leaves the output empty.
  if (!out.empty()) return;
  const int n = param->getCount(time);
  if (n < 1) return;
  SharedArray<T> filled;
  filled.allocate(n);
  for (int i = 0; i < n; i++) filled[i] = (param->*element)(i, time);
  out = filled;
}

}  // namespace

using P = TeskPluginParameter;

template <>
void SharedArray<Vector>::readParam(SharedArray<Vector>& out, TeskPluginParameter* param, double time) {
  readSharedList(out, param, time, &P::getVectorList, &P::getVector);
}
template <>
void SharedArray<float>::readParam(SharedArray<float>& out, TeskPluginParameter* param, double time) {
  readSharedList(out, param, time, &P::getFloatList, &P::getFloat);
}
template <>
void SharedArray<Color>::readParam(SharedArray<Color>& out, TeskPluginParameter* param, double time) {
  readSharedList(out, param, time, &P::getColorList, &P::getColor);
}
template <>
void SharedArray<int>::readParam(SharedArray<int>& out, TeskPluginParameter* param, double time) {
  readSharedList(out, param, time, &P::getIntList, &P::getInt);
}

}  // namespace TUtils
