/*
 * Reads one scene parameter as whatever type the caller asks for, at a given time. Nearly every
 * single-value getter goes through element, which takes the value from valueAt, follows the open
 * list path with currentLevel and picks an entry; numberOf then turns it into a number. The list
 * getters hand out whole arrays and, for static values, cache them by open list path. A packed
 * parameter starts with only such an array and an empty list, and unpack builds the elements when
 * a read needs them. Even const reads may change the unpacked elements and the blended value.
 */
#include "platform/core/TeskPluginParameter.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// valueAt answers by reference, so a parameter without keys needs an object that outlives the
// call.
const TeskParamValue noValue;

// Component k of a value as a number, or 0 when there is no value, no such component or nothing
// numeric. For the list {4, 5, 6} and k = 1 it goes to element 1 and reads that element's
// component 0, giving 5.
double numberOf(const TeskParamValue* v, int k = 0) {
  if (!v) return 0;
  if (v->isNumeric()) return k < v->numCount() ? v->num[k] : 0;
  // A list of plain numbers also reads as a vector or colour.
  if (v->kind == TeskParamValue::List && k < int(v->list.size())) return numberOf(&v->list[k]);
  return 0;
}

// Stricter than numberOf: vectors and colours have numbers too, but do not count as one number in
// an int or float list.
bool isNumber(const TeskParamValue& v) {
  return v.kind == TeskParamValue::Int || v.kind == TeskParamValue::Float || v.kind == TeskParamValue::Bool;
}

}  // namespace

TeskPluginParameter::TeskPluginParameter(const char* name, const TeskParamValue& value)
    : name(name ? name : "") {
  // One key is what makes a value static: isAnimated is false and valueAt gives this key at any
  // time.
  keys.push_back(Key{0.0, value});
}

TeskPluginParameter::TeskPluginParameter(const char* name, TeskParamValue&& value) : name(name ? name : "") {
  keys.push_back(Key{0.0, std::move(value)});
}

