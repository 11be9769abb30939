// The instancer's list reader on hand-built `instances` lists at several
// time samples (one key per sample time): which groups it forms, their
// transforms, times, nodes, last positions and samples.
#include "geometry/instancer/InstanceListReader.h"

#include "framework/base/InterfaceIds.h"
#include "platform/core/TeskNodeInstancing.h"
#include "platform/core/TeskPluginParameter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace TUtils;

// Answers EXT_NODE_INSTANCING and makes nothing.
class ReaderNode : public PluginBase, public NodeInstancingInterface {
public:
  // The class has two bases, so the static_cast is what moves the pointer to the
  // NodeInstancingInterface part; other ids get PluginBase's answer.
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_NODE_INSTANCING ? static_cast<NodeInstancingInterface*>(this) : PluginBase::getInterface(id);
  }
  PluginBase* getPlugin() override { return this; }
  int createInstance(TeskRenderer*, int, const TraceTransform*, const double*) override { return -1; }
  void deleteInstance(TeskRenderer*, int) override {}
  void setParticleData(int, const ParticleChannel*, int) override {}
};

// A plug-in that is no node.
class NotANode : public PluginBase {};

// A pure translation. Used as a velocity it still carries the identity matrix, so the matrix part
// of V is not zero; tests that use it that way check offsets at most.
Transform offsetBy(float x, float y, float z) { return {Matrix::identity(), Vector(x, y, z)}; }

struct Element {
  int id;
  Transform A, V;
  std::vector<PluginBase*> nodes;
};

// Builds the nested list the reader parses: the list's time first, then one [id, A, V, node...]
// list per element. Because of the leading time, elements[0] sits at index 1 of the result.
TeskParamValue listOf(double tList, const std::vector<Element>& elements) {
  std::vector<TeskParamValue> items{TeskParamValue::ofFloat(tList)};
  for (const Element& e : elements) {
    std::vector<TeskParamValue> group{TeskParamValue::ofInt(e.id), TeskParamValue::ofTransform(e.A),
                                      TeskParamValue::ofTransform(e.V)};
    for (PluginBase* n : e.nodes) group.push_back(TeskParamValue::ofPlugin(n));
    items.push_back(TeskParamValue::ofList(std::move(group)));
  }
  return TeskParamValue::ofList(std::move(items));
}

// What one group should hold. lastPosition counts elements from 0 without the leading time, and
// nodes is the number of nodes, not their identity.
struct Expected {
  int id, count, lastPosition, lastSample;
  size_t nodes;
};

