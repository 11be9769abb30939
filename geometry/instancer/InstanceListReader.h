// Reads an instancer's `instances` list at each time sample of a frame and
// follows each particle id from sample to sample (the groups come in
// ascending id). A group is one particle with one node set: its transforms
// and times so far, and its list position and sample when last listed. A
// particle whose nodes change at a sample closes its group and opens a new
// one there. Lives for one frame's set-up; one thread.
#pragma once
#include "framework/base/Matrix.h"
#include "framework/base/PluginBase.h"

#include <memory>
#include <string>
#include <vector>

namespace TUtils {

class TeskPluginParameter;

struct InstanceGroup {
  int id = 0;
  std::vector<TraceTransform> transforms;  // one per sample listed, room for every sample
  std::vector<double> times;
  std::vector<PluginBase*> nodes;  // sorted by address
  int lastPosition = 0;            // list position j (element j + 1) in the last sample that listed it
  int lastSample = 0;
  int count() const { return int(times.size()); }
};

class InstanceListReader {
public:
  InstanceListReader(TeskPluginParameter* instances, std::vector<double> sampleTimes);
  void readSample(int s);
  // After every sample: every group, those that ended first.
  const std::vector<InstanceGroup*>& finish();
  // The malformed elements met, "element k: why", one per element.
  const std::vector<std::string>& problems() const { return skipped; }

private:
  InstanceGroup* newGroup(int id, const TraceTransform& T, double t, std::vector<PluginBase*> nodes, int j, int s);
  void noteProblem(int element, const char* why);

  TeskPluginParameter* instances;
  std::vector<double> times;
  std::vector<std::unique_ptr<InstanceGroup>> groups;  // owns every group
  std::vector<InstanceGroup*> closed, open, next;
  std::vector<int> reported;  // elements already warned about
  std::vector<std::string> skipped;
};

// The group transform A + dt V: matrix and offset component by component, dt
// V's offset in double precision and the sum in single precision.
TraceTransform movedTransform(const Transform& A, const Transform& V, float dt);

}  // namespace TUtils
