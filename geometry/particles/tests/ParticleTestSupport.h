// What the particle primitive tests share: a test generator of particle
// lists per time sample, top-primitive setups over it, a scene of tops in a ray server (the default
// one or the core's Embree server) reached only through RayServerInterface,
// and double-precision ray references for spheres, disks and rectangles,
// written apart from the primitives' own tests.
#pragma once
#include "geometry/particles/ParticleTopPrimitive.h"
#include "platform/core/DynamicMemoryManager.h"
#include "platform/testing/RecordingRaycaster.h"

#include <memory>
#include <random>
#include <vector>

namespace ParticleTest {

using namespace TUtils;

// One time sample's lists; element 0 of each belongs to no particle.
struct SampleLists {
  std::vector<Vector> positions{Vector()}, velocities{Vector()};
  std::vector<float> radii{0};
  std::vector<int> ids{0};

  void add(int id, const Vector& p, const Vector& v = Vector(), float r = 0) {
    ids.push_back(id);
    positions.push_back(p);
    velocities.push_back(v);
    radii.push_back(r);
  }
};

// Hands out borrowed handles to its samples (read from any thread), and
// counts the calls.
class TestParticleSource : public ParticleListSource {
public:
  std::vector<SampleLists> samples;
  void getParticleData(int sample, int flags, ParticleLists& lists) override;
};

// A setup over the source's samples: identity transforms, camera at the
// origin; a moving setup spans samples i and i + 1 of n.
ParticleTopSetup staticSetup(TestParticleSource& source, int renderType, int sample = 0);
ParticleTopSetup movingSetup(TestParticleSource& source, int renderType, int interval, int sampleCount);

enum class Server { defaultServer, embree };

// Top primitives in a ray server with a dynamic memory manager.
struct ParticleScene {
  std::vector<std::unique_ptr<GenericPrimitive>> tops;
  std::unique_ptr<DynamicMemoryManager> manager;
  std::unique_ptr<RayServerInterface> server;

  ~ParticleScene();
  // A top of the child kind over the setup.
  template <class Child>
  ParticleTopPrimitive<Child>& add(const ParticleTopSetup& setup) {
    auto* top = new ParticleTopPrimitive<Child>(setup);
    tops.emplace_back(top);
    return *top;
  }
  // Registers every top (moving ones as moving primitives) and builds.
  void build(Server kind, DynamicMemoryPolicy policy = DynamicMemoryPolicy(), int threads = 1);
  // The nearest hit (distance < 0 for none).
  RayHit trace(RayRecord ray, int thread = 0);
  // The hit record the core fills for shading (filled 0 for no hit).
  IntersectionData shade(RayRecord ray, int& filled);
};

RayRecord makeRay(const Vector& origin, const Vector& dir, float time = 0, double tmin = 0, double tmax = 1e18);

// References: the distance of the nearest crossing in (tmin, tmax), or -1.
// A sphere entered behind tmin answers its far crossing.
double refSphere(const RayRecord& ray, const Vector& centre, double radius);
double refDisk(const RayRecord& ray, const Vector& centre, const Vector& facing, double radius);
// The rectangle from `start` along unit-made `dir` for `length`, turned about
// it to face `view`, half-width w; along receives the fraction along it.
double refRectangle(const RayRecord& ray, const Vector& start, const Vector& dir, double length, const Vector& view,
                    double w, double& along);

}  // namespace ParticleTest