TEST(InstanceListReader, FollowsParticlesAcrossSamples) {
  ReaderNode a, b;
  const Transform I = offsetBy(0, 0, 0);
  const Transform moving = offsetBy(2, 0, 0);
  struct Case {
    const char* what;
    std::vector<std::vector<Element>> samples;  // the list at sample s (time s)
    std::vector<Expected> groups;               // in the reader's order: ended groups first
  };
  // A particle that merely vanishes does not move ahead of the others: in the fourth case id 2
  // ends at sample 0 yet stays between 1 and 3. There id 3 moves from position 2 to 1, and the
  // later position is the one expected.
  const std::vector<Case> cases = {
      {"particle at samples 0, 1 only; another only at 2",
       {{{1, I, I, {&a}}}, {{1, I, I, {&a}}}, {{2, I, I, {&a}}}},
       {{1, 2, 0, 1, 1}, {2, 1, 0, 2, 1}}},
      {"nodes listed (b, a) then (a, b) stay one group",
       {{{5, I, I, {&b, &a}}}, {{5, I, I, {&a, &b}}}},
       {{5, 2, 0, 1, 2}}},
      {"changed nodes split the particle at that sample",
       {{{5, I, I, {&a}}}, {{5, I, I, {&b}}}, {{5, I, I, {&b}}}},
       {{5, 1, 0, 0, 1}, {5, 2, 0, 2, 1}}},
      {"third group's last position is 2; a vanished particle keeps its sample",
       {{{1, I, I, {&a}}, {2, I, I, {&a}}, {3, I, I, {&a}}}, {{1, I, I, {&a}}, {3, I, I, {&a}}}},
       {{1, 2, 0, 1, 1}, {2, 1, 1, 0, 1}, {3, 2, 1, 1, 1}}},
      {"moving particle", {{{7, I, moving, {&a}}}}, {{7, 1, 0, 0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<TeskPluginParameter::Key> keys;
    std::vector<double> times;
    for (size_t s = 0; s < c.samples.size(); s++) {
      // Each key's list states time 0.0 whatever its key time, so at sample s the reader has to
      // extrapolate by s along V.
      keys.push_back({double(s), listOf(0.0, c.samples[s])});
      times.push_back(double(s));
    }
    TeskPluginParameter instances("instances", std::move(keys));
    InstanceListReader reader(&instances, times);
    // Samples are read in ascending order and finish() comes after the last one; the reader stays
    // in scope while its groups are checked.
    for (size_t s = 0; s < times.size(); s++) reader.readSample(int(s));
    const std::vector<InstanceGroup*>& groups = reader.finish();
    // Must stop the test on a mismatch, since the loop below indexes both lists with the same g.
    ASSERT_EQ(groups.size(), c.groups.size());
    for (size_t g = 0; g < groups.size(); g++) {
      SCOPED_TRACE("group " + std::to_string(g));
      EXPECT_EQ(groups[g]->id, c.groups[g].id);
      EXPECT_EQ(groups[g]->count(), c.groups[g].count);
      EXPECT_EQ(groups[g]->lastPosition, c.groups[g].lastPosition);
      EXPECT_EQ(groups[g]->lastSample, c.groups[g].lastSample);
      EXPECT_EQ(groups[g]->nodes.size(), c.groups[g].nodes);
      // A fixed node order is what makes (b, a) and (a, b) compare as the same set.
      EXPECT_TRUE(std::is_sorted(groups[g]->nodes.begin(), groups[g]->nodes.end()));
      // Every sample's time is the sample's own; T = A + (t - 0) V.
      for (int k = 0; k < groups[g]->count(); k++) {
        // The time doubles as the sample index, which works only because the sample times here are
        // 0, 1, 2.
        const double t = groups[g]->times[k];
        const Element* e = nullptr;
        for (const Element& x : c.samples[size_t(t)])
          if (x.id == groups[g]->id) e = &x;
        ASSERT_NE(e, nullptr);
        EXPECT_FLOAT_EQ(groups[g]->transforms[k].offs.x, e->A.offs.x + float(t) * e->V.offs.x);
      }
    }
    EXPECT_TRUE(reader.problems().empty());
  }
}

// T = A + dt V entry by entry: the list's time 0.25 read at 0.75 moves by half of V.
TEST(InstanceListReader, TransformIsAPlusDtV) {
  ReaderNode a;
  Transform A{Matrix(Vector(1, 2, 3), Vector(4, 5, 6), Vector(7, 8, 9)), Vector(10, 20, 30)};
  Transform V{Matrix(Vector(2, 0, -2), Vector(0, 4, 0), Vector(6, 0, 8)), Vector(-4, 2, 1)};
  // A single value without keys. With list time 0.25 and sample time 0.75, dt is 0.5, so offs.x is
  // 10 + 0.5 * -4 = 8 and entry f[0][2] is 3 + 0.5 * -2 = 2.
  TeskPluginParameter instances("instances", listOf(0.25, {{1, A, V, {&a}}}));
  InstanceListReader reader(&instances, {0.75});
  reader.readSample(0);
  const std::vector<InstanceGroup*>& groups = reader.finish();
  ASSERT_EQ(groups.size(), 1u);
  const TraceTransform& T = groups[0]->transforms[0];
  for (int c = 0; c < 3; c++)
    for (int r = 0; r < 3; r++) {
      SCOPED_TRACE("entry " + std::to_string(c) + "," + std::to_string(r));
      EXPECT_FLOAT_EQ(T.m.f[c][r], A.m.f[c][r] + 0.5f * V.m.f[c][r]);
    }
  EXPECT_DOUBLE_EQ(T.offs.x, 8);
  EXPECT_DOUBLE_EQ(T.offs.y, 21);
  EXPECT_DOUBLE_EQ(T.offs.z, 30.5);
}

// Malformed elements are skipped, each reported once across the samples;
// the rest are read.
TEST(InstanceListReader, MalformedElementsAreSkippedOnce) {
  ReaderNode a;
  NotANode other;
  const Transform I = offsetBy(0, 0, 0);
  // Index 1 lacks its transforms, index 2 is no list, index 3 refers to a plug-in that is no node,
  // and index 4 is valid. Taking .list[1] strips the time that listOf puts in front.
  std::vector<TeskParamValue> items{TeskParamValue::ofFloat(0),
                                    TeskParamValue::ofList({TeskParamValue::ofInt(1), TeskParamValue::ofPlugin(&a)}),
                                    TeskParamValue::ofInt(4), listOf(0, {{2, I, I, {&other}}}).list[1],
                                    listOf(0, {{3, I, I, {&a}}}).list[1]};
  // The same faulty list at both keys, so reporting per sample would give six problems instead of
  // three.
  std::vector<TeskPluginParameter::Key> keys{{0, TeskParamValue::ofList(items)}, {1, TeskParamValue::ofList(items)}};
  TeskPluginParameter instances("instances", std::move(keys));
  InstanceListReader reader(&instances, {0, 1});
  reader.readSample(0);
  reader.readSample(1);
  const std::vector<InstanceGroup*>& groups = reader.finish();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0]->id, 3);
  EXPECT_EQ(groups[0]->count(), 2);
  // Skipped elements still count: the valid one is at list index 4, hence position 3. The problem
  // texts use the list index instead, so their first element is 1.
  EXPECT_EQ(groups[0]->lastPosition, 3);
  ASSERT_EQ(reader.problems().size(), 3u);
  // rfind with start 0 can match only at the beginning, so this checks a prefix.
  EXPECT_EQ(reader.problems()[0].rfind("element 1:", 0), 0u);
  EXPECT_EQ(reader.problems()[1].rfind("element 2:", 0), 0u);
  EXPECT_EQ(reader.problems()[2].rfind("element 3:", 0), 0u);
}

}  // namespace
