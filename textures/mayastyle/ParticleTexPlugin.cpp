/*
 * Blends the blobs of particles near a point into a colour, or into a displacement at which the
 * map is read instead. At frame start the particles of the listed systems are counted, gathered
 * into parallel arrays and put in a tree; lookups then query the tree with a Collector on the
 * stack, which accumulates each particle's share. The arrays share one index, and an optional
 * array that is null means the constant parameter applies. Lookups test the position array first,
 * as it is null whenever there are no particles to search.
 */
#include "textures/mayastyle/ParticleTexPlugin.h"

#include "framework/PerParticleDataSourceInterface.h"
#include "platform/core/TeskParameterList.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskRenderer.h"
#include "platform/core/TeskSequenceRecords.h"
#include "framework/base/LayerNesting.h"
#include "textures/mayastyle/ParticleShiftedSurface.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace TUtils {

namespace {

// Sums and weights below this are none.
constexpr double negligible = 1e-30;

// The channel arrays of the per-particle record.
constexpr int ageArray = 0;
constexpr int opacityArray = 2;
// radius_mode 2..6 read user_float_pp_1..5, arrays 3..7.
constexpr int radiusArrayShift = 1;

// One listed node whose geometry offers per-particle data.
struct ParticleSource {
  TeskPluginInterface* node;
  PerParticleDataSourceInterface* data;
  int count;
};

// Follows a node to its geometry and that to its particle data. If a link is missing the result
// has null data and count 0, so callers can add up counts without checking and need only test
// `data` before use.
ParticleSource sourceOf(PluginBase* element, double t) {
  ParticleSource s{nullptr, nullptr, 0};
  auto* node = element ? static_cast<TeskPluginInterface*>(element->getInterface(EXT_TESK_PLUGIN)) : nullptr;
  TeskPluginParameter* geometry = node ? node->getParameter("geometry") : nullptr;
  PluginBase* plugin = geometry ? geometry->getPlugin(0, t) : nullptr;
  if (!plugin || !plugin->getInterface(EXT_TESK_PLUGIN)) return s;
  auto* data = static_cast<PerParticleDataSourceInterface*>(plugin->getInterface(EXT_PER_PARTICLE_SOURCE_DATA));
  if (!data) return s;
  s.node = node;
  s.data = data;
  // A negative count would become a huge number when frameBegin converts it to size_t.
  s.count = std::max(0, data->getParticleCount(t));
  return s;
}

// C = S * T in double precision.
TraceTransform combine(const TraceTransform& s, const Transform& t) {
  // T acts first, then S: a T offset of (1, 0, 0) ends up at S's first matrix vector plus S's
  // offset.
  TraceTransform c;
  c.m = s.m * t.m;
  const Vector& o = t.offs;
  c.offs = TracePoint(double(s.m[0].x) * o.x + double(s.m[1].x) * o.y + double(s.m[2].x) * o.z + s.offs.x,
                      double(s.m[0].y) * o.x + double(s.m[1].y) * o.y + double(s.m[2].y) * o.z + s.offs.y,
                      double(s.m[0].z) * o.x + double(s.m[1].z) * o.y + double(s.m[2].z) * o.z + s.offs.z);
  return c;
}

// Used to drop particles whose placed position overflowed or came in as NaN, before they can reach
// the tree.
bool finite(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A parameter's value at an age: the curve's value at that time, the frame's
// value without a curve (the parameter not given, or no finite time).
float floatAt(const TeskPluginParameter* p, float frameValue, double time) {
  return p && std::isfinite(time) ? p->getFloat(0, time) : frameValue;
}

}  // namespace

void ParticleTexPlugin::declareParams(ParamBlock<ParticleTexPlugin> p) {
  using T = ParticleTexPlugin;
  MappedTexture::addMappedTextureParams(p, mappedFlags);
  p.Bool("blend_alpha", false).bind(&T::blendAlpha);
  p.Int("blend_method", blendProportional, "0: Equal; 1: Proportional; 2: Biggest").bind(&T::blendMethod);
  p.Int("color_mode", 1, "0: not per particle; 1: pp color; 2: pp emission 1; 3: pp user color 1; etc...")
      .bind(&T::colorMode);
  p.Color("color", Color(1, 1, 1)).bind(&T::color);
  p.Texture("map", AColor(1, 1, 1, 1)).bind(&T::map);
  p.Int("radius_mode", radiusFromSource, "0: not per particle; 1: pp radius; 2: pp user scalar 1; etc...")
      .bind(&T::radiusMode);
  p.Float("radius", 1.0f).bind(&T::radius);
  p.Float("amplitude", 1.0f).bind(&T::amplitude);
  p.Bool("shift_mode", false).bind(&T::shiftMode);
  p.Float("shift", 1.0f).bind(&T::shift);
  p.Bool("radius_scale", true).bind(&T::radiusScale);
  p.Bool("pa_color", false).bind(&T::paColor);
  p.Bool("pa_radius", false).bind(&T::paRadius);
  p.Bool("pa_amplitude", false).bind(&T::paAmplitude);
  p.Bool("pa_shift", false).bind(&T::paShift);
  p.Plugin("particle_systems", EXT_GEOM_GEN, "List of particle systems to get the particle data from")
      .list()
      .bind(&T::particleSystems);
  p.Transform("source_transform", Transform::identity(), "world to 'object' transformation of the source")
      .bind(&T::sourceTransform);
}

ParticleTexPlugin::~ParticleTexPlugin() = default;

// The box is a single point: the tree knows nothing of radii, so reach is handled by the query
// radius and the test in the Collector. It reads the position array, which must therefore be
// filled before the tree is built.
void ParticleTexPlugin::KDTree::getItemBox(int item, StaticBox& box) const {
  const Vector& p = owner.particlePositions[size_t(item)];
  box = StaticBox(p, p);
}

void ParticleTexPlugin::freeArrays() {
  particlePositions.reset();
  particleRadii.reset();
  particleAmplitudes.reset();
  particleShifts.reset();
  particleColors.reset();
}

void ParticleTexPlugin::frameBegin(TeskRenderer* renderer) {
  MappedTexture::frameBegin(renderer);
  frameRenderer = renderer;
  // Last frame's arrays go first, so a frame that finds no particles leaves them null and lookups
  // take the path without a search.
  freeArrays();
  collected = 0;
  const double t = renderer ? renderer->getFrameData().t : 0;
  TeskPluginParameter* colorParam = paramList ? paramList->getParam("color") : nullptr;
  constantColor = colorParam ? colorParam->getColor(0, 0) : color;

  // This first pass only sizes the arrays. The sum is an upper limit, since collect may drop
  // particles.
  size_t total = 0;
  for (int i = 0; i < particleSystems.count(); i++) total += size_t(sourceOf(particleSystems[i], t).count);
  if (total == 0) {
    // No lookup of this frame may reach an earlier frame's particles.
    tree.clear();
    return;
  }
  collect(renderer, total);
}

void ParticleTexPlugin::collect(TeskRenderer* renderer, size_t total) {
  const double t = renderer ? renderer->getFrameData().t : 0;
  TeskPluginParameter* radiusParam = paramList ? paramList->getParam("radius") : nullptr;
  TeskPluginParameter* amplitudeParam = paramList ? paramList->getParam("amplitude") : nullptr;
  TeskPluginParameter* shiftParam = paramList ? paramList->getParam("shift") : nullptr;
  TeskPluginParameter* colorParam = paramList ? paramList->getParam("color") : nullptr;
  // A particle's age in seconds is a time of the scene's curves.
  double ageScale = 1;
  // Only a finite, positive scale is used, otherwise ages stay as they are. With a secondsScale of
  // 0.04 the factor is 25, so an age of 2 is read from the curves at time 50.
  if (renderer)
    if (auto* units = static_cast<UnitsInfoRecord*>(renderer->getSequenceData().getInterface(EXT_SDATA_UNITSINFO)))
      if (units->secondsScale > 0 && std::isfinite(units->secondsScale)) ageScale = 1 / double(units->secondsScale);

  particlePositions.reset(new Vector[total]);
  // Colour by age is not stored when a map is connected; the map then gives the colour unless
  // color_mode is set.
  if (colorMode > 0 || (paColor && !map)) particleColors.reset(new AColor[total]);
  if (radiusMode > 0 || paRadius) particleRadii.reset(new float[total]);
  if (paAmplitude) particleAmplitudes.reset(new float[total]);
  if (shiftMode && paShift) particleShifts.reset(new float[total]);
  // With radii per particle the maximum grows from 0 in the loop; otherwise the constant is
  // already the largest reach.
  maxRadius = particleRadii ? 0 : radius;

  const bool wantChannels = paColor || paRadius || paAmplitude || paShift ||
                            (radiusMode > radiusFromSource && radiusMode <= lastChannelMode) || colorMode > 0;
  // The write index runs on across all systems, so every array has to be written at the same l
  // before it advances.
  size_t l = 0;
  for (int i = 0; i < particleSystems.count(); i++) {
    // The source is asked again here and might answer differently from the counting pass; the l <
    // total condition below keeps the writes within the arrays.
    const ParticleSource s = sourceOf(particleSystems[i], t);
    if (!s.data) continue;
    TeskPluginParameter* transformParam = s.node->getParameter("transform");
    const TraceTransform c =
        combine(sourceTransform, transformParam ? transformParam->getTransform(0, t) : Transform::identity());
    SharedArray<Vector> positions;
    s.data->getPositions(positions, t);
    // If the channels aren't requested their arrays stay empty, and the size tests below then
    // choose the defaults.
    PerParticleData channels;
    if (wantChannels) s.data->getPerParticleData(channels, t);
    const SharedArray<float>& ages = channels.floats[ageArray];
    SharedArray<float> factors;
    if (radiusMode == radiusFromSource)
      s.data->getRadii(factors, t);
    else if (radiusMode > radiusFromSource && radiusMode <= lastChannelMode)
      factors = channels.floats[radiusMode + radiusArrayShift];
    SharedArray<Color> colors;
    if (colorMode > 0 && colorMode <= lastChannelMode) colors = channels.colors[colorMode];
    SharedArray<float> opacities;
    if (colorMode > 0 || paColor) opacities = channels.floats[opacityArray];

    // The particles are those both the count and the positions hold.
    const int n = std::min(s.count, positions.size());
    for (int k = 1; k < n && l < total; k++) {
      const Vector p = TUtils::place(c, positions[k]);
      if (!finite(p)) continue;  // no point is within reach of it
      // Channel arrays may be shorter than the particle list, so each read is guarded by its own
      // size; a particle without an age keeps the frame's values.
      const bool aged = k < ages.size();
      const double age = aged ? double(ages[k]) * ageScale : 0;
      particlePositions[l] = p;
      if (particleRadii) {
        float r = radius;
        if (paRadius && aged) r = floatAt(radiusParam, radius, age);
        // The source's value scales the radius rather than replacing it: radius 2 with a factor of
        // 0.5 reaches 1.
        if (k < factors.size()) r *= factors[k];
        particleRadii[l] = r;
        // The comparison is false for NaN, so one bad radius can't spoil the search distance of
        // the whole frame.
        if (r > maxRadius) maxRadius = r;
      }
      if (particleColors) {
        Color col = constantColor;
        if (colorMode > 0)
          col = k < colors.size() ? colors[k] : Color(1, 1, 1);
        else if (paColor && aged && colorParam && std::isfinite(age))
          col = colorParam->getColor(0, age);
        // The particle's opacity travels as the colour's alpha, and counts as opaque where the
        // source has none.
        particleColors[l] = AColor(col, k < opacities.size() ? opacities[k] : 1.0f);
      }
      if (particleAmplitudes) particleAmplitudes[l] = aged ? floatAt(amplitudeParam, amplitude, age) : amplitude;
      if (particleShifts) particleShifts[l] = aged ? floatAt(shiftParam, shift, age) : shift;
      l++;
    }
  }
  collected = int(l);
  // The tree covers only the indices written, so unused slots at the arrays' ends are never
  // visited.
  tree.build(collected);
}

void ParticleTexPlugin::frameEnd(TeskRenderer* renderer) {
  // The tree keeps its nodes, but the null position array stops colorAt from querying it.
  freeArrays();
  MappedTexture::frameEnd(renderer);
}

// The particle step of a lookup: each particle within reach adds its share.
class ParticleTexPlugin::Collector : public iKDTree::TraverseControl {
public:
  Collector(const ParticleTexPlugin& tex, TeskContext& rc, const Vector& q)
      : tex(tex), rc(rc), q(q), a(tex.blendMethod == blendProportional ? 0.0f : 1.0f) {}

