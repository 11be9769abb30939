#include "platform/renderer/SceneFile.h"

#include "framework/base/RegularFile.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/AssetPath.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/meshio/ObjMesh.h"
#include "platform/meshio/QuotedText.h"
#include "platform/renderer/HostSceneEntries.h"
#include "platform/renderer/JsonReader.h"
#include "tools/paramdump/PluginManager.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace TUtils {

using json = nlohmann::json;

namespace {

// Thrown with the message of the first problem; caught by loadScene.
struct SceneError {
  std::string message;
};

// Containers nested deeper than this are refused while the file is parsed.
constexpr int maxNesting = 256;

struct Context {
  std::string file;
  std::string plugin;
  std::string param;
  const std::map<std::string, Plugin*>* names;
  std::string section;  // outside a plug-in: the keys that lead to the value, as "\"render\", \"camera\""
  std::string type;     // the plug-in's class, once its parameters are read

  [[noreturn]] void fail(const std::string& what) const {
    std::string where = file;
    if (!plugin.empty()) where += ": plugin \"" + cutQuoted(plugin) + "\"";
    else if (!section.empty()) where += ": " + section;
    if (!param.empty()) where += ", parameter \"" + cutQuoted(param) + "\"";
    throw SceneError{where + ": " + what};
  }
};

// A value as the message quotes it: long lists and texts are cut.
std::string quote(const json& v) {
  std::string text;
  if (v.is_array() && v.size() > 8) {
    json head = json::array();
    for (size_t i = 0; i < 8; i++) head.push_back(v[i]);
    text = head.dump();
    text.insert(text.size() - 1, ",...");
  } else if (v.is_object() && v.size() > 8) {
    text = "{...}";
  } else {
    text = v.dump();
  }
  return cutQuoted(text);
}

size_t editDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); j++) row[j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); j++) {
      const size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// Refuses every key of `object` that is not one of `known`, naming the nearest known one.
void checkKeys(const json& object, std::initializer_list<const char*> known, const Context& c) {
  for (auto it = object.begin(); it != object.end(); ++it) {
    const std::string& key = it.key();
    const char* nearest = nullptr;
    size_t best = SIZE_MAX;
    for (const char* k : known) {
      if (key == k) {
        best = 0;
        break;
      }
      const size_t d = editDistance(key, k);
      if (d < best) best = d, nearest = k;
    }
    if (best == 0) continue;
    c.fail("unknown key " + quote(json(key)) + " (did you mean \"" + nearest + "\"?)");
  }
}

bool isReference(const json& v) { return v.is_string() && !v.get<std::string>().empty() && v.get<std::string>()[0] == '@'; }

TeskParamValue reference(const json& v, const Context& c) {
  std::string text = v.get<std::string>().substr(1);
  std::string output;
  size_t sep = text.find("::");
  if (sep != std::string::npos) {
    output = text.substr(sep + 2);
    text = text.substr(0, sep);
  }
  auto it = c.names->find(text);
  if (it == c.names->end()) c.fail("refers to \"@" + cutQuoted(text) + "\", which the scene does not define");
  return TeskParamValue::ofPlugin(it->second, output);
}

double number(const json& v, const Context& c, const char* expected) {
  if (v.is_number()) return v.get<double>();
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  c.fail(std::string("expected ") + expected + ", got " + quote(v));
}

// A value for a float: finite and within the float range.
float floatOf(const json& v, const Context& c, const char* expected) {
  const double n = number(v, c, expected);
  if (!(std::fabs(n) <= double(FLT_MAX))) c.fail(quote(v) + " is beyond the float range");
  return float(n);
}

// A whole number within the int range; fractions and larger values are refused.
int intOf(const json& v, const Context& c) {
  if (v.is_number_integer()) {
    if (v.is_number_unsigned() ? v.get<uint64_t>() > uint64_t(INT_MAX)
                               : v.get<int64_t>() < INT_MIN || v.get<int64_t>() > INT_MAX)
      c.fail(quote(v) + " is beyond the integer range");
    return int(v.get<int64_t>());
  }
  const double n = number(v, c, "an integer");
  if (n != std::floor(n)) c.fail("expected an integer, got " + quote(v));
  if (n < double(INT_MIN) || n > double(INT_MAX)) c.fail(quote(v) + " is beyond the integer range");
  return int(n);
}

std::vector<float> floats(const json& v, size_t minCount, size_t maxCount, const Context& c, const char* expected) {
  if (!v.is_array() || v.size() < minCount || v.size() > maxCount) c.fail(std::string("expected ") + expected + ", got " + quote(v));
  std::vector<float> out;
  out.reserve(v.size());
  for (const json& x : v) out.push_back(floatOf(x, c, expected));
  return out;
}

// Three numbers as a vector, read as floats() reads them but without a
// vector of its own (a list of vectors may hold millions).
Vector vectorOf(const json& v, const Context& c, const char* expected) {
  if (!v.is_array() || v.size() != 3) c.fail(std::string("expected ") + expected + ", got " + quote(v));
  return Vector(floatOf(v[0], c, expected), floatOf(v[1], c, expected), floatOf(v[2], c, expected));
}

// The system's matrices are three columns: {"matrix": [[c0], [c1], [c2]], "offset": [x, y, z]}.
Transform transformOf(const json& v, const Context& c) {
  if (!v.is_object() || !v.contains("matrix")) c.fail("expected a transform {\"matrix\": [[...],[...],[...]], \"offset\": [...]}");
  checkKeys(v, {"matrix", "offset"}, c);
  const json& m = v["matrix"];
  if (!m.is_array() || m.size() != 3) c.fail("expected three matrix columns");
  Transform t = Transform::identity();
  for (int col = 0; col < 3; col++) {
    std::vector<float> n = floats(m[size_t(col)], 3, 3, c, "a matrix column of three numbers");
    t.m[col] = Vector(n[0], n[1], n[2]);
  }
  if (v.contains("offset")) {
    std::vector<float> o = floats(v["offset"], 3, 3, c, "an offset of three numbers");
    t.offs = Vector(o[0], o[1], o[2]);
  }
  return t;
}

// A list whose every element is an array of three numbers reads as a list of vectors.
bool isVectorList(const json& v) {
  if (!v.is_array() || v.empty()) return false;
  for (const json& x : v)
    if (!x.is_array() || x.size() != 3 || !x[0].is_number() || !x[1].is_number() || !x[2].is_number()) return false;
  return true;
}

TeskParamValue generic(const json& v, const Context& c) {
  if (isReference(v)) return reference(v, c);
  if (v.is_boolean()) return TeskParamValue::ofBool(v.get<bool>());
  if (v.is_number_integer()) return TeskParamValue::ofInt(intOf(v, c));
  // Plug-ins read an untyped number as a float: it must be one.
  if (v.is_number()) return TeskParamValue::ofFloat(floatOf(v, c, "a number"));
  if (v.is_string()) return TeskParamValue::ofText(v.get<std::string>());
  if (v.is_object() && v.contains("matrix")) return TeskParamValue::ofTransform(transformOf(v, c));
  if (v.is_array()) {
    std::vector<TeskParamValue> items;
    bool vectors = isVectorList(v);
    for (const json& x : v) {
      if (vectors) {
        std::vector<float> n = floats(x, 3, 3, c, "a vector");
        items.push_back(TeskParamValue::ofVector(Vector(n[0], n[1], n[2])));
      } else {
        items.push_back(generic(x, c));
      }
    }
    return TeskParamValue::ofList(std::move(items));
  }
  c.fail("cannot read the value " + quote(v));
}

// One value of a parameter of the declared type.
TeskParamValue single(const json& v, int type, const Context& c) {
  switch (type) {
    case PARAM_INT: return TeskParamValue::ofInt(intOf(v, c));
    case PARAM_BOOL:
      if (!v.is_boolean() && !v.is_number()) c.fail("expected true or false, got " + quote(v));
      return TeskParamValue::ofBool(number(v, c, "true or false") != 0);
    case PARAM_FLOAT: return TeskParamValue::ofFloat(floatOf(v, c, "a number"));
    case PARAM_DOUBLE: return TeskParamValue::ofFloat(number(v, c, "a number"));
    case PARAM_VECTOR: return TeskParamValue::ofVector(vectorOf(v, c, "a vector of three numbers"));
    case PARAM_COLOR: {
      std::vector<float> n = floats(v, 3, 3, c, "a colour of three numbers");
      return TeskParamValue::ofColor(Color(n[0], n[1], n[2]));
    }
    case PARAM_ACOLOR: {
      std::vector<float> n = floats(v, 3, 4, c, "a colour of three or four numbers");
      return TeskParamValue::ofAColor(AColor(n[0], n[1], n[2], n.size() > 3 ? n[3] : 1.0f));
    }
    case PARAM_MATRIX: {
      Transform t = transformOf(json{{"matrix", v}}, c);
      return TeskParamValue::ofMatrix(t.m);
    }
    case PARAM_TRANSFORM: return TeskParamValue::ofTransform(transformOf(v, c));
    case PARAM_STRING:
      if (!v.is_string()) c.fail("expected a string, got " + quote(v));
      return TeskParamValue::ofText(v.get<std::string>());
    case PARAM_PLUGIN:
      if (!isReference(v)) c.fail("expected a plug-in reference \"@name\", got " + quote(v));
      return reference(v, c);
    case PARAM_LIST: return generic(v, c);
    default:
      if (isTextureParameterType(type)) {
        if (isReference(v)) return reference(v, c);
        // A plain value stands for a constant texture.
        if (type == PARAM_TEXTURE) return single(v, PARAM_ACOLOR, c);
        if (type == PARAM_TEXTURE_FLOAT) return single(v, PARAM_FLOAT, c);
        if (type == PARAM_TEXTURE_INT) return single(v, PARAM_INT, c);
        if (type == PARAM_TEXTURE_VECTOR) return single(v, PARAM_VECTOR, c);
        if (type == PARAM_TEXTURE_TRANSFORM) return single(v, PARAM_TRANSFORM, c);
        c.fail("expected a plug-in reference \"@name\", got " + quote(v));
      }
      c.fail("cannot be given in a scene");
  }
}

// One parameter of one class.
struct ClassParam {
  const char* type;
  const char* param;
};

bool listed(const ClassParam* table, size_t n, const Context& c) {
  for (size_t i = 0; i < n; i++)
    if (c.type == table[i].type && c.param == table[i].param) return true;
  return false;
}

// The single-number parameters whose classes read a list given to them index
// by index (a gradient's key positions and interpolations, one per colour).
// Any other single number takes one number: a list there is refused.
constexpr ClassParam indexedNumbers[] = {
    {"TexGradRamp", "positions"},
    {"TexGradRamp", "interpolation"},
    {"TexZanbarGrad", "positions"},
    {"MtlMayaRamp", "color_interpolations"},
    {"MtlMayaRamp", "transp_interpolations"},
    {"MtlMayaRamp", "incan_interpolations"},
    {"MtlMayaRamp", "specular_interpolations"},
    {"MtlMayaRamp", "environm_interpolations"},
    {"MtlMayaRamp", "specularRollOff_interpolations"},
    {"MtlMayaRamp", "reflectivity_interpolations"}};

bool readsIndexByIndex(const Context& c) { return listed(indexedNumbers, std::size(indexedNumbers), c); }

// The single plug-in parameters whose classes read a list of references given
// to them (a trimming region's outer loop of curves); any other single
// reference takes one "@name": a list there is refused.
constexpr ClassParam referenceLists[] = {{"TrimmingRegion", "outerCurve"}};

bool readsReferenceList(const Context& c) { return listed(referenceLists, std::size(referenceLists), c); }

// An element of a list of `type` that is itself a list (a row of vectors,
// of numbers or of plug-ins): an array, except for a vector, which is an
// array of numbers, so that only an array of arrays (or an empty one) is a row.
bool isInnerList(const json& x, int type) {
  if (!x.is_array()) return false;
  if (type == PARAM_VECTOR) return x.empty() || x[0].is_array();
  return type == PARAM_FLOAT || type == PARAM_PLUGIN;
}

// A list of values of the declared type; its elements that are lists are
// read as lists of the same type (one row per element).
TeskParamValue listOf(const json& v, int type, const Context& c) {
  std::vector<TeskParamValue> items;
  items.reserve(v.size());
  for (const json& x : v) items.push_back(isInnerList(x, type) ? listOf(x, type, c) : single(x, type, c));
  return TeskParamValue::ofList(std::move(items));
}

TeskParamValue valueOf(const json& v, const TeskParameterDescRecord& r, const Context& c) {
  if (r.type == PARAM_LIST) return generic(v, c);
  if (r.count == -1 && r.type == PARAM_PLUGIN && v.is_array() && readsReferenceList(c)) return listOf(v, r.type, c);
  const bool numberList = (r.type == PARAM_FLOAT || r.type == PARAM_INT) && v.is_array();
  if (r.count == -1 && numberList && !readsIndexByIndex(c))
    c.fail("expected " + std::string(r.type == PARAM_INT ? "an integer" : "a number") + ", got " + quote(v) +
           " (a list is taken only by " + indexedNumbers[0].type + "." + indexedNumbers[0].param +
           " and the other parameters that read one index by index)");
  if (r.count == -1 && !numberList) return single(v, r.type, c);
  if (!v.is_array()) c.fail("expected a list, got " + quote(v));
  if (r.count > 0 && int(v.size()) != r.count)
    c.fail("expected a list of " + std::to_string(r.count) + " values, got " + std::to_string(v.size()));
  if (r.count == 0) return listOf(v, r.type, c);
  std::vector<TeskParamValue> items;
  items.reserve(v.size());
  for (const json& x : v) items.push_back(single(x, r.type, c));
  return TeskParamValue::ofList(std::move(items));
}

// A static list of ints, floats or vectors without rows, as the parameter's
// one packed array: as values its elements would cost some 170 bytes each,
// and a mesh or curve given inline has millions. Each element is read and
// refused as single() would. Null for any other value (valueOf reads it).
TeskPluginParameter* packedList(const std::string& name, const json& v, const TeskParameterDescRecord& r,
                                const Context& c) {
  if (r.count != 0 || !v.is_array() || v.empty()) return nullptr;
  if (r.type == PARAM_INT) {
    std::vector<int> ints;
    ints.reserve(v.size());
    for (const json& x : v) ints.push_back(intOf(x, c));
    return new TeskPluginParameter(name.c_str(), ints);
  }
  if (r.type != PARAM_FLOAT && r.type != PARAM_VECTOR) return nullptr;
  for (const json& x : v)
    if (isInnerList(x, r.type)) return nullptr;
  if (r.type == PARAM_FLOAT) {
    std::vector<float> floats;
    floats.reserve(v.size());
    for (const json& x : v) floats.push_back(floatOf(x, c, "a number"));
    return new TeskPluginParameter(name.c_str(), floats);
  }
  std::vector<Vector> vectors;
  vectors.reserve(v.size());
  for (const json& x : v) vectors.push_back(vectorOf(x, c, "a vector of three numbers"));
  return new TeskPluginParameter(name.c_str(), vectors);
}

TeskPluginParameter* parameterOf(const std::string& name, const json& v, const TeskParameterDescRecord& r,
                                 const Context& c) {
  if (TeskPluginParameter* packed = packedList(name, v, r, c)) return packed;
  if (v.is_object() && v.contains("keys")) {
    checkKeys(v, {"keys"}, c);
    const json& keys = v["keys"];
    if (!keys.is_array() || keys.empty()) c.fail("expected \"keys\": [[time, value], ...]");
    std::vector<TeskPluginParameter::Key> out;
    for (const json& k : keys) {
      if (!k.is_array() || k.size() != 2 || !k[0].is_number()) c.fail("expected a key [time, value], got " + quote(k));
      out.push_back({k[0].get<double>(), valueOf(k[1], r, c)});
    }
    return new TeskPluginParameter(name.c_str(), std::move(out));
  }
  return new TeskPluginParameter(name.c_str(), valueOf(v, r, c));
}

// A list an OBJ file gives a mesh parameter, as the reader holds it.
struct ObjList {
  enum Kind { Vectors, Ints, MapChannel } kind;
  const std::vector<Vector>* vectors = nullptr;  // Vectors, and a map channel's vertices
  const std::vector<int>* ints = nullptr;        // Ints, and a map channel's faces
};

json jsonOf(const std::vector<Vector>& v) {
  json out = json::array();
  for (const Vector& x : v) out.push_back({x.x, x.y, x.z});
  return out;
}

// The list as the parameter the plug-in declares. The usual declarations get
// the reader's arrays as they are: a detour through JSON would cost more than
// reading the file. Any other reads the list as the same list in "params" would.
TeskPluginParameter* objParameter(const std::string& name, const ObjList& l, const TeskParameterDescRecord& r,
                                  const Context& c) {
  if (l.kind == ObjList::Vectors) {
    if (r.type == PARAM_VECTOR && r.count == 0) return new TeskPluginParameter(name.c_str(), *l.vectors);
    return parameterOf(name, jsonOf(*l.vectors), r, c);
  }
  if (l.kind == ObjList::Ints) {
    if (r.type == PARAM_INT && r.count == 0) return new TeskPluginParameter(name.c_str(), *l.ints);
    return parameterOf(name, json(*l.ints), r, c);
  }
  // A map channel: [[1, vertices, faces]].
  if (r.type == PARAM_LIST)
    return new TeskPluginParameter(name.c_str(), TeskParamValue::ofList({TeskParamValue::ofList(
                                                     {TeskParamValue::ofInt(1), TeskParamValue::ofVectorList(*l.vectors),
                                                      TeskParamValue::ofIntList(*l.ints)})}));
  return parameterOf(name, json::array({json::array({1, jsonOf(*l.vectors), *l.ints})}), r, c);
}

// The mesh parameters of a Wavefront OBJ file. A plug-in that declares
// "origFaces" (a texture that maps render triangles to the file's polygons)
// gets the vertices, the polygons (origFaces, origFacesDegree) and the
// triangles, in the order a mesh gets them from the same file; any other the
// mesh parameters. The lists point into `mesh`.
std::map<std::string, ObjList> meshFromObj(const std::string& file, const json& params, const TeskParameterListDesc* desc,
                                           ObjMesh& mesh, Context c) {
  const bool polygons = desc && desc->findParam("origFaces") >= 0;
  const std::initializer_list<const char*> meshKeys = {"vertices", "faces",        "normals",
                                                       "faceNormals", "map_channels", "edge_visibility"};
  const std::initializer_list<const char*> polygonKeys = {"vertices", "faces", "origFaces", "origFacesDegree"};
  for (const char* key : polygons ? polygonKeys : meshKeys)
    if (params.contains(key)) {
      c.param = key;
      c.fail("given both in \"params\" and by the \"obj\" file");
    }
  std::string error;
  if (!readObjMesh(file, mesh, error)) c.fail(error);
  std::map<std::string, ObjList> lists;
  lists["vertices"] = {ObjList::Vectors, &mesh.vertices};
  lists["faces"] = {ObjList::Ints, nullptr, &mesh.faces};
  if (polygons) {
    lists["origFaces"] = {ObjList::Ints, nullptr, &mesh.polygonVertices};
    lists["origFacesDegree"] = {ObjList::Ints, nullptr, &mesh.polygonDegrees};
    return lists;
  }
  if (!mesh.normalFaces.empty()) {
    lists["normals"] = {ObjList::Vectors, &mesh.normals};
    lists["faceNormals"] = {ObjList::Ints, nullptr, &mesh.normalFaces};
  }
  if (!mesh.uvFaces.empty()) lists["map_channels"] = {ObjList::MapChannel, &mesh.uvs, &mesh.uvFaces};
  // A mesh without the parameter takes every edge as visible.
  if (desc && desc->findParam("edge_visibility") >= 0)
    lists["edge_visibility"] = {ObjList::Ints, nullptr, &mesh.edgeVisibility};
  return lists;
}

void readRender(const json& r, SceneRender& render, Context c) {
  c.section = "\"render\"";
  if (!r.is_object()) c.fail("expected an object {\"width\": ..., \"camera\": {...}}, got " + quote(r));
  checkKeys(r, {"width", "height", "samples", "seed", "frame", "jitter", "light_evaluation", "light_mis", "filter_textures",
                "sub_bsdfs", "output", "channels", "camera", "max_expanded", "throw_at_touch"},
            c);
  auto integer = [&](const char* key, int& out) {
    if (!r.contains(key)) return;
    Context k = c;
    k.section += std::string(", \"") + key + "\"";
    const json& v = r[key];
    const int n = intOf(v, k);
    if (n < 1 || n > 65536) c.fail(std::string("\"") + key + "\" must be a whole number from 1 to 65536, not " + quote(v));
    out = n;
  };
  integer("width", render.width);
  integer("height", render.height);
  integer("samples", render.samples);
  if (r.contains("seed")) {
    Context k = c;
    k.section += ", \"seed\"";
    render.seed = intOf(r["seed"], k);
  }
  if (r.contains("frame")) {
    Context k = c;
    k.section += ", \"frame\"";
    render.frame = intOf(r["frame"], k);
  }
  auto atLeast = [&](const char* key, int least, int& out) {
    if (!r.contains(key)) return;
    Context k = c;
    k.section += std::string(", \"") + key + "\"";
    const int n = intOf(r[key], k);
    if (n < least)
      c.fail(std::string("\"") + key + "\" must be a whole number of at least " + std::to_string(least) + ", not " +
             quote(r[key]));
    out = n;
  };
  atLeast("max_expanded", 0, render.maxExpanded);
  atLeast("throw_at_touch", 1, render.throwAtTouch);
  if (r.contains("jitter")) {
    if (!r["jitter"].is_boolean()) c.fail("\"jitter\" must be true or false, got " + quote(r["jitter"]));
    render.jitter = r["jitter"].get<bool>();
  }
  if (r.contains("light_mis")) {
    if (!r["light_mis"].is_boolean()) c.fail("\"light_mis\" must be true or false, got " + quote(r["light_mis"]));
    render.lightMIS = r["light_mis"].get<bool>();
  }
  if (r.contains("sub_bsdfs")) {
    if (!r["sub_bsdfs"].is_boolean()) c.fail("\"sub_bsdfs\" must be true or false, got " + quote(r["sub_bsdfs"]));
    render.subBSDFs = r["sub_bsdfs"].get<bool>();
  }
  if (r.contains("filter_textures")) {
    if (!r["filter_textures"].is_boolean())
      c.fail("\"filter_textures\" must be true or false, got " + quote(r["filter_textures"]));
    render.filterTextures = r["filter_textures"].get<bool>();
  }
  if (r.contains("light_evaluation")) {
    const json& e = r["light_evaluation"];
    if (!e.is_string() || (e != "illuminate" && e != "samplers"))
      c.fail("\"light_evaluation\" must be \"illuminate\" or \"samplers\"");
    render.lightSamplers = e == "samplers";
  }
  if (r.contains("output")) {
    if (!r["output"].is_string()) c.fail("\"output\" must be a file name");
    render.output = r["output"].get<std::string>();
  }
  if (r.contains("channels")) {
    Context k = c;
    k.section += ", \"channels\"";
    const json& list = r["channels"];
    if (!list.is_array() || list.size() > size_t(maxRenderChannels))
      k.fail("expected a list of at most " + std::to_string(maxRenderChannels) + " render channel ids, got " +
             quote(list));
    for (const json& v : list) {
      const int id = intOf(v, k);
      if (id < 0) k.fail("a render channel id cannot be negative, got " + quote(v));
      if (std::find(render.channels.begin(), render.channels.end(), id) != render.channels.end())
        k.fail("the render channel " + quote(v) + " is listed twice");
      render.channels.push_back(id);
    }
  }
  if (r.contains("camera")) {
    const json& cam = r["camera"];
    c.section += ", \"camera\"";
    if (!cam.is_object()) c.fail("expected an object {\"position\": [...], ...}, got " + quote(cam));
    checkKeys(cam, {"position", "target", "up", "fov"}, c);
    auto vec = [&](const char* key, Vector& out) {
      if (!cam.contains(key)) return;
      Context k = c;
      k.section += std::string(", \"") + key + "\"";
      std::vector<float> n = floats(cam[key], 3, 3, k, "a vector of three numbers");
      out = Vector(n[0], n[1], n[2]);
    };
    vec("position", render.camera.position);
    vec("target", render.camera.target);
    vec("up", render.camera.up);
    if (cam.contains("fov")) {
      Context k = c;
      k.section += ", \"fov\"";
      render.camera.fov = floatOf(cam["fov"], k, "a number");
      // The horizontal angle of a pinhole: at 180 degrees and beyond no image plane is left.
      if (!(render.camera.fov > 0 && render.camera.fov < 180))
        k.fail("the field of view must be above 0 and below 180 degrees, not " + quote(cam["fov"]));
    }
  }
}

// The whole of a scene file; refuses what is not a regular file (a folder,
// a device or a pipe would never end or hold no scene) and says a read error
// as one, not as a scene cut short.
std::string readSceneText(const Context& c) {
  std::string text, why;
  if (!readRegularFile(c.file.c_str(), ~uint64_t(0), "a scene", text, why)) {
    if (why.rfind("cannot be opened", 0) == 0) c.fail("cannot open the scene file");
    c.fail("cannot read the scene file: it " + fileReasonPredicate(why));
  }
  return text;
}

// Where a parse error happened, in the terms of the scene: the plug-in (by
// its name when the part read so far gives it) and the parameter.
[[noreturn]] void failAt(const JsonReadError& e, const json& doc, Context c) {
  const std::vector<std::string>& k = e.keys;
  const std::string what = e.what + " (line " + std::to_string(e.line) + ")";
  if (e.syntax) c.fail(what);
  if (k.size() >= 2 && k[0] == "plugins" && e.indices[1] >= 0) {
    const size_t i = size_t(e.indices[1]);
    const json* entry = doc.is_object() && doc.contains("plugins") && doc["plugins"].is_array() && i < doc["plugins"].size()
                            ? &doc["plugins"][i]
                            : nullptr;
    c.plugin = entry && entry->is_object() && entry->contains("name") && (*entry)["name"].is_string()
                   ? (*entry)["name"].get<std::string>()
                   : "plugins[" + std::to_string(i) + "]";
    if (k.size() >= 4 && k[2] == "params") c.param = k[3];
    else if (k.size() >= 3) c.section = k[2];
    if (!c.param.empty() || k.size() < 3) c.fail(what);
    c.fail("\"" + cutQuoted(k[2]) + "\": " + what);
  }
  for (size_t i = 0; i < k.size() && i < 4; i++) c.section += (i ? ", " : "") + (e.indices[i] >= 0 ? k[i] : quote(json(k[i])));
  if (k.size() > 4) c.section += ", ...";
  c.fail(what);
}

}  // namespace

