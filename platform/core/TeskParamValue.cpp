/*
 * Builds tagged parameter values and blends them between two states. The makers set the kind
 * together with the field it uses, and numeric kinds share the num array in a fixed order that
 * numCount measures. blendValues relies on that layout to mix numbers without knowing what they
 * mean.
 */
#include "platform/core/TeskParamValue.h"

namespace TUtils {

int TeskParamValue::numCount() const {
  switch (kind) {
    case Int:
    case Float:
    case Bool: return 1;
    case Vector3:
    case Color3: return 3;
    case AColor4: return 4;
    case Matrix9: return 9;
    case Transform12: return 12;
    // None, Text, PluginRef and List carry nothing in num.
    default: return 0;
  }
}

// Fills num from the front and leaves the rest zero; the list must not exceed the array's twelve
// places.
static TeskParamValue numeric(TeskParamValue::Kind kind, std::initializer_list<double> values) {
  TeskParamValue v;
  v.kind = kind;
  int i = 0;
  for (double x : values) v.num[i++] = x;
  return v;
}

TeskParamValue TeskParamValue::ofInt(int x) { return numeric(Int, {double(x)}); }
TeskParamValue TeskParamValue::ofFloat(double x) { return numeric(Float, {x}); }
TeskParamValue TeskParamValue::ofBool(bool x) { return numeric(Bool, {x ? 1.0 : 0.0}); }
TeskParamValue TeskParamValue::ofVector(const Vector& x) { return numeric(Vector3, {x.x, x.y, x.z}); }
TeskParamValue TeskParamValue::ofColor(const Color& c) { return numeric(Color3, {c.r, c.g, c.b}); }
TeskParamValue TeskParamValue::ofAColor(const AColor& c) { return numeric(AColor4, {c.color.r, c.color.g, c.color.b, c.alpha}); }

TeskParamValue TeskParamValue::ofMatrix(const Matrix& m) {
  TeskParamValue v;
  v.kind = Matrix9;
  // Element m[c][k] lands at c * 3 + k, so m[1][2] is num[5].
  for (int c = 0; c < 3; c++)
    for (int k = 0; k < 3; k++) v.num[c * 3 + k] = m[c][k];
  return v;
}

TeskParamValue TeskParamValue::ofTransform(const Transform& t) {
  // The matrix takes num[0] to num[8] and the offset follows in num[9] to num[11], which is why
  // the kind is changed afterwards.
  TeskParamValue v = ofMatrix(t.m);
  v.kind = Transform12;
  for (int k = 0; k < 3; k++) v.num[9 + k] = t.offs[k];
  return v;
}

TeskParamValue TeskParamValue::ofText(const std::string& s) {
  TeskParamValue v;
  v.kind = Text;
  v.text = s;
  return v;
}

TeskParamValue TeskParamValue::ofPlugin(PluginBase* p, const std::string& output) {
  TeskParamValue v;
  v.kind = PluginRef;
  v.plugin = p;
  v.text = output;
  return v;
}

TeskParamValue TeskParamValue::ofVectorList(const std::vector<Vector>& values) {
  std::vector<TeskParamValue> items;
  items.reserve(values.size());
  for (const Vector& x : values) items.push_back(ofVector(x));
  return ofList(std::move(items));
}

TeskParamValue TeskParamValue::ofIntList(const std::vector<int>& values) {
  std::vector<TeskParamValue> items;
  items.reserve(values.size());
  for (int x : values) items.push_back(ofInt(x));
  return ofList(std::move(items));
}

TeskParamValue TeskParamValue::ofList(std::vector<TeskParamValue> items) {
  TeskParamValue v;
  v.kind = List;
  v.list = std::move(items);
  return v;
}

TeskParamValue blendValues(const TeskParamValue& a, const TeskParamValue& b, double w) {
  // Kinds must match exactly: a Vector3 and a Color3 do not blend although both hold three
  // numbers.
  if (a.kind != b.kind) return a;
  if (a.kind == TeskParamValue::List) {
    if (a.list.size() != b.list.size()) return a;
    TeskParamValue out = a;
    // Items blend independently, so one that cannot blend keeps its value from a while its
    // neighbours still move.
    for (size_t i = 0; i < a.list.size(); i++) out.list[i] = blendValues(a.list[i], b.list[i], w);
    return out;
  }
  // Bool and Int hold a for every w, so they never take fractional values.
  if (!a.isNumeric() || a.kind == TeskParamValue::Bool || a.kind == TeskParamValue::Int) return a;
  TeskParamValue out = a;
  // From 2 to 6 with w = 0.25 this gives 3. The weight is not clamped, so a w outside 0..1
  // extrapolates.
  for (int i = 0; i < a.numCount(); i++) out.num[i] = a.num[i] + (b.num[i] - a.num[i]) * w;
  return out;
}

}  // namespace TUtils