  // The query uses the largest radius of all particles, so a particle may be offered from beyond
  // its own reach; the test of x against 1 drops it.
  void visit(int i, double d2) override {
    const float r = tex.particleRadii ? tex.particleRadii[size_t(i)] : tex.radius;
    if (!(r > 0)) return;  // no blob: 0, negative or NaN
    const double x = d2 / (double(r) * double(r));
    if (!(x <= 1)) return;
    // The weight falls smoothly from 1 at the centre to 0 at the radius: for radius 2 and a
    // squared distance of 1, x is 0.25 and w is 0.5625.
    const double w = (1 - x) * (1 - x);
    if (!tex.shiftMode) {
      const float s = tex.particleAmplitudes ? tex.particleAmplitudes[size_t(i)] : tex.amplitude;
      // The amplitude scales the colour only; the alpha terms below use the plain weight.
      const double c = double(s) * w;
      const AColor p = particleColor(i);
      switch (tex.blendMethod) {
        case blendEqual:
          // Colours add up while transparencies multiply, which is why `a` starts at 1: two opaque
          // particles of weight 0.5 leave 0.25.
          sum += p.color * float(c);
          a = float(a * (1 - w * p.alpha));
          break;
        case blendProportional:
          // Both terms carry an extra w that result() divides out by the summed weight, so `a`
          // starts at 0 here. White particles of weights 0.5 and 1 at amplitude 1 give 1.25 / 1.5,
          // about 0.83.
          sum += p.color * float(c * w);
          a += float((1 - w * p.alpha) * w);
          weight += w;
          break;
        case blendBiggest: {
          const Color v = p.color * float(c);
          // The maximum is taken per channel, so the result can mix channels of different
          // particles.
          sum = Color(std::max(sum.r, v.r), std::max(sum.g, v.g), std::max(sum.b, v.b));
          a = std::min(a, float(1 - w * p.alpha));
          break;
        }
        default:
          break;
      }
      return;
    }
    if (!tex.map) return;
    const float e = float((tex.particleShifts ? tex.particleShifts[size_t(i)] : tex.shift) * w);
    // The displacement points from the particle to the sample and grows with the distance as well
    // as with the weight.
    const Vector d = (q - tex.particlePositions[size_t(i)]) * e;
    switch (tex.blendMethod) {
      case blendEqual:
        offset += d;
        // Counting each particle as 1 turns the final division into a plain average.
        weight += 1;
        break;
      case blendProportional:
        offset += d * float(w);
        weight += w;
        break;
      case blendBiggest:
        // The longest displacement replaces the others, and its weight of 1 lets it through the
        // final division unchanged.
        if (d.lengthSqr() > offset.lengthSqr()) {
          offset = d;
          a = 0;
          weight = 1;
        }
        break;
      default:
        break;
    }
  }

