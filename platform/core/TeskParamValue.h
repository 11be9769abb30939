// A parameter value as the scene gives it: a number, bool, vector, colour,
// matrix, transform, text, plug-in reference or a list of values.
#pragma once
#include "framework/base/Matrix.h"
#include "framework/base/TeskCoreApi.h"

#include <string>
#include <vector>

class PluginBase;

namespace TUtils {

struct TESK_CORE_API TeskParamValue {
  enum Kind { None, Int, Float, Bool, Vector3, Color3, AColor4, Matrix9, Transform12, Text, PluginRef, List };

  Kind kind = None;
  double num[12] = {};          // the numbers of every numeric kind, in order
  std::string text;             // a Text; for a PluginRef the output's name, or empty
  PluginBase* plugin = nullptr; // a PluginRef's target (not owned)
  std::vector<TeskParamValue> list;

  static TeskParamValue ofInt(int v);
  static TeskParamValue ofFloat(double v);
  static TeskParamValue ofBool(bool v);
  static TeskParamValue ofVector(const Vector& v);
  static TeskParamValue ofColor(const Color& c);
  static TeskParamValue ofAColor(const AColor& c);
  static TeskParamValue ofMatrix(const Matrix& m);
  static TeskParamValue ofTransform(const Transform& t);
  static TeskParamValue ofText(const std::string& s);
  static TeskParamValue ofPlugin(PluginBase* p, const std::string& output = std::string());
  static TeskParamValue ofList(std::vector<TeskParamValue> items);
  // Lists of plain values, as scene files and tests give mesh data.
  static TeskParamValue ofVectorList(const std::vector<Vector>& values);
  static TeskParamValue ofIntList(const std::vector<int>& values);

  bool isNumeric() const { return kind >= Int && kind <= Transform12; }
  // How many numbers the kind carries (1 for Int, Float, Bool).
  int numCount() const;
};

// Linear blend of two values of one shape (numbers elementwise, lists item by
// item); values that cannot blend hold the earlier one, `a`.
TESK_CORE_API TeskParamValue blendValues(const TeskParamValue& a, const TeskParamValue& b, double w);

}  // namespace TUtils
