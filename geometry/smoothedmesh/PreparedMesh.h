// The smoothed mesh's prepared mesh record, as far as the framework's memory
// estimate reads it. An absent array is a null pointer.
#pragma once
#include "framework/base/Vector.h"

namespace TUtils {

struct PreparedMesh {
  int numFaces = 0;
  int numVertices = 0;
  Vector* vertices = nullptr;        // 12 bytes per vertex each
  Vector* vertexArrays[3] = {};
  void* faceArray12a = nullptr;      // per face: 12, 4, 12 and 4 bytes
  void* faceArray4a = nullptr;
  void* faceArray12b = nullptr;
  void* faceArray4b = nullptr;
  void* edges = nullptr;             // 52-byte records
  int numEdges = 0;
  void* items = nullptr;             // 4-byte items
  int numItems = 0;
};

}  // namespace TUtils