  // Without the shift: the blend's colour and alpha.
  AColor result() {
    if (tex.blendMethod == blendProportional && weight > negligible) {
      sum *= float(1 / weight);
      a = float(a / weight);
    }
    // Without blend_alpha the answer is opaque even where no particle reaches, and black there.
    float alpha = 1;
    if (tex.blendAlpha) alpha = tex.blendMethod != blendProportional || a > negligible ? 1 - a : a;
    return AColor(sum, alpha);
  }
  // With the shift: the mean displacement of the surface.
  Vector displacement() const { return weight > negligible ? offset * float(1 / weight) : offset; }

private:
  // The map is read at the first particle that needs it and kept, because it is evaluated at the
  // shading point and so is the same for all particles of this lookup. A lookup that reaches no
  // particle never evaluates it.
  AColor particleColor(int i) {
    if (tex.map && !mapRead) {
      mapColor = tex.map->getTexColor(rc);
      mapRead = true;
    }
    if (tex.particleColors) {
      AColor p = tex.particleColors[size_t(i)];
      if (tex.map) {
        // With a colour per particle the map tints it; without one the map replaces the constant
        // colour altogether.
        p.color = p.color * mapColor.color;
        p.alpha *= mapColor.alpha;
      }
      return p;
    }
    return tex.map ? mapColor : AColor(tex.constantColor, 1);
  }

