// ParticleFlow.so: the test stand-in of the host's particle system module.
// A plug-in finds it loaded by name and calls GetPFObject, which turns a
// group node's object into its particle group and leaves any other object
// as it is.
#include "platform/host/testplugins/particleflow/TestParticleFlow.h"

__attribute__((visibility("default"))) Object* GetPFObject(Object* o) {
  if (o && o->ClassID() == testPFGroupNodeClassID()) return &static_cast<TestPFGroupNode*>(o)->group;
  return o;
}
