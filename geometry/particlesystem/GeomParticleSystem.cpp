/*
 * Turns a node's parameters into per-particle lists, render sizes and render instances. Switches
 * bound to members are settled in frameBegin, which must run before newInstance because the choice
 * of instance rests on the corrected render type. Lists and sizes are not bound: the getters look
 * them up by name at the time they are given, so two samples of one frame can differ. Mesh
 * requests go on to the plug-in in the mesh parameter.
 */
#include "geometry/particlesystem/GeomParticleSystem.h"

#include "framework/PluginDescList.h"
#include "geometry/particlesystem/ParticleDynamicInstance.h"
#include "geometry/particlesystem/ParticleInstance.h"
#include "platform/core/ProgressCallback.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"

namespace TUtils {

namespace {

// The declared defaults of the render sizes, which an unset parameter reads.
constexpr ParticleRenderParams declaredSizes{1, 1, 0, 0, 1, 1, 1};

}  // namespace

// Parameters with a bind call land in a member. The lists and the seven render sizes have none and
// are fetched through getParameter, so a name changed here must be changed in the matching getter
// too.
void GeomParticleSystem::declareParams(ParamBlock<GeomParticleSystem> p) {
  using S = GeomParticleSystem;
  // Counterpart of readPerParticleData, which getPerParticleData calls.
  declarePerParticleParams(p);
  p.Plugin("mesh", EXT_STATIC_GEOM_SOURCE,
           "The triangle mesh that will be instanced.This is used only for some of the particle render types.")
      .bind(&S::mesh);
  p.Int("render_type", particleSpheres,
        "3 - multipoints; 4 - multistreak; 6 - points; 7 - Spheres; 8 - Sprites; 9 - Streak.Everything else gives a "
        "warning and renders as spheres.")
      .bind(&S::renderType);
  p.Vector("positions", Vector(0, 0, 0), "The positions of the particles.").list();
  p.Vector("velocities", Vector(0, 0, 0), "The velocities of the particles. This is in world units per frame.")
      .list();
  p.Int("ids", 0,
        "The particle ids. Some particles may disappear so we need these when storing moving triangles in "
        "MovingParticleGeomGen.")
      .list();
  p.Float("radii", 1, "The particle radii when the particles are spheres.").list();
  // The sizes take their defaults from declaredSizes, the same source as the fallbacks in
  // getRenderParams. Writing a number here instead would let the two drift apart.
  p.Float("sprite_size_x", declaredSizes.sprite_size_x, "The width of sprite particles in world units.");
  p.Float("sprite_size_y", declaredSizes.sprite_size_y, "The height of sprite particles in world units.");
  p.Float("sprite_twist", declaredSizes.sprite_twist, "The twist of sprite particles in degrees.");
  p.Float("sprite_scale_x", 1, "Parameter for per particle scale on the X-axis.").list();
  p.Float("sprite_scale_y", 1, "Parameter for per particle scale on the Y-axis.").list();
  p.Float("sprite_rotate", 1, "Parameter for per particle twist (z-axis rotation).").list();
  p.Int("sprite_orientation", 0,
        "0 - orient sprites towards the camera center, 1 - orient sprites parallel to the camera plane")
      .bind(&S::spriteOrientation);
  p.Float("point_size", declaredSizes.point_size, "The size of point and multipoint particles, in pixels.");
  p.Int("multi_count", 1,
        "The number of particles generated for each input particle, when the render type is multipoints or "
        "multistreaks.")
      .bind(&S::multiCount);
  p.Float("multi_radius", declaredSizes.multi_radius,
          "The maximum distance between the original and a generated particle when the render type is multipoints "
          "or multistreaks.");
  p.Float("line_width", declaredSizes.line_width, "The width of streak particles, in pixels");
  p.Float("tail_length", declaredSizes.tail_length,
          "The length of streak particles, in world units, the actual length depends on the particle velocity as "
          "well.");
  p.Bool("primary_visibility", true, "If off, shading an intersection with this mesh will not generate a gbuffer.")
      .bind(&S::primaryVisibility);
}

// Each cast picks one base subobject before the pointer becomes a PluginInterface. With several
// bases these addresses differ, and a caller such as frameBegin casts the result straight back to
// the interface it asked for.
PluginInterface* GeomParticleSystem::getInterface(PluginInterfaceId id) {
  if (id == EXT_PER_PARTICLE_SOURCE_DATA) return static_cast<PerParticleDataSourceInterface*>(this);
  if (id == EXT_MESH_INFO) return static_cast<MeshInfoInterface*>(this);
  return TeskStaticGeomSource::getInterface(id);
}

// Looks the type up as a bit in a mask: 7 finds its bit set, while 5 and 8 find a zero. The range
// test comes first because shifting by a negative amount or by 64 and more is undefined.
bool GeomParticleSystem::isPrimitiveType(int type) {
  constexpr uint64_t primitiveTypes = (1u << particleMultipoints) | (1u << particleMultistreak) |
                                      (1u << particlePoints) | (1u << particleSpheres) | (1u << particleStreak);
  return type >= 0 && type < 64 && ((primitiveTypes >> type) & 1);
}

// The steps build on each other: the mesh is resolved first because the sprite fallback tests it,
// and the render type is final before multiCount is judged by it. The corrected values overwrite
// the bound members, so the instances see only those.
void GeomParticleSystem::frameBegin(TeskRenderer* r) {
  TeskPluginInterface::frameBegin(r);
  renderer = r;
  // A system that names itself as its mesh would lend its own meshes.
  PluginBase* self = static_cast<TeskPlugin*>(this);
  // Stays null without a mesh, and also when the plug-in does not answer EXT_MESH_INFO. Both cases
  // count as having no usable mesh below.
  meshInfo = mesh && mesh != self ? static_cast<MeshInfoInterface*>(mesh->getInterface(EXT_MESH_INFO)) : nullptr;
  // Type 5, for example, is neither sprites nor in the mask, so it is reported and becomes
  // spheres. The log is optional, the correction is not.
  if (renderType != particleSprites && !isPrimitiveType(renderType)) {
    ProgressCallback* log = r ? r->getSequenceData().progress : nullptr;
    if (log)
      log->warning("Particle system %s render type is not supported. Using spheres instead.\n",
                   getPluginName() ? getPluginName() : "");
    renderType = particleSpheres;
  }
  // Sprites without a usable mesh render as points.
  if (renderType == particleSprites && !meshInfo) renderType = particlePoints;
  // A count of 10 on plain points becomes 1, and so does a count of 0 on multipoints. This runs
  // after the sprite fallback, so sprites turned into points get a single copy as well.
  if (multiCount < 1 || (renderType != particleMultipoints && renderType != particleMultistreak)) multiCount = 1;
}

BaseInstance* GeomParticleSystem::newInstance(MaterialInterface* material, BSDFInterface* bsdf, int renderID,
                                              PluginBase* registry, LightListInterface* lightList,
                                              const Transform& tm, int objectID, const char* userAttributes,
                                              int nodeVisibility) {
  // Both the node and the plug-in must allow primary visibility; the result is 0 or 1 whatever
  // non-zero value the node passes.
  const int visibility = nodeVisibility && primaryVisibility;
  // After frameBegin the only type outside the mask is sprites, so the second return needs no test
  // of its own. Both instances keep a pointer to this system and read their data through it.
  if (isPrimitiveType(renderType))
    return new ParticleDynamicInstance(this, material, bsdf, renderID, registry, lightList, TraceTransform(tm),
                                       objectID, userAttributes, visibility);
  return new ParticleInstance(this, material, bsdf, renderID, registry, lightList, TraceTransform(tm), objectID,
                              userAttributes, visibility);
}

// If system A names B as its mesh and B names A, A sets its flag and asks B, B asks A again, and A
// answers null because the flag is set. The null then travels back through both.
MeshInfoTime* GeomParticleSystem::getMeshInfo(double time) {
  if (!meshInfo || forwarding) return nullptr;
  forwarding = true;
  MeshInfoTime* info = meshInfo->getMeshInfo(time);
  // Cleared as soon as the call returns, otherwise every later request would be refused.
  forwarding = false;
  return info;
}

// The mesh goes back to the current meshInfo, so it has to be returned before frameBegin picks up
// a different source. The flag breaks a ring of systems just as in getMeshInfo.
void GeomParticleSystem::releaseMeshInfo(MeshInfoTime* info) {
  if (!meshInfo || forwarding) return;
  forwarding = true;
  meshInfo->releaseMeshInfo(info);
  forwarding = false;
}

// The positions list alone decides the count; a missing parameter or a negative count gives 0.
int GeomParticleSystem::getParticleCount(double time) {
  TeskPluginParameter* p = getParameter("positions");
  if (!p) return 0;
  const int n = p->getCount(time);
  return n > 0 ? n : 0;
}

void GeomParticleSystem::getPositions(SharedArray<Vector>& out, double time) {
  SharedArray<Vector>::readParam(out, getParameter("positions"), time);
}

void GeomParticleSystem::getVelocities(SharedArray<Vector>& out, double time) {
  SharedArray<Vector>::readParam(out, getParameter("velocities"), time);
}

void GeomParticleSystem::getRadii(SharedArray<float>& out, double time) {
  SharedArray<float>::readParam(out, getParameter("radii"), time);
}

void GeomParticleSystem::getIds(SharedArray<int>& out, double time) {
  SharedArray<int>::readParam(out, getParameter("ids"), time);
}

// Three separate parameters, so their lengths may differ from each other and from the positions.
// Users must check an index against each list.
void GeomParticleSystem::getSpriteScales(SharedArray<float>& x, SharedArray<float>& y, SharedArray<float>& rotate,
                                         double time) {
  SharedArray<float>::readParam(x, getParameter("sprite_scale_x"), time);
  SharedArray<float>::readParam(y, getParameter("sprite_scale_y"), time);
  SharedArray<float>::readParam(rotate, getParameter("sprite_rotate"), time);
}

// Reads just the lists whose bit is set in flags and leaves the others in out as they were, so a
// caller can fill one ParticleLists in several calls.
void GeomParticleSystem::getParticleData(ParticleLists& out, double time, int flags) {
  if (flags & particlePositions) getPositions(out.positions, time);
  if (flags & particleVelocities) getVelocities(out.velocities, time);
  if (flags & particleRadii) getRadii(out.radii, time);
  if (flags & particleIds) getIds(out.ids, time);
}

void GeomParticleSystem::getPerParticleData(PerParticleData& out, double time) {
  readPerParticleData(this, out, time);
}

void GeomParticleSystem::getRenderParams(double time, ParticleRenderParams& out) {
  // A size is a single value, hence index 0. The fallback covers a parameter that cannot be found.
  auto read = [&](const char* name, float fallback) {
    TeskPluginParameter* p = getParameter(name);
    return p ? p->getFloat(0, time) : fallback;
  };
  out.sprite_size_x = read("sprite_size_x", declaredSizes.sprite_size_x);
  out.sprite_size_y = read("sprite_size_y", declaredSizes.sprite_size_y);
  out.sprite_twist = read("sprite_twist", declaredSizes.sprite_twist);
  out.multi_radius = read("multi_radius", declaredSizes.multi_radius);
  out.point_size = read("point_size", declaredSizes.point_size);
  out.line_width = read("line_width", declaredSizes.line_width);
  out.tail_length = read("tail_length", declaredSizes.tail_length);
}

// Maps 0 to the shutter's start and 1 to its end: with an interval from 10 to 10.5, a relative
// time of 0.5 reads the sizes at 10.25. Values outside 0 to 1 are not clamped and read beyond the
// shutter.
void GeomParticleSystem::getRenderParamsAtRelTime(double relTime, const TeskFrameData& frame,
                                                  ParticleRenderParams& out) {
  getRenderParams(frame.mbIntervalStart + (frame.mbIntervalEnd - frame.mbIntervalStart) * relTime, out);
}

namespace {

// Defined before particleLibDesc, which stores its address.
PluginClassDesc<GeomParticleSystem> particleSystemDesc(2007111901, "GeomParticleSystem",
                                                       {EXT_STATIC_GEOM_SOURCE, EXT_TESK_PLUGIN});
SingleLibDesc particleLibDesc("GeomParticleSystem", "Particle system plugin for Tesk", &particleSystemDesc);

}  // namespace

}  // namespace TUtils

// Hands out the address of a static object, so the caller must not delete it.
TESK_PLUGIN_EXPORT PluginLibDesc* getLibDesc() { return &TUtils::particleLibDesc; }