Scene::~Scene() { clear(); }

void Scene::clear() {
  for (auto it = plugins.rbegin(); it != plugins.rend(); ++it)
    if (it->plugin && manager) {
      if (it->settable) it->plugin->removeInterface(it->settable.get());
      manager->deletePlugin(it->plugin);
    }
  plugins.clear();
}

Plugin* Scene::find(const std::string& name) const {
  for (const ScenePlugin& p : plugins)
    if (p.name == name) return p.plugin;
  return nullptr;
}

PluginDesc* ScenePluginFinder::findPluginDescByName(const char* name) {
  return manager && name ? manager->findPluginDescByName(name) : nullptr;
}

bool loadScene(const std::string& path, PluginManager& manager, Scene& scene, std::string& error) {
  scene.clear();
  scene.manager = &manager;
  scene.path = path;
  std::map<std::string, Plugin*> names;
  Context c{path, "", "", &names};
  try {
    json doc;
    {
      // The text is dropped once parsed: a scene's inline lists make it large.
      const std::string text = readSceneText(c);
      JsonReadError readError;
      if (!readJson(text, maxNesting, doc, readError)) failAt(readError, doc, c);
    }
    if (!doc.is_object()) c.fail("a scene is a JSON object with \"render\" and \"plugins\"");
    checkKeys(doc, {"render", "plugins", "host_nodes", "host_effects"}, c);
    if (doc.contains("render")) readRender(doc["render"], scene.render, c);
    // Taken from the document, not copied (nor "params" below): the lists are read from the one copy.
    json list = doc.contains("plugins") ? std::move(doc["plugins"]) : json::array();
    if (!list.is_array()) c.fail("\"plugins\" must be a list");
    if (doc.contains("host_nodes") || doc.contains("host_effects")) {
      std::string hostError;
      if (!appendHostSceneEntries(path, list, hostError)) throw SceneError{hostError};  // names the file
    }

    // First every plug-in, so that references may point forward.
    for (const json& entry : list) {
      if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string())
        c.fail("every plug-in needs a \"type\"");
      std::string type = entry["type"].get<std::string>();
      c.plugin = type + std::to_string(scene.plugins.size());
      if (entry.contains("name") && !entry["name"].is_string())
        c.fail("\"name\" must be a string, not " + quote(entry["name"]));
      std::string name = entry.contains("name") ? entry["name"].get<std::string>() : c.plugin;
      c.plugin = name;
      checkKeys(entry, {"type", "name", "params", "obj"}, c);
      if (names.count(name)) c.fail("the name is used twice");
      Plugin* plugin = manager.newPluginByName(type.c_str(), nullptr, 0);
      if (!plugin) c.fail("unknown plug-in type \"" + cutQuoted(type) + "\"");
      plugin->setPluginName(name.c_str());
      std::shared_ptr<TeskSettableParam> settable;
      if (auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN))) {
        settable = std::make_shared<TeskSettableParam>(tesk);
        plugin->addInterface(settable.get(), 0);
      }
      scene.plugins.push_back({type, name, plugin, settable});
      names[name] = plugin;
    }
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    // The files the plug-ins name (profiles, bitmaps) are found beside the scene.
    setAssetFolder(folder.empty() ? std::string(".") : folder.string());
    for (size_t i = 0; i < list.size(); i++) {
      const json& entry = list[i];
      ScenePlugin& sp = scene.plugins[i];
      c.plugin = sp.name;
      c.type = sp.type;
      c.param.clear();
      static const json noParams = json::object();
      const json& params = entry.contains("params") ? entry["params"] : noParams;
      if (!params.is_object()) c.fail("\"params\" must be an object");
      auto* tesk = static_cast<TeskPluginInterface*>(sp.plugin->getInterface(EXT_TESK_PLUGIN));
      TeskParameterListDesc* desc = tesk && tesk->paramList ? tesk->paramList->getDesc() : nullptr;
      ObjMesh mesh;
      std::map<std::string, ObjList> objLists;
      if (entry.contains("obj")) {
        if (!entry["obj"].is_string()) c.fail("\"obj\" must be a file name");
        std::filesystem::path obj = entry["obj"].get<std::string>();
        if (obj.is_relative()) obj = folder / obj;
        objLists = meshFromObj(obj.string(), params, desc, mesh, c);
      }
      // The parameters of both sources in name order, as one JSON object would list them.
      std::map<std::string, std::pair<const json*, const ObjList*>> all;
      for (auto it = params.begin(); it != params.end(); ++it) all[it.key()] = {&it.value(), nullptr};
      for (const auto& [key, list] : objLists) all[key] = {nullptr, &list};
      for (const auto& [key, source] : all) {
        c.param = key;
        int index = desc ? desc->findParam(key.c_str()) : -1;
        if (index < 0) c.fail("\"" + cutQuoted(sp.type) + "\" has no such parameter");
        const TeskParameterDescRecord& record = desc->getParamRecord(index);
        TeskPluginParameter* p =
            source.first ? parameterOf(key, *source.first, record, c) : objParameter(key, *source.second, record, c);
        tesk->setParameter(p);
      }
    }
  } catch (const SceneError& e) {
    error = e.message;
    scene.clear();
    return false;
  }
  return true;
}

}  // namespace TUtils
