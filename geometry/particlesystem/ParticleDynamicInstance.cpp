/*
 * Turns the particle lists of a frame's time samples into top primitives for the ray server.
 * compileGeometry drops the previous frame, lets the base class set up the samples, fills one list
 * set per sample and bounds the copies per particle; addTops then builds the shading objects and
 * tops from them. The tops come back for the lists through getParticleData, so the lists must stay
 * unchanged until freeFrame has removed the tops.
 */
#include "geometry/particlesystem/ParticleDynamicInstance.h"

#include "platform/core/ProgressCallback.h"

#include "geometry/particles/ParticleCamera.h"
#include "geometry/particles/ParticleShadeInstance.h"
#include "geometry/particles/ParticleTopPrimitive.h"
#include "geometry/particlesystem/GeomParticleSystem.h"
#include "platform/core/TeskRenderer.h"

namespace TUtils {

ParticleDynamicInstance::ParticleDynamicInstance(GeomParticleSystem* system, MaterialInterface* material,
                                                 BSDFInterface* bsdf, int instanceID, PluginBase* registry,
                                                 LightListInterface* lightList, const TraceTransform& transform,
                                                 int objectID, const char* userAttributes, int primaryVisibility)
    : BaseInstance(static_cast<TeskPlugin*>(system), material, bsdf, instanceID, registry, lightList, transform,
                   objectID, userAttributes, primaryVisibility),
      system(system) {}

ParticleDynamicInstance::~ParticleDynamicInstance() { freeFrame(); }

// The order matters: a top holds plain pointers to its shade instance and to this object as its
// list source, so the tops go before what they point to.
void ParticleDynamicInstance::freeFrame() {
  tops.clear();
  shadeInstances.clear();
  sampleLists.clear();
}

int ParticleDynamicInstance::clearGeometry() {
  freeFrame();
  return BaseInstance::clearGeometry();
}

// The handles wrap the stored arrays by pointer and size, and are valid only until the next
// freeFrame. A sample out of range leaves the caller's lists untouched.
void ParticleDynamicInstance::getParticleData(int sample, int flags, ParticleLists& lists) {
  if (sample < 0 || sample >= int(sampleLists.size())) return;
  const ParticleLists& s = sampleLists[size_t(sample)];
  if (flags & particlePositions) lists.positions = SharedArray<Vector>(s.positions.ptr(), s.positions.size());
  if (flags & particleVelocities) lists.velocities = SharedArray<Vector>(s.velocities.ptr(), s.velocities.size());
  if (flags & particleRadii) lists.radii = SharedArray<float>(s.radii.ptr(), s.radii.size());
  if (flags & particleIds) lists.ids = SharedArray<int>(s.ids.ptr(), s.ids.size());
}

// Gathers what belongs to one sample, with the radius scale taken from that sample's own matrix,
// so a node whose scale is animated gets a different one at each end of an interval. The index is
// not checked here.
ParticleSampleView ParticleDynamicInstance::sampleView(int sample) const {
  ParticleSampleView v;
  v.sample = sample;
  v.transform = sampleTransforms[sample];
  system->getRenderParams(sampleTimes[sample], v.params);
  v.radiusScale = particleRadiusScale(v.transform.m);
  return v;
}

template <class StaticChild, class MovingChild>
void ParticleDynamicInstance::addTops(TeskRenderer& renderer, RayServerInterface& server, bool moving) {
  // Three samples give two intervals, covering relative times 0 to 0.5 and 0.5 to 1. The static
  // form makes one pass and uses sample 0.
  const int intervals = moving ? sampleCount - 1 : 1;
  const int velocityFlag = renderer.getSequenceData().isVelocityChannelPresent() ? 1 : 0;
  for (int i = 0; i < intervals; i++) {
    ParticleTopSetup setup;
    setup.source = this;
    setup.renderType = system->renderType;
    setup.multiCount = multiCount;
    setup.start = sampleView(i);
    if (moving) {
      setup.end = sampleView(i + 1);
      // Places the samples evenly over the shutter by index, not by their times. The divisor is at
      // least 1 because moving requires two samples.
      setup.relTimeStart = float(i) / float(sampleCount - 1);
      setup.relTimeEnd = float(i + 1) / float(sampleCount - 1);
    }
    readParticleCamera(renderer, setup, moving);
    TeskShadeInstance* shading;
    if (moving) {
      auto s = std::make_unique<ParticleShadeInstance<1>>(i, this, 1);
      s->readParticleData(system);
      // The plain pointer is taken before the owner moves into the vector. It stays valid when the
      // vector grows, as only the owning pointers are relocated.
      shading = s.get();
      shadeInstances.push_back(std::move(s));
    } else {
      auto s = std::make_unique<ParticleShadeInstance<0>>(0, this, velocityFlag);
      s->readParticleData(system);
      shading = s.get();
      shadeInstances.push_back(std::move(s));
    }
    setup.shadeData = &shadeData;
    setup.shadeInstance = shading;
    setup.shadeDataBase = &shadeData;
    setup.registration = registration;
    if (moving) {
      auto* top = new ParticleTopPrimitive<MovingChild>(setup);
      // Ownership stays in tops; the server is given the plain pointer. The id is a fresh one for
      // each top.
      tops.emplace_back(top);
      server.addMovingDynamicPrimitive(top, nullptr, server.newId());
    } else {
      auto* top = new ParticleTopPrimitive<StaticChild>(setup);
      tops.emplace_back(top);
      server.addStaticDynamicPrimitive(top, nullptr, server.newId());
    }
  }
}

void ParticleDynamicInstance::compileGeometry(TeskRenderer* renderer, const TraceTransform* transforms,
                                              const double* times, int count) {
  RayServerInterface* server = renderer ? renderer->getSequenceData().rayServer : nullptr;
  if (!server) return;
  // Guards against a frame that was not cleared first, since new tops and shade instances are
  // appended to the vectors.
  freeFrame();
  // Must come before the sample loop, which relies on the count, times and transforms kept by the
  // base class. A singular transform, or no sample, leaves the node without geometry.
  BaseInstance::compileGeometry(renderer, transforms, times, count);
  if (sampleCount < 1 || singular) return;
  sampleLists.resize(size_t(sampleCount));
  for (int i = 0; i < sampleCount; i++) {
    ParticleLists& lists = sampleLists[size_t(i)];
    system->getParticleData(lists, sampleTimes[i], particlePositions | particleVelocities | particleRadii | particleIds);
    // Without ids every particle keeps its place in the lists as its id.
    if (lists.ids.empty() && lists.positions.size() > 1) {
      lists.ids.allocate(lists.positions.size());
      for (int k = 0; k < lists.ids.size(); k++) lists.ids[k] = k;
    }
  }
  // The largest sample decides, because one copy count has to serve them all. Starting from 0
  // absorbs the -1 of an empty list: sizes 0 and 101 give 100 particles.
  int64_t particles = 0;
  // The lists hold element 0 before the particles.
  for (const ParticleLists& lists : sampleLists)
    particles = std::max<int64_t>(particles, int64_t(lists.positions.size()) - 1);
  // Kept in this instance and not written back, so the system's own setting stays as given for its
  // other nodes.
  multiCount = boundedParticleCopies(system->multiCount, particles);
  if (multiCount != system->multiCount) {
    ProgressCallback* log = renderer->getSequenceData().progress;
    if (log)
      log->warning("Particle system %s: multi_count %d on %lld particles is taken as %d (at most %lld children).\n",
                   system->getPluginName() ? system->getPluginName() : "", system->multiCount, (long long)particles,
                   multiCount, (long long)maxParticleChildren);
  }
  // With blur off, or with one sample, the static form is used even if the particles have
  // velocities.
  const bool moving = sampleCount > 1 && renderer->getSequenceData().motionBlur.on;
  // The multi types share their child shapes with the single ones; what differs is the render type
  // and copy count passed in the setup.
  switch (system->renderType) {
    case particleMultipoints:
    case particlePoints: addTops<StaticDisk, MovingDisk>(*renderer, *server, moving); break;
    case particleMultistreak:
    case particleStreak: addTops<StaticStreak, MovingStreak>(*renderer, *server, moving); break;
    case particleSpheres: addTops<StaticSphere, MovingSphere>(*renderer, *server, moving); break;
    default: break;  // sprites are not drawn by this instance
  }
}

}  // namespace TUtils
