// The text exports of a bake: the transfer vectors as XML (the output base
// plus ".xml") and the baked meshes as Wavefront OBJ (plus ".obj"). Both
// write what they are given on the calling thread and answer failure with
// the file's path, so that a bake that could not write its file says so.
#pragma once
#include "framework/base/Vector.h"
#include "sh/ShFile.h"

#include <string>

namespace TUtils {

// One object of an XML export: its node's name, its point count and its
// transfer array (numFunctions * numCoeffs * numChannels floats of the header).
struct ShXmlObject {
  const char* name = "";
  int numFunctions = 0;
  const float* values = nullptr;
};

// Writes the XML of `header`'s mode with `count` objects (one for the
// one-object modes; the rest are then not written). Names are escaped for
// XML text. False with the reason (naming the path) in `failure` when the
// file cannot be created or written.
bool writeShXml(const char* path, const ShFileHeader& header, const ShXmlObject* objects, int count,
                std::string& failure);

// One mesh of an OBJ export: world-space vertices and unit normals, and per
// face three vertex and three normal indices (0-based), the face's ints
// starting at face * faceStride in each array.
struct ShObjObject {
  const char* name = "";
  const Vector* vertices = nullptr;
  int numVertices = 0;
  const Vector* normals = nullptr;
  int numNormals = 0;
  const int* faceVertices = nullptr;
  const int* faceNormals = nullptr;
  int numFaces = 0;
  int faceStride = 3;
};

// Writes the meshes as groups of one OBJ file, each object's indices offset
// by the vertices and normals of the objects before it: true; false with
// the reason (naming the path) in `failure` when the file cannot be created
// or written.
bool writeShObj(const char* path, const ShObjObject* objects, int count, std::string& failure);

}  // namespace TUtils