TeskPluginParameter::TeskPluginParameter(const char* name, std::vector<Key> keys)
    : name(name ? name : ""), keys(std::move(keys)) {
  // The sort is stable, so keys with equal times stay in the order given. `this->` is needed
  // because the argument of the same name has already been moved from.
  std::stable_sort(this->keys.begin(), this->keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
}

namespace {

template <class T>
SharedArray<T> sharedCopy(const std::vector<T>& values) {
  // The array holds its own copy, so the caller's vector need not outlive the constructor.
  SharedArray<T> out;
  out.allocate(int(values.size()));
  std::copy(values.begin(), values.end(), out.ptr());
  return out;
}

}  // namespace

// The array is the list's cached one, so the plug-in gets it as it would get
// the list's own, and the same after the elements are built.
TeskPluginParameter::TeskPluginParameter(const char* name, const std::vector<int>& ints)
    : name(name ? name : ""), packed(true) {
  // The empty list stands in until unpack fills it. The array goes under the empty path, the key
  // for the outermost list, and while packed is set exactly one of the int, float and vector maps
  // has that entry; getCount and unpack rely on this.
  keys.push_back(Key{0.0, TeskParamValue::ofList({})});
  intArrays[{}] = sharedCopy(ints);
}

TeskPluginParameter::TeskPluginParameter(const char* name, const std::vector<float>& floats)
    : name(name ? name : ""), packed(true) {
  keys.push_back(Key{0.0, TeskParamValue::ofList({})});
  floatArrays[{}] = sharedCopy(floats);
}

TeskPluginParameter::TeskPluginParameter(const char* name, const std::vector<Vector>& vectors)
    : name(name ? name : ""), packed(true) {
  keys.push_back(Key{0.0, TeskParamValue::ofList({})});
  vectorArrays[{}] = sharedCopy(vectors);
}

// Builds the elements of a packed list from its array. The array stays in its map, so a later
// request for the list's own kind still finds it there.
void TeskPluginParameter::unpack() const {
  // Cleared for good: a second run would append the elements again.
  packed = false;
  std::vector<TeskParamValue>& list = keys.front().value.list;
  auto ints = intArrays.find({});
  if (ints != intArrays.end()) {
    list.reserve(size_t(ints->second.size()));
    for (int i = 0; i < ints->second.size(); i++) list.push_back(TeskParamValue::ofInt(ints->second[i]));
  }
  auto floats = floatArrays.find({});
  if (floats != floatArrays.end()) {
    list.reserve(size_t(floats->second.size()));
    for (int i = 0; i < floats->second.size(); i++) list.push_back(TeskParamValue::ofFloat(floats->second[i]));
  }
  auto vectors = vectorArrays.find({});
  if (vectors != vectorArrays.end()) {
    list.reserve(size_t(vectors->second.size()));
    for (int i = 0; i < vectors->second.size(); i++) list.push_back(TeskParamValue::ofVector(vectors->second[i]));
  }
}

TeskPluginParameter::~TeskPluginParameter() = default;

std::vector<double> TeskPluginParameter::getKeyTimes() const {
  std::vector<double> times;
  for (const Key& k : keys) times.push_back(k.time);
  return times;
}

// The value at a time: the first key up to its time, the last key from its time on, and a blend in
// between. The reference to a blend points at the one `blended` member, so it holds only until a
// read at another time between keys overwrites it.
const TeskParamValue& TeskPluginParameter::valueAt(double time) const {
  if (packed) unpack();
  if (keys.empty()) return noValue;
  if (keys.size() == 1 || time <= keys.front().time) return keys.front().value;
  if (time >= keys.back().time) return keys.back().value;
  // Getters such as getAColor and getTransform look the element up twice at the same time; this
  // keeps their first pointer good and saves a second blend.
  if (blendedValid && blendedTime == time) return blended;
  // The time lies strictly between the first and last key here, so the search ends inside the
  // array and the two key times found differ, which keeps the division below from being by zero.
  // With keys at 1 and 3, time 1.5 gives w = 0.25.
  size_t hi = 1;
  while (keys[hi].time < time) hi++;
  const Key& a = keys[hi - 1];
  const Key& b = keys[hi];
  // A key's own time gives the key as it stands (blending would take
  // references and texts from the key before).
  if (b.time == time) return b.value;
  double w = (time - a.time) / (b.time - a.time);
  blended = blendValues(a.value, b.value, w);
  blendedTime = time;
  blendedValid = true;
  return blended;
}

// Walks the open path from the outermost value on every read, because an animated value may have
// another shape at another time. With openLists {2, 0} it gives element 0 of element 2; null means
// the path does not exist at this time.
const TeskParamValue* TeskPluginParameter::currentLevel(double time) const {
  const TeskParamValue* v = &valueAt(time);
  for (int i : openLists) {
    if (v->kind != TeskParamValue::List || i < 0 || i >= int(v->list.size())) return nullptr;
    v = &v->list[i];
  }
  return v;
}

const TeskParamValue* TeskPluginParameter::element(int i, double time) const {
  const TeskParamValue* level = currentLevel(time);
  if (!level) return nullptr;
  // A single value answers for any index, even a negative one; only lists check the range.
  if (level->kind != TeskParamValue::List) return level;
  if (i < 0 || i >= int(level->list.size())) return nullptr;
  return &level->list[i];
}

const char* TeskPluginParameter::getType(int i, double time) const {
  const TeskParamValue* v = element(i, time);
  if (!v) return nullptr;
  switch (v->kind) {
    case TeskParamValue::Int: return "int";
    case TeskParamValue::Float: return "float";
    case TeskParamValue::Bool: return "bool";
    case TeskParamValue::Vector3: return "vector";
    case TeskParamValue::Color3: return "color";
    case TeskParamValue::AColor4: return "acolor";
    case TeskParamValue::Matrix9: return "matrix";
    case TeskParamValue::Transform12: return "transform";
    case TeskParamValue::Text: return "string";
    case TeskParamValue::PluginRef: return "plugin";
    case TeskParamValue::List: return "list";
    case TeskParamValue::None: break;
  }
  return nullptr;
}

// Null levels and empty values count 0, so -1 is left to mean a single value. A packed list is
// counted from its array, without building elements.
int TeskPluginParameter::getCount(double time) const {
  // A packed list has no open level (its elements are no lists).
  if (packed) {
    if (auto ints = intArrays.find({}); ints != intArrays.end()) return ints->second.size();
    if (auto floats = floatArrays.find({}); floats != floatArrays.end()) return floats->second.size();
    return vectorArrays.find({})->second.size();
  }
  const TeskParamValue* level = currentLevel(time);
  if (!level || level->kind == TeskParamValue::None) return 0;
  return level->kind == TeskParamValue::List ? int(level->list.size()) : -1;
}

// Rounds to nearest with halves away from zero: 2.5 gives 3 and -2.5 gives -3. A missing or
// non-numeric element gives 0 here and in the next three getters.
int TeskPluginParameter::getInt(int i, double time) const { return int(std::lround(numberOf(element(i, time)))); }
float TeskPluginParameter::getFloat(int i, double time) const { return float(numberOf(element(i, time))); }
double TeskPluginParameter::getDouble(int i, double time) const { return numberOf(element(i, time)); }
int TeskPluginParameter::getBool(int i, double time) const { return numberOf(element(i, time)) != 0 ? 1 : 0; }

Vector TeskPluginParameter::getVector(int i, double time) const {
  const TeskParamValue* v = element(i, time);
  return Vector(float(numberOf(v, 0)), float(numberOf(v, 1)), float(numberOf(v, 2)));
}

Color TeskPluginParameter::getColor(int i, double time) const {
  Vector v = getVector(i, time);
  return Color(v.x, v.y, v.z);
}

AColor TeskPluginParameter::getAColor(int i, double time) const {
  const TeskParamValue* v = element(i, time);
  // Alpha comes only from a value that has a fourth component of its own; a colour, a vector or a
  // list of three numbers becomes opaque.
  bool hasAlpha = v && (v->kind == TeskParamValue::AColor4 || (v->kind == TeskParamValue::List && v->list.size() >= 4));
  return AColor(getColor(i, time), hasAlpha ? float(numberOf(v, 3)) : 1.0f);
}

Matrix TeskPluginParameter::getMatrix(int i, double time) const {
  const TeskParamValue* v = element(i, time);
  // Anything but a matrix or transform, a list of nine numbers included, gives the identity rather
  // than zeros.
  if (!v || (v->kind != TeskParamValue::Matrix9 && v->kind != TeskParamValue::Transform12)) return Matrix::identity();
  Matrix m;
  // The numbers lie in groups of three by the first index, so m[1][2] comes from num[5]. A
  // transform's first nine numbers have the same layout, and its offset follows at 9 to 11.
  for (int c = 0; c < 3; c++)
    for (int k = 0; k < 3; k++) m[c][k] = float(v->num[c * 3 + k]);
  return m;
}

Transform TeskPluginParameter::getTransform(int i, double time) const {
  const TeskParamValue* v = element(i, time);
  if (!v || (v->kind != TeskParamValue::Matrix9 && v->kind != TeskParamValue::Transform12)) return Transform::identity();
  Transform t(getMatrix(i, time), Vector(0, 0, 0));
  if (v->kind == TeskParamValue::Transform12)
    t.offs = Vector(float(v->num[9]), float(v->num[10]), float(v->num[11]));
  return t;
}

// Null for anything but a text, so callers can tell that from an empty text. The pointer leads
// into the stored or blended value and lasts no longer than it.
const char* TeskPluginParameter::getString(int i, double time) const {
  const TeskParamValue* v = element(i, time);
  return v && v->kind == TeskParamValue::Text ? v->text.c_str() : nullptr;
}

PluginBase* TeskPluginParameter::getPlugin(int i, double time) const {
  const TeskParamValue* v = element(i, time);
  return v && v->kind == TeskParamValue::PluginRef ? v->plugin : nullptr;
}

const char* TeskPluginParameter::getPluginOutput(int i, double time) const {
  const TeskParamValue* v = element(i, time);
  // Never null, unlike getString.
  return v && v->kind == TeskParamValue::PluginRef ? v->text.c_str() : "";
}

int TeskPluginParameter::isVector(int i, double time) const {
  const TeskParamValue* v = element(i, time);
  return v && v->kind == TeskParamValue::Vector3 ? 1 : 0;
}

int TeskPluginParameter::isList(int i, double time) const {
  const TeskParamValue* v = element(i, time);
  return v && v->kind == TeskParamValue::List ? 1 : 0;
}

const TeskParamValue* TeskPluginParameter::getValue(int i, double time) const { return element(i, time); }

// The check holds for the given time only; a later read at another time walks the path afresh and
// may find nothing there.
int TeskPluginParameter::openList(int i, double time) {
  const TeskParamValue* level = currentLevel(time);
  if (!level || level->kind != TeskParamValue::List || i < 0 || i >= int(level->list.size()) ||
      level->list[i].kind != TeskParamValue::List)
    return 0;
  openLists.push_back(i);
  return 1;
}

void TeskPluginParameter::closeList() {
  // With no list open this does nothing, so a surplus call cannot go above the outermost value.
  if (!openLists.empty()) openLists.pop_back();
}

namespace {

// The list `level` as one shared array when `accept` takes every element,
// converted by `convert`; static values are kept in `cache` under the open
// list path, so later calls share the same array.
template <class T, class Accept, class Convert>
SharedArray<T> sharedList(const TeskParamValue* level, bool animated, std::map<std::vector<int>, SharedArray<T>>& cache,
                          const std::vector<int>& path, Accept accept, Convert convert) {
  SharedArray<T> result;
  if (!level || level->kind != TeskParamValue::List) return result;
  // An animated list is converted on every call, since the cache key holds the path but not the
  // time.
  if (!animated) {
    auto cached = cache.find(path);
    if (cached != cache.end()) return cached->second;
  }
  for (const TeskParamValue& v : level->list)
    if (!accept(v)) return result;
  SharedArray<T> fresh;
  fresh.allocate(int(level->list.size()));
  for (size_t k = 0; k < level->list.size(); k++) fresh[int(k)] = convert(level->list[k].num);
  if (!animated) cache[path] = fresh;
  return fresh;
}

}  // namespace

// A packed list of another kind answers as its elements would: a float
// list's numbers round to ints, a vector list has no numbers.
SharedArray<int> TeskPluginParameter::getIntList(double time) {
  if (packed) {
    if (auto ints = intArrays.find({}); ints != intArrays.end()) return ints->second;
    // Neither ints nor floats means packed vectors, which isNumber would refuse one by one, so the
    // empty answer needs no unpacking.
    if (floatArrays.find({}) == floatArrays.end()) return SharedArray<int>();
    unpack();
  }
  return sharedList(currentLevel(time), isAnimated(), intArrays, openLists, isNumber,
                    [](const double* n) { return int(std::lround(n[0])); });
}

SharedArray<float> TeskPluginParameter::getFloatList(double time) {
  if (packed) {
    if (auto floats = floatArrays.find({}); floats != floatArrays.end()) return floats->second;
    // Only an int list goes on to be unpacked and converted; the float array is then cached beside
    // the int one.
    if (intArrays.find({}) == intArrays.end()) return SharedArray<float>();
    unpack();
  }
  return sharedList(currentLevel(time), isAnimated(), floatArrays, openLists, isNumber,
                    [](const double* n) { return float(n[0]); });
}

SharedArray<Vector> TeskPluginParameter::getVectorList(double time) {
  if (packed) {
    // Packed numbers could never pass as vectors, so they too answer empty without being unpacked.
    auto vectors = vectorArrays.find({});
    return vectors != vectorArrays.end() ? vectors->second : SharedArray<Vector>();
  }
  return sharedList(
      currentLevel(time), isAnimated(), vectorArrays, openLists,
      [](const TeskParamValue& v) { return v.kind == TeskParamValue::Vector3 || v.kind == TeskParamValue::Color3; },
      [](const double* n) { return Vector(float(n[0]), float(n[1]), float(n[2])); });
}

SharedArray<Color> TeskPluginParameter::getColorList(double time) {
  // No constructor stores a colour array, so even packed vectors must become elements first; they
  // are then converted, while a list of numbers fails at its first element.
  if (packed) unpack();
  return sharedList(
      currentLevel(time), isAnimated(), colorArrays, openLists,
      [](const TeskParamValue& v) { return v.kind == TeskParamValue::Vector3 || v.kind == TeskParamValue::Color3; },
      [](const double* n) { return Color(float(n[0]), float(n[1]), float(n[2])); });
}

}  // namespace TUtils
