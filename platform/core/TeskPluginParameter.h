// One parameter value the scene gave a plug-in, static or animated (keys at
// times, blended linearly between keys, held outside them). Values are read
// at a time; a list's elements by index, a nested list after openList(i)
// until closeList(). Read on one thread at a time (the frame set-up).
#pragma once
#include "framework/base/SharedArray.h"
#include "platform/core/TeskParamValue.h"

#include <map>
#include <string>
#include <vector>

namespace TUtils {

class TESK_CORE_API TeskPluginParameter {
public:
  struct Key {
    double time;
    TeskParamValue value;
  };

  TeskPluginParameter(const char* name, const TeskParamValue& value);
  // The same, taking the value over (a mesh's lists are not copied).
  TeskPluginParameter(const char* name, TeskParamValue&& value);
  // Keys in any order; an empty list is a parameter with no value.
  TeskPluginParameter(const char* name, std::vector<Key> keys);
  // A static list of ints, floats or vectors (a mesh read from a file, a
  // scene's inline list), held as one array: getCount and the list of its own
  // kind answer from it, and its elements as values (some 170 bytes each) are
  // built only when first asked for one by one or as another kind of list.
  TeskPluginParameter(const char* name, const std::vector<int>& ints);
  TeskPluginParameter(const char* name, const std::vector<float>& floats);
  TeskPluginParameter(const char* name, const std::vector<Vector>& vectors);
  ~TeskPluginParameter();
  TeskPluginParameter(const TeskPluginParameter&) = delete;
  TeskPluginParameter& operator=(const TeskPluginParameter&) = delete;

  const char* getName() const { return name.c_str(); }
  bool isAnimated() const { return keys.size() > 1; }
  // Times of the keys (one 0 for a static value).
  std::vector<double> getKeyTimes() const;

  // The type of element i (of the value itself, when single): "int",
  // "float", "bool", "vector", "color", "acolor", "matrix", "transform",
  // "string", "plugin" or "list"; null when there is no such value.
  const char* getType(int i = 0, double time = 0) const;
  // The value at the current list level: -1 for a single value, else the number of elements.
  int getCount(double time = 0) const;
  // Element i of the current list (ignored for a single value).
  int getInt(int i = 0, double time = 0) const;
  float getFloat(int i = 0, double time = 0) const;
  double getDouble(int i = 0, double time = 0) const;
  int getBool(int i = 0, double time = 0) const;
  Vector getVector(int i = 0, double time = 0) const;
  Color getColor(int i = 0, double time = 0) const;
  AColor getAColor(int i = 0, double time = 0) const;
  Matrix getMatrix(int i = 0, double time = 0) const;
  Transform getTransform(int i = 0, double time = 0) const;
  const char* getString(int i = 0, double time = 0) const;
  PluginBase* getPlugin(int i = 0, double time = 0) const;
  // The output a plug-in reference names ("" for the plug-in itself).
  const char* getPluginOutput(int i = 0, double time = 0) const;
  int isVector(int i = 0, double time = 0) const;
  int isList(int i = 0, double time = 0) const;
  // The element (or value) as it is, at the current level.
  const TeskParamValue* getValue(int i = 0, double time = 0) const;

  // Makes element i (itself a list) the current level; closeList goes back up.
  // Answers 0, changing nothing, when element i is no list.
  int openList(int i, double time = 0);
  void closeList();

  // The current list as one shared array, when every element is a number
  // (ints, floats) or a vector (vectors, colours); empty otherwise.
  SharedArray<int> getIntList(double time = 0);
  SharedArray<float> getFloatList(double time = 0);
  SharedArray<Vector> getVectorList(double time = 0);
  SharedArray<Color> getColorList(double time = 0);

private:
  const TeskParamValue& valueAt(double time) const;
  const TeskParamValue* currentLevel(double time) const;
  const TeskParamValue* element(int i, double time) const;

  void unpack() const;

  std::string name;
  // Mutable for a packed list, whose single key gets its elements on the first read.
  mutable std::vector<Key> keys;
  mutable bool packed = false;
  std::vector<int> openLists;
  mutable TeskParamValue blended;  // value between keys, rebuilt per query time
  mutable double blendedTime = 0;
  mutable bool blendedValid = false;
  std::map<std::vector<int>, SharedArray<int>> intArrays;
  std::map<std::vector<int>, SharedArray<float>> floatArrays;
  std::map<std::vector<int>, SharedArray<Vector>> vectorArrays;
  std::map<std::vector<int>, SharedArray<Color>> colorArrays;
};

}  // namespace TUtils
