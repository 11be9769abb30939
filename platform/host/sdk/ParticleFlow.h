// The particle interfaces of the host's particle system (Particle Flow), as
// a plug-in reaches them: the flow's module exports GetPFObject, which turns
// a node's object into its particle object; a particle group answers
// IParticleGroup (its particle system's node and its particle container),
// and a container answers its read-only channels by Interface_ID: the
// particle count and the world-space positions. The flow owns all of them;
// a caller only reads, on the thread that evaluates the scene.
#pragma once
#include "platform/host/sdk/Animatable.h"
#include "platform/host/sdk/Point3.h"

class INode;
class Object;

// The flow's module and the name under which it exports
// Object* GetPFObject(Object*) (that signature's decorated form here).
constexpr const char* kParticleFlowModule = "ParticleFlow.dll";
constexpr const char* kGetPFObjectSymbol = "_Z11GetPFObjectP6Object";
using GetPFObjectFunction = Object* (*)(Object*);

inline Interface_ID particleGroupInterfaceID() { return Interface_ID(0x2c712d9f, 0x7bc54cb0); }
inline Interface_ID particleChannelAmountRInterfaceID() { return Interface_ID(0x74f93b00, 0x1eb34500); }
inline Interface_ID particleChannelPositionRInterfaceID() { return Interface_ID(0x74f93b06, 0x1eb34500); }

class IParticleGroup : public BaseInterface {
public:
  Interface_ID GetID() override { return particleGroupInterfaceID(); }
  virtual INode* GetParticleSystem() = 0;
  // The group's particles, or null.
  virtual Object* GetParticleContainer() = 0;
};

class IParticleChannelAmountR : public BaseInterface {
public:
  Interface_ID GetID() override { return particleChannelAmountRInterfaceID(); }
  virtual int Count() const = 0;
};

class IParticleChannelPoint3R : public BaseInterface {
public:
  Interface_ID GetID() override { return particleChannelPositionRInterfaceID(); }
  virtual const Point3& GetValue(int index) const = 0;
};