  const ParticleTexPlugin& tex;
  TeskContext& rc;
  const Vector q;
  Color sum{0, 0, 0};
  Vector offset{0, 0, 0};
  float a;
  double weight = 0;
  AColor mapColor;
  bool mapRead = false;
};

AColor ParticleTexPlugin::colorAt(TeskContext& rc, const Vector& uvw) {
  // A map that leads back here, directly or through others, ends.
  const LayerNesting nesting;
  if (nesting.tooDeep()) return AColor(0, 0, 0, 0);
  // Without particles nothing is displaced, so in shift mode the map shows through unshifted.
  if (!particlePositions) return shiftMode && map ? map->getTexColor(rc) : AColor(0, 0, 0, 0);
  Collector collector(*this, rc, uvw);
  tree.query(uvw, maxRadius, collector);
  if (!shiftMode) return collector.result();
  if (!map) return AColor(0, 0, 0, 0);
  // The sign is reversed because the map is read at the moved point: sampling nearer to a particle
  // makes the pattern appear pushed away from it for a positive shift.
  return shifted(rc, -collector.displacement());
}

AColor ParticleTexPlugin::shifted(TeskContext& rc, const Vector& offset) {
  const ShiftedSurface surface(rc, offset);
  return map->getTexColor(rc);
}

void ParticleTexPlugin::colorBoundsAt(AColor& lo, AColor& hi) {
  if (map) {
    map->getTexColorBounds(lo, hi);
    return;
  }
  lo = AColor(0, 0, 0, 0);
  hi = AColor(constantColor, 1);
}

}  // namespace TUtils
