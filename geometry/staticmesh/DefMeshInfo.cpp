/*
 * Turns the parameter lists of a triangle mesh into the checked arrays that the mesh's readers
 * use. compileAt reads all lists for one time, and the check steps only mark bad faces, normals
 * and map channels. dropBadData then packs the per-face lists together and fills in missing
 * normals, and welding, the bounding box and the channel name table follow on the packed data. Raw
 * pointers such as faces and normals point into the SharedArray members beside them, so a step
 * that replaces an array must set its pointer again.
 */
#include "geometry/staticmesh/DefMeshInfo.h"

#include "geometry/staticmesh/MeshEdgeTable.h"
#include "geometry/staticmesh/MeshInfoTree.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskPluginParameter.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace TUtils {

namespace {

// A parameter's list of vectors at time t: shared when the parameter offers
// it, else read element by element. A single value gives nothing.
int readVectors(TeskPluginParameter* p, double t, SharedArray<Vector>& out) {
  // Released first, so that the early returns leave the list empty, in step with the answered
  // count of 0.
  out.release();
  if (!p) return 0;
  int n = p->getCount(t);
  if (n <= 0) return 0;
  out = p->getVectorList(t);
  // A shared list counts only when it has exactly the expected length. With a count of 8 and a
  // list of 0 entries, the 8 elements are fetched one by one below.
  if (out.size() == n) return n;
  out.release();
  out.allocate(n);
  for (int i = 0; i < n; i++) out[i] = p->getVector(i, t);
  return n;
}

// A parameter's list of ints at time t (shared when offered).
int readInts(TeskPluginParameter* p, double t, SharedArray<int>& out) {
  out.release();
  if (!p) return 0;
  int n = p->getCount(t);
  if (n <= 0) return 0;
  out = p->getIntList(t);
  if (out.size() == n) return n;
  out.release();
  out.allocate(n);
  for (int i = 0; i < n; i++) out[i] = p->getInt(i, t);
  return n;
}

// Index triples: an int list (three per triple, a remainder dropped) or one
// vector per triple (components truncated). Answers the triple count.
int readTriples(TeskPluginParameter* p, double t, SharedArray<int>& out) {
  out.release();
  if (!p) return 0;
  int c = p->getCount(t);
  if (c <= 0) return 0;
  out = p->getIntList(t);
  // Seven ints answer 2 triples, but a shared list keeps its seven entries, so callers must go by
  // the answered count and not by size().
  if (out.size() == c) return c / 3;
  out.release();
  // The first element decides for the whole list. Four vectors become 12 ints and answer 4
  // triples; a component of 2.9 becomes 2.
  if (p->isVector(0, t)) {
    out.allocate(3 * c);
    for (int i = 0; i < c; i++) {
      Vector v = p->getVector(i, t);
      out[3 * i] = int(v.x);
      out[3 * i + 1] = int(v.y);
      out[3 * i + 2] = int(v.z);
    }
    return c;
  }
  int n = c / 3;
  out.allocate(3 * n);
  for (int i = 0; i < 3 * n; i++) out[i] = p->getInt(i, t);
  return n;
}

bool finite(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

// Reads no parameter yet. The empty name table lets findMapChannel answer -1 before the first
// compile.
DefMeshInfo::DefMeshInfo(const MeshInfoParams& params, double time)
    : params(params), time(time), channelNames(new StringHashMap<int>) {}

DefMeshInfo::~DefMeshInfo() {
  freeData();
  delete channelNames;
}

// Runs at the start of a compile as well as in the destructor, so what is deleted here is also set
// to null and a repeated call does no harm.
void DefMeshInfo::freeData() {
  vertexData.release();
  faceData.release();
  normalData.release();
  faceNormalData.release();
  mtlIDData.release();
  numVertices = numFaces = numNormals = numFaceNormals = 0;
  vertices = nullptr;
  faces = nullptr;
  normals = nullptr;
  faceNormals = nullptr;
  faceMtlIDs = nullptr;
  faceValid.clear();
  faceNormalValid.clear();
  delete[] vertexNormals;
  vertexNormals = nullptr;
  vertexNormalsReady = 0;
  for (int i = 0; i < channels.count(); i++) delete channels[i];
  channels.freeMem();
  delete edgeTable;
  edgeTable = nullptr;
  edgeDataReady = 0;
  // The user count goes back to zero together with the tree, so a tree pointer taken earlier must
  // not be used after this call.
  treeUsers = 0;
  delete tree;
  tree = nullptr;
  compiled = 0;
  delete[] polygons;
  delete[] polygonVertices;
  delete[] facePolygon;
  delete[] polygonCenters;
  polygons = nullptr;
  polygonVertices = nullptr;
  facePolygon = nullptr;
  polygonCenters = nullptr;
  numPolygons = 0;
  polygonsReady = 0;
}

void DefMeshInfo::compileAt(ProgressCallback* log, double atTime) {
  // The test does not look at atTime: compiling for another time needs freeData first, which
  // clears the flag.
  if (compiled) return;
  TeskPluginParameter* velocities = params.velocities;
  double dt = atTime - params.velocityBaseTime;
  // When moving, every list is read at the base time and only the vertices are carried on. With
  // base time 2 and atTime 2.25, dt is 0.25, and a vertex at x = 1 with velocity 4 lands at x = 2.
  // For atTime at or before the base time the lists are read at atTime itself.
  bool moving = velocities && dt > 0 && velocities->getCount(params.velocityBaseTime) > 0;
  double t = moving ? params.velocityBaseTime : atTime;

  freeData();
  // Must follow freeData, which sets the flag to 0.
  compiled = 1;

  // Vertices, moved by their velocities when asked.
  numVertices = readVectors(params.vertices, t, vertexData);
  if (moving && numVertices > 0) {
    SharedArray<Vector> v;
    int nv = readVectors(velocities, t, v);
    // The moved positions go into an array of their own, because vertexData may be the list shared
    // with the parameter.
    SharedArray<Vector> moved;
    moved.allocate(numVertices);
    float fdt = float(dt);
    for (int i = 0; i < numVertices; i++) {
      Vector vel = i < nv ? v[i] : Vector(0, 0, 0);  // a short velocity list leaves the rest at rest
      moved[i] = Vector(vertexData[i].x + fdt * vel.x, vertexData[i].y + fdt * vel.y, vertexData[i].z + fdt * vel.z);
    }
    vertexData = moved;
  }
  vertices = vertexData.ptr();

  numFaces = readTriples(params.faces, t, faceData);
  faces = faceData.ptr();
  // Comes after the move, so that a vertex made non-finite by its velocity also invalidates its
  // faces.
  checkFaces(log);

  numNormals = readVectors(params.normals, t, normalData);
  normals = normalData.ptr();
  if (params.faceNormals) {
    numFaceNormals = readTriples(params.faceNormals, t, faceNormalData);
    faceNormals = faceNormalData.ptr();
    checkFaceNormals(log, true);
  }

  // Each channel's face count is compared with numFaces, so this belongs after the faces are read
  // and before dropBadData lowers that number.
  readMapChannels(log, t);

  if (params.edge_visibility && params.edge_visibility->getCount(t) != 0) readInts(params.edge_visibility, t, edgeVisData);

  if (params.face_mtlIDs && params.face_mtlIDs->getCount(t) > 0) {
    int c = readInts(params.face_mtlIDs, t, mtlIDData);
    faceMtlIDs = mtlIDData.ptr();
    if (c != numFaces && log)
      log->warning("Face mtlIDs count (%i) doesn't match face count (%i) for mesh \"%s\"\n", c, numFaces, meshName());
  }

  // Per-vertex normals: each corner uses the normal of its (unwelded) vertex.
  if (numNormals > 0 && !faceNormals && numFaces > 0) {
    // The normals borrow the face index list as it is now. Welding later puts a new array into
    // faceData and leaves this one alone: if vertex 9 welds to vertex 2, its corners still use
    // normal 9.
    faceNormalData = faceData;
    faceNormals = faceNormalData.ptr();
    numFaceNormals = numFaces;
    checkFaceNormals(log, false);
  }

  // Placed before welding, so that filled-in normals come from the corners as they were read.
  dropBadData();

  if (params.weld_threshold) weldVertices(params.weld_threshold->getFloat(0, t));

  smoothUVBorders = params.smooth_uv_borders ? params.smooth_uv_borders->getBool(0, t) : 1;
  smoothUV = params.smooth_uv ? params.smooth_uv->getBool(0, t) : 1;

  // Grown from face corners and not from the vertex list, so a vertex that no face uses does not
  // enlarge the box.
  bbox.init();
  for (int f = 0; f < numFaces; f++)
    if (faceValid[size_t(f)])
      for (int k = 0; k < 3; k++) bbox.addPoint(vertices[faces[3 * f + k]]);

  // The table stores positions in channels, which shift when dropBadData removes one, so it is
  // built only now. If channel 0 was dropped, the former channel 1 is found at position 0.
  delete channelNames;
  channelNames = new StringHashMap<int>;
  for (int i = 0; i < channels.count(); i++)
    if (!channels[i]->name.isEmpty()) channelNames->insert(channels[i]->name.ptr(), i);

  if (params.first_poly_vertices) {
    firstPolyVertexData.release();
    firstPolyVertexData = params.first_poly_vertices->getIntList(t);
  }
}

void DefMeshInfo::checkFaces(ProgressCallback* log) {
  faceValid.assign(size_t(numFaces), 1);
  std::vector<unsigned char> vertexFinite(static_cast<size_t>(numVertices));
  bool anyNonFinite = false;
  for (int i = 0; i < numVertices; i++) {
    vertexFinite[size_t(i)] = finite(vertices[i]);
    anyNonFinite = anyNonFinite || !vertexFinite[size_t(i)];
  }
  int outOfRange = 0, nonFiniteUsed = 0;
  for (int f = 0; f < numFaces; f++) {
    bool badIndex = false, badVertex = false;
    for (int k = 0; k < 3; k++) {
      int v = faces[3 * f + k];
      if (v < 0 || v >= numVertices) badIndex = true;
      else if (anyNonFinite && !vertexFinite[size_t(v)]) badVertex = true;
    }
    if (badIndex || badVertex) faceValid[size_t(f)] = 0;
    outOfRange += badIndex;
    // A face with both faults counts only as out of range, so the two warnings add up to the
    // number of dropped faces.
    nonFiniteUsed += badVertex && !badIndex;
  }
  // The flags are complete by now; a null log loses only the messages.
  if (!log) return;
  if (outOfRange)
    log->warning("Face vertex index out of range for mesh \"%s\". Dropped %i of %i faces.\n", meshName(), outOfRange,
                 numFaces);
  if (nonFiniteUsed)
    log->warning("Face vertex with non-finite coordinates for mesh \"%s\". Dropped %i of %i faces.\n", meshName(),
                 nonFiniteUsed, numFaces);
}

void DefMeshInfo::checkFaceNormals(ProgressCallback* log, bool reportCount) {
  faceNormalValid.assign(size_t(numFaceNormals), 1);
  bool bad = false;
  for (int f = 0; f < numFaceNormals; f++)
    for (int k = 0; k < 3; k++) {
      int n = faceNormals[3 * f + k];
      if (n < 0 || n >= numNormals) {
        faceNormalValid[size_t(f)] = 0;
        bad = true;
      }
    }
  // Each such corner, and each face past a short list, is given its face's
  // normal (repairNormals), so that no reader meets a normal index it must
  // check and each face shades as the lists meant.
  if (!log) return;
  if (bad)
    log->warning("There are out of range face normal vertices for mesh \"%s\"; those corners take their face's "
                 "normal.\n",
                 meshName());
  // reportCount is false for normals borrowed from the faces, where numFaceNormals was just set to
  // numFaces.
  if (reportCount && numFaceNormals > 0 && numFaceNormals != numFaces)
    log->warning("Face normals count (%i) doesn't match face count (%i) for mesh \"%s\"; faces past the list take "
                 "their face's normal.\n",
                 numFaceNormals, numFaces, meshName());
}

// Leaves every corner with a normal index in range. dropBadData calls it only when all remaining
// faces are valid, because getGeometricNormal is asked about faces of the mesh by their number.
void DefMeshInfo::repairNormals() {
  if (!faceNormals) return;
  bool whole = numFaceNormals == numFaces;
  for (int f = 0; whole && f < numFaces; f++)
    for (int k = 0; k < 3; k++) whole = whole && faceNormals[3 * f + k] >= 0 && faceNormals[3 * f + k] < numNormals;
  // Lists that are already complete return here uncopied and stay shared.
  if (whole) return;
  std::vector<Vector> added;
  SharedArray<int> indices;
  indices.allocate(3 * numFaces);
  for (int f = 0; f < numFaces; f++) {
    int own = -1;  // the face's normal, appended once for its corners that need it
    for (int k = 0; k < 3; k++) {
      int n = f < numFaceNormals ? faceNormals[3 * f + k] : -1;
      if (n < 0 || n >= numNormals) {
        if (own < 0) {
          Vector g = getGeometricNormal(f);
          const float length = g.length();
          // A zero-length normal is kept as it is, since dividing by its length would give NaN.
          added.push_back(length > 0 ? g / length : g);
          // Added normals are placed behind the existing ones: with 8 normals, the first repaired
          // face gets index 8 and the next one 9.
          own = numNormals + int(added.size()) - 1;
        }
        n = own;
      }
      indices[3 * f + k] = n;
    }
  }
  // The existing normals keep their positions in the new array, so corners that were already in
  // range need no change.
  SharedArray<Vector> all;
  all.allocate(numNormals + int(added.size()));
  for (int i = 0; i < numNormals; i++) all[i] = normals[i];
  for (size_t i = 0; i < added.size(); i++) all[numNormals + int(i)] = added[i];
  normalData = all;
  normals = normalData.ptr();
  numNormals = all.size();
  faceNormalData = indices;
  faceNormals = faceNormalData.ptr();
  numFaceNormals = numFaces;
  faceNormalValid.assign(size_t(numFaces), 1);
}

void DefMeshInfo::dropBadData() {
  int kept = 0;
  for (int i = 0; i < channels.count(); i++) {
    // numFaces is still the count as read, so a channel marked -1 fails this test. Kept channels
    // move forward in place and keep their order; kept never passes i, so no unread entry is
    // overwritten.
    if (channels[i]->numFaces == numFaces && channels[i]->numVertices > 0) {
      channels[kept++] = channels[i];
      continue;
    }
    delete channels[i];
  }
  channels.setCount(kept);

  const int keptFaces = int(std::count(faceValid.begin(), faceValid.end(), 1));
  if (keptFaces == numFaces) {
    repairNormals();
    return;
  }
  // Every per-face list moves with its face, so that face i of each list
  // still belongs to face i of the mesh.
  auto compact = [&](const int* from, int width, int listFaces) {
    // Lists may be shorter than the mesh, hence the minimum. With five faces, three normal triples
    // and face 1 invalid, triples 0 and 2 remain for the first two of four kept faces, and
    // repairNormals supplies the other two. numFaces and faceValid must hold their old values
    // until the last call.
    SharedArray<int> to;
    int n = 0;
    for (int f = 0; f < std::min(numFaces, listFaces); f++)
      if (faceValid[size_t(f)]) n++;
    to.allocate(width * n);
    int o = 0;
    for (int f = 0; f < std::min(numFaces, listFaces); f++)
      if (faceValid[size_t(f)])
        for (int k = 0; k < width; k++) to[o++] = from[width * f + k];
    return to;
  };
  if (faceNormals) {
    faceNormalData = compact(faceNormals, 3, numFaceNormals);
    faceNormals = faceNormalData.ptr();
    numFaceNormals = faceNormalData.size() / 3;
  }
  for (int i = 0; i < channels.count(); i++) {
    MapChannel* ch = channels[i];
    ch->faceData = compact(ch->faces, 3, ch->numFaces);
    ch->faces = ch->faceData.ptr();
    ch->numFaces = keptFaces;
  }
  if (faceMtlIDs) {
    mtlIDData = compact(faceMtlIDs, 1, mtlIDData.size());
    faceMtlIDs = mtlIDData.ptr();
  }
  if (edgeVisData.size() > 0) {
    SharedArray<int> vis;
    // Each int holds ten faces of three bits. 23 kept faces need (23 + 9) / 10 = 3 ints, and kept
    // face 12 goes into int 1 at bits 6 to 8.
    vis.allocate((keptFaces + 9) / 10);
    for (int i = 0; i < vis.size(); i++) vis[i] = 0;
    int o = 0;
    for (int f = 0; f < numFaces; f++)
      if (faceValid[size_t(f)]) {
        // f is the old face number and o the new one. The old list is still being read, so vis
        // replaces it only after the loop.
        vis[o / 10] |= (getEdgeVisibility(f) & 7) << (3 * (o % 10));
        o++;
      }
    edgeVisData = vis;
  }
  // The faces go last, because the lists above are packed by the old face count.
  faceData = compact(faces, 3, numFaces);
  faces = faceData.ptr();
  numFaces = keptFaces;
  faceValid.assign(size_t(keptFaces), 1);
  repairNormals();
}

void DefMeshInfo::readMapChannels(ProgressCallback* log, double t) {
  // smooth_derivs: a single bool for every channel, or a list of channel numbers.
  std::vector<int> smoothList;
  // An absent or empty smooth_derivs leaves smoothing on for every channel.
  int allSmooth = 1;
  bool haveList = false;
  if (TeskPluginParameter* sd = params.smooth_derivs) {
    int c = sd->getCount(t);
    if (c > 0) {
      haveList = true;
      for (int i = 0; i < c; i++) smoothList.push_back(sd->getInt(i, t));
    } else if (c == -1) {
      allSmooth = sd->getBool(0, t);
    }
  }
  TeskPluginParameter* mc = params.map_channels;
  int m = mc ? std::max(0, mc->getCount(t)) : 0;
  // Rounds up to the next multiple of 100 above m: 3 reserves 100 and 100 reserves 200.
  channels.reserve(m > 0 ? m + 100 - m % 100 : 0);
  for (int i = 0; i < m; i++) {
    MapChannel* ch = new MapChannel;
    // Appended before anything is read, so the list already owns the channel when the loop
    // continues early.
    channels.append(ch);
    // Each item is itself a list: the channel number, then the uvw vertices, then the uvw faces.
    // Reads on mc refer to the list opened last, so every successful openList needs its closeList
    // before the next item.
    if (!mc->openList(i, t)) continue;
    ch->channelIndex = mc->getInt(0, t);
    if (params.map_channels_names && i < params.map_channels_names->getCount(t))
      ch->name = params.map_channels_names->getString(i, t);
    ch->smoothDerivs =
        haveList ? int(std::find(smoothList.begin(), smoothList.end(), ch->channelIndex) != smoothList.end()) : allSmooth;
    if (mc->openList(1, t)) {
      int n = mc->getCount(t);
      if (n > 0) {
        ch->vertexData = mc->getVectorList(t);
        if (ch->vertexData.size() != n) {
          ch->vertexData.release();
          ch->vertexData.allocate(n);
          for (int k = 0; k < n; k++) ch->vertexData[k] = mc->getVector(k, t);
        }
        ch->numVertices = n;
        ch->vertices = ch->vertexData.ptr();
      }
      mc->closeList();
    }
    // Without vertices no index could be in range, so the faces are not read and dropBadData
    // removes the channel by its vertex count.
    if (ch->numVertices > 0 && mc->openList(2, t)) {
      int c = mc->getCount(t);
      int nf = 0;
      if (c > 0) {
        ch->faceData = mc->getIntList(t);
        if (ch->faceData.size() == c) {
          nf = c / 3;
        } else {
          ch->faceData.release();
          if (mc->isVector(0, t)) {
            nf = c;
            ch->faceData.allocate(3 * nf);
            for (int k = 0; k < nf; k++) {
              Vector v = mc->getVector(k, t);
              ch->faceData[3 * k] = int(v.x);
              ch->faceData[3 * k + 1] = int(v.y);
              ch->faceData[3 * k + 2] = int(v.z);
            }
          } else {
            nf = c / 3;
            ch->faceData.allocate(3 * nf);
            for (int k = 0; k < 3 * nf; k++) ch->faceData[k] = mc->getInt(k, t);
          }
        }
      }
      ch->numFaces = nf;
      ch->faces = ch->faceData.ptr();
      // A channel that cannot pair each mesh face with a uvw face of its own
      // is left out (dropBadData), so no reader meets an index it must check.
      if (nf != numFaces) {
        if (log)
          log->warning("Texture face count (%i) doesn't match face count (%i) for mesh \"%s\"; map channel %i is "
                       "dropped.\n",
                       nf, numFaces, meshName(), ch->channelIndex);
      } else {
        // The indices refer to the channel's own vertices, so they are checked against its count
        // and not the mesh's.
        for (int k = 0; k < 3 * nf; k++) {
          if (ch->faces[k] < 0 || ch->faces[k] >= ch->numVertices) {
            if (log)
              log->warning("Face texture vertex index out of range for mesh \"%s\". Map channel %i is dropped.\n",
                           meshName(), ch->channelIndex);
            ch->numFaces = -1;  // marks it for dropBadData
            break;
          }
        }
      }
      mc->closeList();
    }
    mc->closeList();
  }
}

// Only the face indices change. The vertex array and numVertices stay as they are, and welded
// vertices simply go unused by the faces.
void DefMeshInfo::weldVertices(float threshold) {
  // Written as a negation so that a NaN threshold is turned away along with negative ones. A
  // threshold of 0 welds only equal positions.
  if (!(threshold >= 0) || numVertices <= 0) return;
  std::vector<int> s(static_cast<size_t>(numVertices));
  for (int i = 0; i < numVertices; i++) s[size_t(i)] = i;
  const Vector* v = vertices;
  // Sorts by one coordinate, equal ones by index, so that a run's first vertex (the
  // one the others weld to) is the smallest index among equal positions; NaN
  // coordinates sort last and weld to nothing. std::sort stays O(n log n)
  // however many vertices share a coordinate (a wall in an axis plane, copies
  // of one point), where a partition around one pivot went quadratic.
  auto sortBy = [v](std::vector<int>& list, int lo, int hi, int axis) {
    std::sort(list.begin() + lo, list.begin() + hi + 1, [v, axis](int a, int b) {
      const float x = v[a][axis], y = v[b][axis];
      const bool nanX = std::isnan(x), nanY = std::isnan(y);
      if (nanX != nanY) return nanY;
      if (!nanX && x != y) return x < y;
      return a < b;
    });
  };
  std::vector<int> map;
  // Runs along one axis: elements within `threshold` of the run's first one.
  std::function<void(int, int, int)> weldRuns;
  // Sorts a range by x, splits it into runs, then treats each run the same way by y and then z;
  // what still shares a run after z is welded. The inner call reorders only entries i to j - 1, so
  // the outer loop can go on at j in its own order.
  weldRuns = [&](int lo, int hi, int axis) {
    sortBy(s, lo, hi, axis);
    int i = lo;
    while (i <= hi) {
      // Distances are taken from the run's first element, so runs do not creep along a chain. With
      // threshold 0.1 and coordinates 0, 0.08 and 0.15, the first two form a run and 0.15 starts a
      // new one, though it is only 0.07 from its neighbour.
      int j = i + 1;
      while (j <= hi && v[s[size_t(j)]][axis] - v[s[size_t(i)]][axis] <= threshold) j++;
      if (j - i >= 2) {
        if (axis < 2) {
          weldRuns(i, j - 1, axis + 1);
        } else {
          // Built at the first weld only, so a mesh with nothing to weld keeps its face list
          // untouched.
          if (map.empty()) {
            map.resize(size_t(numVertices));
            for (int k = 0; k < numVertices; k++) map[size_t(k)] = k;
          }
          // A vertex falls into at most one run along z and the run's first vertex maps to itself,
          // so a single lookup finds the final index.
          for (int k = i + 1; k < j; k++) map[size_t(s[size_t(k)])] = s[size_t(i)];
        }
      }
      i = j;
    }
  };
  weldRuns(0, numVertices - 1, 0);
  if (map.empty() || numFaces == 0) return;
  SharedArray<int> welded;
  welded.allocate(3 * numFaces);
  for (int k = 0; k < 3 * numFaces; k++) {
    int index = faces[k];
    welded[k] = index >= 0 && index < numVertices ? map[size_t(index)] : index;  // bad indices stay bad
  }
  faceData = welded;
  faces = faceData.ptr();
}

// Answers the position in channels for a channel number, the first one when several share it;
// getMapChannelNumber goes the other way.
int DefMeshInfo::getMapChannelIndex(int channelIndex) {
  for (int i = 0; i < channels.count(); i++)
    if (channels[i]->channelIndex == channelIndex) return i;
  return -1;
}

int DefMeshInfo::getMapChannelNumber(int position) {
  return position >= 0 && position < channels.count() ? channels[position]->channelIndex : -1;
}

int DefMeshInfo::findMapChannel(const char* name) {
  if (!name) return -1;
  // The answer is a position in channels, not a channel number.
  const auto* entry = channelNames->findEntry(name);
  return entry ? entry->value : -1;
}

void DefMeshInfo::makeFaceNormals() {
  // If either list is missing, both are replaced, because indices and normals only make sense as a
  // pair.
  if (normals && faceNormals) return;
  SharedArray<Vector> n;
  SharedArray<int> fn;
  n.allocate(numFaces);
  fn.allocate(3 * numFaces);
  for (int f = 0; f < numFaces; f++) {
    n[f] = getGeometricNormal(f);
    // Face f owns normal f, so its three corners share one index and the face shades flat: two
    // faces give 0, 0, 0, 1, 1, 1.
    fn[3 * f] = fn[3 * f + 1] = fn[3 * f + 2] = f;
  }
  normalData = n;
  faceNormalData = fn;
  numNormals = numFaceNormals = numFaces;
  normals = normalData.ptr();
  faceNormals = faceNormalData.ptr();
  faceNormalValid.assign(size_t(numFaces), 1);
}

}  // namespace TUtils
