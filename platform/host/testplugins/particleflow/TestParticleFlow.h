// The test stand-in of the host's particle system module, header-only so
// that a test can build the particle objects itself: a particle system
// (what a listed node carries: IsParticleSystem), a particle group's node
// object, whose particle object (GetPFObject's answer) is a group of that
// system, and the group's container with the amount and position channels.
// The module ParticleFlow.so (TestParticleFlow.cpp) exports only
// GetPFObject. Objects on the host heap, owned by the nodes that carry them;
// main thread.
#pragma once
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/ParticleFlow.h"

#include <vector>

// The class ids of the test's particle objects.
inline Class_ID testPFSystemClassID() { return Class_ID(0x7e57f1a0, 1); }
inline Class_ID testPFGroupNodeClassID() { return Class_ID(0x7e57f1a0, 2); }
inline Class_ID testPFGroupClassID() { return Class_ID(0x7e57f1a0, 3); }

class TestPFSystem : public GeomObject {
public:
  Class_ID ClassID() override { return testPFSystemClassID(); }
  void GetClassName(CStr& s) override { s = CStr("TestPFSystem"); }
  BOOL IsParticleSystem() override { return TRUE; }
};

class TestPFContainer : public IParticleChannelAmountR, public IParticleChannelPoint3R {
public:
  int Count() const override { return int(positions.size()); }
  const Point3& GetValue(int i) const override { return positions[size_t(i)]; }
  std::vector<Point3> positions;  // world space
};

// The particle object of a group: the group interface, and as container
// an object answering the two channels.
class TestPFGroup : public Object, public IParticleGroup {
public:
  class Container : public Object {
  public:
    explicit Container(TestPFContainer& channels) : channels(channels) {}
    BaseInterface* GetInterface(Interface_ID id) override {
      if (id == particleChannelAmountRInterfaceID()) return static_cast<IParticleChannelAmountR*>(&channels);
      if (id == particleChannelPositionRInterfaceID()) return static_cast<IParticleChannelPoint3R*>(&channels);
      return nullptr;
    }
    TestPFContainer& channels;
  };

  Class_ID ClassID() override { return testPFGroupClassID(); }
  using Object::GetInterface;
  BaseInterface* GetInterface(Interface_ID id) override {
    return id == particleGroupInterfaceID() ? static_cast<IParticleGroup*>(this) : nullptr;
  }
  INode* GetParticleSystem() override { return system; }
  Object* GetParticleContainer() override { return hasContainer ? &container : nullptr; }

  INode* system = nullptr;
  bool hasContainer = true;
  TestPFContainer channels;
  Container container{channels};
};

// What a group's node carries; GetPFObject answers its group.
class TestPFGroupNode : public GeomObject {
public:
  Class_ID ClassID() override { return testPFGroupNodeClassID(); }
  void GetClassName(CStr& s) override { s = CStr("TestPFGroupNode"); }
  TestPFGroup group;
};
