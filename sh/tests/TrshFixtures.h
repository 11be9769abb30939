// The transfer files the round-trip test writes and the fuzz target starts
// from: an all-object interreflected file of three objects given in unsorted
// id order, one of them with a two-root forest, and a one-object occlusion
// file. The fixture owns the arrays the files borrow.
#pragma once
#include "sh/ShFile.h"

#include <vector>

namespace TUtils::Testing {

struct TrshObjectSpec {
  int id;
  int numFunctions;
  bool withForest;
};

// The value of point p, coefficient k, channel c of the object with `id`.
inline float trshFixtureValue(int id, int p, int k, int c) { return float(id) + 0.01f * float(p) + 0.0001f * float(k * 3 + c); }

// A forest over 5 points: root 0 cuts face 0 in four (nodes 0 to 3), node 0
// is cut in two through its edge 1 (nodes 4 and 5); root 1 cuts face 3 in two
// through its edge 2 (nodes 6 and 7). The roots are in face order.
inline void fillFixtureForest(QuadForest& forest) {
  auto node = [](uint8_t kind, int a, int b, int c) {
    QuadForestNode n;
    n.kind = kind;
    n.value[0] = a, n.value[1] = b, n.value[2] = c;
    return n;
  };
  forest.roots.append(node(QuadForestNode::quad, 0, -1, 0));
  forest.roots.append(node(2, 6, -1, 3));
  forest.nodes.append(node(1, 4, -1, 0));
  forest.nodes.append(node(QuadForestNode::leaf, 1, 2, 3));
  forest.nodes.append(node(QuadForestNode::leaf, 2, 3, 4));
  forest.nodes.append(node(QuadForestNode::leaf, 0, 4, 1));
  forest.nodes.append(node(QuadForestNode::leaf, 0, 1, 2));
  forest.nodes.append(node(QuadForestNode::leaf, 4, 3, 0));
  forest.nodes.append(node(QuadForestNode::leaf, 3, 4, 1));
  forest.nodes.append(node(QuadForestNode::leaf, 1, 0, 2));
}

struct TrshFixture {
  static constexpr int bands = 3;
  std::vector<TrshObjectSpec> specs{{42, 4, false}, {7, 2, false}, {19, 5, true}};
  std::vector<std::vector<float>> arrays;
  QuadForest forest;
  ShFile file;

  // The all-object interreflected file (mode 3, per normal, S 16, 2 bounces).
  TrshFixture() {
    fillFixtureForest(forest);
    file.header = makeShFileHeader(shAllObjectsInterreflected, true, false, bands, 16, 2);
    const int k = bands * bands, channels = 3;
    for (const TrshObjectSpec& s : specs) {
      std::vector<float> a(size_t(s.numFunctions) * k * channels);
      for (int p = 0; p < s.numFunctions; p++)
        for (int c = 0; c < k; c++)
          for (int ch = 0; ch < channels; ch++) a[(size_t(p) * k + c) * channels + ch] = trshFixtureValue(s.id, p, c, ch);
      arrays.push_back(std::move(a));
    }
    for (size_t i = 0; i < specs.size(); i++)
      file.addObject(specs[i].id, specs[i].numFunctions, arrays[i].data(), specs[i].withForest ? &forest : nullptr);
  }
};

// A one-object occlusion file (mode 0, per vertex, object space): id -1,
// three points of B = 2.
struct OneObjectTrshFixture {
  std::vector<float> array;
  ShFile file;
  OneObjectTrshFixture() {
    file.header = makeShFileHeader(shOneObjectOcclusion, false, true, 2, 8, 0);
    for (int p = 0; p < 3; p++)
      for (int k = 0; k < 4; k++) array.push_back(trshFixtureValue(-1, p, k, 0));
    file.addObject(-1, 3, array.data());
  }
};

}  // namespace TUtils::Testing
