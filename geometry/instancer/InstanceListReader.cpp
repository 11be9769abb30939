/*
 * Turns per-sample particle lists into one track of transforms and times per particle and node
 * set. Each readSample merges the listed particles into the groups the previous call left open and
 * appends to their tracks, so samples must be read in time order and finish called after the last.
 * The reader owns the groups, so the pointers that finish returns die with it.
 */
#include "geometry/instancer/InstanceListReader.h"

#include "framework/base/InterfaceIds.h"
#include "framework/base/PluginBase.h"
#include "platform/core/TeskNodeInstancing.h"
#include "platform/core/TeskPluginParameter.h"

#include <algorithm>
#include <cstring>

namespace TUtils {

TraceTransform movedTransform(const Transform& A, const Transform& V, float dt) {
  Transform T;
  for (int c = 0; c < 3; c++)
    for (int r = 0; r < 3; r++) T.m.f[c][r] = A.m.f[c][r] + dt * V.m.f[c][r];
  // Product and sum are formed in double and rounded to float once.
  for (int k = 0; k < 3; k++) T.offs[k] = float(double(A.offs[k]) + double(dt) * double(V.offs[k]));
  return TraceTransform(T);
}

InstanceListReader::InstanceListReader(TeskPluginParameter* instances, std::vector<double> sampleTimes)
    : instances(instances), times(std::move(sampleTimes)) {}

void InstanceListReader::noteProblem(int element, const char* why) {
  // An element malformed at several samples is reported once, with the reason met first.
  if (std::find(reported.begin(), reported.end(), element) != reported.end()) return;
  reported.push_back(element);
  skipped.push_back("element " + std::to_string(element) + ": " + why);
}

InstanceGroup* InstanceListReader::newGroup(int id, const TraceTransform& T, double t, std::vector<PluginBase*> nodes,
                                            int j, int s) {
  auto g = std::make_unique<InstanceGroup>();
  g->id = id;
  g->transforms.reserve(times.size());
  g->times.reserve(times.size());
  g->transforms.push_back(T);
  g->times.push_back(t);
  g->nodes = std::move(nodes);
  g->lastPosition = j;
  g->lastSample = s;
  // groups holds pointers, so its growth leaves the raw pointers in open, next and closed valid.
  groups.push_back(std::move(g));
  return groups.back().get();
}

namespace {

bool isTransform(const TeskPluginParameter& p, int i, double t) {
  const char* type = p.getType(i, t);
  return type && std::strcmp(type, "transform") == 0;
}

}  // namespace

void InstanceListReader::readSample(int s) {
  if (!instances) return;
  const double t = times[s];
  const int m = instances->getCount(t);
  if (m < 1) return;
  // Transforms are carried from the list's own time, element 0, to t: 10 and 10.25 give dt = 0.25.
  const float dt = float(t - instances->getDouble(0, t));
  size_t i = 0;
  for (int j = 0; j + 1 < m; j++) {
    if (!instances->openList(j + 1, t)) {
      noteProblem(j + 1, "not a list");
      continue;
    }
    const int count = instances->getCount(t);
    if (count < 3 || !isTransform(*instances, 1, t) || !isTransform(*instances, 2, t)) {
      instances->closeList();
      noteProblem(j + 1, "needs a particle id, a transform and a velocity transform");
      continue;
    }
    const int id = instances->getInt(0, t);
    const TraceTransform T = movedTransform(instances->getTransform(1, t), instances->getTransform(2, t), dt);
    std::vector<PluginBase*> nodes;
    for (int e = 3; e < count; e++) {
      PluginBase* node = instances->getPlugin(e, t);
      if (!node) break;
      nodes.push_back(node);
    }
    instances->closeList();
    // Tests the first node as listed, so this must come before the sort.
    if (nodes.empty() || !nodes[0]->getInterface(EXT_NODE_INSTANCING)) {
      noteProblem(j + 1, "its first node reference is no scene node");
      continue;
    }
    // Sorting makes the same nodes listed in another order compare equal below.
    std::sort(nodes.begin(), nodes.end());
    // Particles no longer listed carry on unchanged.
    while (i < open.size() && open[i]->id < id) next.push_back(open[i++]);
    // A single merge pass, which needs the ids in ascending order. With 1, 2, 4 open and 1, 3, 4
    // listed, 1 and 4 continue, 2 is carried over and 3 starts a new group.
    if (i < open.size() && open[i]->id == id) {
      InstanceGroup* g = open[i++];
      if (g->nodes == nodes) {
        g->transforms.push_back(T);
        g->times.push_back(t);
        g->lastPosition = j;
        g->lastSample = s;
        next.push_back(g);
      } else {
        closed.push_back(g);
        next.push_back(newGroup(id, T, t, std::move(nodes), j, s));
      }
    } else {
      next.push_back(newGroup(id, T, t, std::move(nodes), j, s));
    }
  }
  while (i < open.size()) next.push_back(open[i++]);
  open.swap(next);
  next.clear();
}

const std::vector<InstanceGroup*>& InstanceListReader::finish() {
  closed.insert(closed.end(), open.begin(), open.end());
  open.clear();
  return closed;
}

}  // namespace TUtils
