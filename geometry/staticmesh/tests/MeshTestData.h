// Test helper: the parameter values of a mesh plug-in, built in code, and the
// compiled-mesh parameter record that points at them.
#pragma once
#include "geometry/staticmesh/DefMeshInfo.h"
#include "platform/core/TeskPluginParameter.h"

#include <memory>
#include <string>
#include <vector>

namespace TUtils {

// A map channel entry: [number, uvw vertices, uvw faces].
inline TeskParamValue channel(int number, const std::vector<Vector>& uvws, const std::vector<int>& faces) {
  return TeskParamValue::ofList({TeskParamValue::ofInt(number), TeskParamValue::ofVectorList(uvws), TeskParamValue::ofIntList(faces)});
}

// Each setter wraps its value in a parameter kept in `owned`, points the record at it and returns
// the object, so calls can be chained. Calling a setter again redirects the record to the new
// value; the earlier parameter stays allocated until this object goes.
struct MeshTestData {
  MeshInfoParams params;
  std::string name = "testMesh";
  // The record holds plain pointers to these. They are allocated one by one, so growing the vector
  // does not move them.
  std::vector<std::unique_ptr<TeskPluginParameter>> owned;

  // The record points into the string's own buffer, so `name` must not be changed after this.
  MeshTestData() { params.name = name.c_str(); }
  // A copied record would still point at the name and parameters of the object it came from.
  MeshTestData(const MeshTestData&) = delete;

  TeskPluginParameter* make(const char* paramName, const TeskParamValue& value) {
    owned.emplace_back(new TeskPluginParameter(paramName, value));
    return owned.back().get();
  }
  MeshTestData& vertices(const std::vector<Vector>& v) {
    params.vertices = make("vertices", TeskParamValue::ofVectorList(v));
    return *this;
  }
  MeshTestData& faces(const std::vector<int>& f) {
    params.faces = make("faces", TeskParamValue::ofIntList(f));
    return *this;
  }
  MeshTestData& normals(const std::vector<Vector>& n) {
    params.normals = make("normals", TeskParamValue::ofVectorList(n));
    return *this;
  }
  MeshTestData& faceNormals(const std::vector<int>& f) {
    params.faceNormals = make("faceNormals", TeskParamValue::ofIntList(f));
    return *this;
  }
  MeshTestData& channels(const std::vector<TeskParamValue>& c) {
    params.map_channels = make("map_channels", TeskParamValue::ofList(c));
    return *this;
  }
  MeshTestData& mtlIDs(const std::vector<int>& ids) {
    params.face_mtlIDs = make("face_mtlIDs", TeskParamValue::ofIntList(ids));
    return *this;
  }
  MeshTestData& edgeVisibility(const std::vector<int>& bits) {
    params.edge_visibility = make("edge_visibility", TeskParamValue::ofIntList(bits));
    return *this;
  }
  MeshTestData& weld(float threshold) {
    params.weld_threshold = make("weld_threshold", TeskParamValue::ofFloat(threshold));
    return *this;
  }
  MeshTestData& firstPolyVertices(const std::vector<int>& v) {
    params.first_poly_vertices = make("first_poly_vertices", TeskParamValue::ofIntList(v));
    return *this;
  }
  // Builds a new mesh from the parameters as they stand now, so it can be called again after
  // further setters, as the degenerate normal test does.
  std::unique_ptr<DefMeshInfo> compile(ProgressCallback* log = nullptr, double time = 0) {
    std::unique_ptr<DefMeshInfo> mesh(new DefMeshInfo(params, time));
    mesh->compile(log);
    return mesh;
  }
};

}  // namespace TUtils
