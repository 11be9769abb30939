// Reading a list parameter of the hair plug-ins at a time: the parameter's
// own shared list when it has one, else its elements one by one; empty for
// an absent parameter or one with no elements. Control thread only.
#pragma once
#include "framework/base/SharedArray.h"
#include "platform/core/TeskPluginParameter.h"

namespace TUtils {

template <class T, class Shared, class Element>
SharedArray<T> readListParam(TeskPluginParameter* param, double time, Shared shared, Element element) {
  SharedArray<T> out;
  if (!param) return out;
  out = (param->*shared)(time);
  if (!out.empty()) return out;
  const int n = param->getCount(time);
  if (n < 1) return out;
  out.allocate(n);
  for (int i = 0; i < n; i++) out[i] = (param->*element)(i, time);
  return out;
}

}  // namespace TUtils
