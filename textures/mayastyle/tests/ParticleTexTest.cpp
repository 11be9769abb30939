// ParticleTex linked in, over particle sources of the test's own (lists of
// any lengths, counts that disagree with them): what a frame collects, the
// blends and falloff at worked points, the channel and radius modes, bad
// lists and numbers, the shift and the context it restores, and a frame
// without particles after one with them.
#include "framework/MappedSurface.h"
#include "framework/PerParticleDataSourceInterface.h"
#include "framework/PluginDescList.h"
#include "framework/ReferencedSurface.h"
#include "framework/TeskShadeData.h"
#include "framework/TeskShadeInstance.h"
#include "platform/core/TeskFrameData.h"
#include "textures/framework/tests/TextureRig.h"
#include "textures/mayastyle/ParticleTexPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace textest {
namespace {

// Serves both as bad input for the tests and, in UVWMap, as a mark for "no reference point
// answered": a comparison with NaN fails, so EXPECT_NEAR cannot pass on it by accident.
const float nan = std::numeric_limits<float>::quiet_NaN();

// A particle source on the test's lists (element 0 of each is no particle).
struct TestParticleSource : TeskPlugin, PerParticleDataSourceInterface {
  explicit TestParticleSource(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  static void declareParams(ParamBlock<TestParticleSource>) {}
  PluginInterface* getInterface(PluginInterfaceId id) override {
    // Callers cast the returned PluginInterface back to the type the id stands for, so the pointer
    // must come from that very base. Other ids go to TeskPlugin, which keeps the parameter
    // interface reachable.
    if (id == EXT_PER_PARTICLE_SOURCE_DATA) return static_cast<PerParticleDataSourceInterface*>(this);
    return TeskPlugin::getInterface(id);
  }
  PluginBase* getPlugin() override { return static_cast<TeskPlugin*>(this); }
  // While count holds the sentinel, the true list length is reported. Any other value goes out as
  // it is, even negative or beyond the list, so a test can make the count disagree with the
  // positions.
  int getParticleCount(double) override { return count != positionsLength ? count : int(positions.size()); }
  void getPositions(SharedArray<Vector>& out, double) override { out = borrow(positions); }
  void getVelocities(SharedArray<Vector>& out, double) override { out = SharedArray<Vector>(); }
  void getRadii(SharedArray<float>& out, double) override { out = borrow(radii); }
  void getIds(SharedArray<int>& out, double) override { out = SharedArray<int>(); }
  void getSpriteScales(SharedArray<float>&, SharedArray<float>&, SharedArray<float>&, double) override {}
  void getParticleData(ParticleLists&, double, int) override {}
  // The slot index decides what a list means to the texture: the LookupCases entry for color_mode
  // 3 relies on colors[3], and the one for radius_mode 2 on floats[3]. Slots not assigned here
  // stay as the caller passed them.
  void getPerParticleData(PerParticleData& out, double) override {
    out.colors[1] = borrow(colors);
    out.colors[3] = borrow(userColors);
    out.floats[0] = borrow(ages);
    out.floats[2] = borrow(opacities);
    out.floats[3] = borrow(userFloats);
  }
  template <class T>
  static SharedArray<T> borrow(std::vector<T>& v) {
    // An empty vector becomes a default-made array, which is how a test says that the source has
    // no such list at all, for example no radii.
    return v.empty() ? SharedArray<T>() : SharedArray<T>(v.data(), int(v.size()));
  }

  // The smallest int is the mark for "use the real length", because 0 and small negative counts
  // such as -7 must stay free as test inputs.
  static constexpr int positionsLength = std::numeric_limits<int>::min();
  int count = positionsLength;
  std::vector<Vector> positions;
  std::vector<float> radii, ages, opacities, userFloats;
  std::vector<Color> colors, userColors;
};

// A scene node: its geometry and transform.
struct TestNode : TeskPlugin {
  explicit TestNode(TeskPluginDesc* desc) : TeskPlugin(desc) {}
  static void declareParams(ParamBlock<TestNode> p) {
    p.Plugin("geometry", 0);
    p.Transform("transform", Transform::identity());
  }
};

// A map that answers the uvw of channel 0 of the shade data it sees (zero
// without a mapped surface) and notes the reference point and flags.
struct UVWMap : PluginBase, TextureInterface {
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_TEXTURE ? static_cast<TextureInterface*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return this; }
  AColor getTexColor(TeskContext& rc) override {
    calls++;
    // Taken during the call, because the texture puts the context's flags back before the test
    // gets to look at them.
    flags = rc.rayFlags;
    Vector uvw(0, 0, 0);
    if (PluginBase* d = rc.rayresult.shadeData)
      if (auto* m = static_cast<MappedSurface*>(d->getInterface(EXT_MAPPED_SURFACE))) uvw = m->getUVWcoords(rc, 0);
    // Reset on each call, so a reference point from an earlier call cannot stand in for a missing
    // one: without a ReferencedSurface the value stays NaN and the checks on it fail.
    reference = Vector(nan, nan, nan);
    if (PluginBase* i = rc.rayresult.shadeInstance)
      if (auto* r = static_cast<ReferencedSurface*>(i->getInterface(EXT_REFERENCED_SURFACE)))
        reference = r->getReferencePoint(rc);
    // The uvw travels out as colour, so a test reads the shift straight from the result. The alpha
    // of 0.75 differs from the 0 and 1 the blends give in the other cases, which shows that the
    // answer came from the map.
    return AColor(uvw.x, uvw.y, uvw.z, 0.75f);
  }
  int calls = 0;
  unsigned flags = 0;
  Vector reference;
};

// The hit's own surface: uvw (0.3, 0.4, 0.5) on every channel.
struct HitSurface : TeskShadeData, MappedSurface {
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_MAPPED_SURFACE ? static_cast<MappedSurface*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return static_cast<TeskShadeData*>(this); }
  Transform getLocalUVWTransform(const TeskContext& rc, int) override {
    // Compares the context's shade data with this object at the moment of the call. It is true
    // only if the texture has put the real surface back in the context before asking it, and a
    // later call overwrites the result of an earlier one.
    seenOwnData = rc.rayresult.shadeData == this;
    return Transform(Matrix::identity(), Vector(0.3f, 0.4f, 0.5f));
  }
  bool seenOwnData = false;
};

// The hit's instance with a reference point of its own.
struct HitInstance : TeskShadeInstance, ReferencedSurface {
  PluginInterface* getInterface(PluginInterfaceId id) override {
    return id == EXT_REFERENCED_SURFACE ? static_cast<ReferencedSurface*>(this) : nullptr;
  }
  PluginBase* getPlugin() override { return static_cast<TeskShadeInstance*>(this); }
  Vector getReferencePoint(const TeskContext&) override { return Vector(7, 8, 9); }
};

// The three descriptors live at namespace scope because each Scene keeps pointers to them in its
// made list and deletes its plug-ins through them in its destructor.
PluginClassDesc<ParticleTexPlugin> particleTexDesc(2011081901, "ParticleTex", {EXT_TEXTURE, EXT_TESK_PLUGIN});
PluginClassDesc<TestParticleSource> sourceDesc(2026122901, "TestParticleSource", {EXT_TESK_PLUGIN});
PluginClassDesc<TestNode> nodeDesc(2026122902, "TestNode", {EXT_TESK_PLUGIN});

// One texture over one or more sources, begun on a rig of one thread.
struct Scene {
  // Pairs a plug-in with the descriptor that created it, since the same descriptor has to delete
  // it.
  struct Made {
    Plugin* plugin;
    PluginDesc* desc;
  };
  std::vector<Made> made;
  TextureRig rig;
  ParticleTexPlugin* tex = nullptr;
  std::vector<TestParticleSource*> sources;
  // Handed to the texture once, in begin(). An entry pushed after that does not reach the texture,
  // so tests add their systems first.
  std::vector<TeskParamValue> systems;

  // Closes the frame before the render, mirroring begin(), and only then deletes in reverse order
  // of creation. The texture is made last and so goes first, then each node before the source its
  // geometry parameter names. The rig is a member and outlives this body.
  ~Scene() {
    // Null if begin() was never called; then no frame or render is open that would need closing.
    if (tex) {
      tex->frameEnd(&rig.renderer);
      tex->renderEnd(&rig.renderer);
    }
    for (auto it = made.rbegin(); it != made.rend(); ++it) it->desc->deletePlugin(it->plugin);
  }
  template <class P>
  P* make(PluginDesc& desc) {
    Plugin* p = desc.newPlugin(nullptr);
    made.push_back({p, &desc});
    // An unchecked downcast: P has to be the class that desc creates, or a base of it such as
    // Plugin.
    return static_cast<P*>(p);
  }
  static void set(Plugin* p, const char* name, const TeskParamValue& v) {
    static_cast<TeskPluginInterface*>(p->getInterface(EXT_TESK_PLUGIN))->setParameter(new TeskPluginParameter(name, v));
  }
  // A node over a new source, listed in particle_systems.
  TestParticleSource& source(const Transform& transform = Transform::identity()) {
    auto* s = make<TestParticleSource>(sourceDesc);
    Plugin* node = make<Plugin>(nodeDesc);
    set(node, "geometry", P(s));
    set(node, "transform", XF(transform));
    sources.push_back(s);
    systems.push_back(P(node));
    // The reference stays good while the vectors grow, since they hold pointers to the plug-in and
    // not the plug-in itself. Tests fill its lists after this call, but before the begin() or
    // frame() that collects them.
    return *s;
  }
  // Parameters go in before renderBegin and frameBegin, because the particles are collected when
  // the frame begins. Sources must therefore be listed and filled by the time this is called.
  void begin(const Params& params) {
    tex = make<ParticleTexPlugin>(particleTexDesc);
    set(tex, "particle_systems", TeskParamValue::ofList(systems));
    for (const auto& [name, value] : params) set(tex, name, value);
    rig.rc.renderer = &rig.renderer;
    tex->renderBegin(&rig.renderer);
    tex->frameBegin(&rig.renderer);
  }
  // Makes the texture collect again within the same render. Needed after a test changes a source's
  // lists or sets keys on a parameter, as neither shows in the lookups until a new frame begins.
  void frame() {
    tex->frameEnd(&rig.renderer);
    tex->frameBegin(&rig.renderer);
  }
  // Takes the next shading point from the rig and looks the texture up there. The hit is written
  // in both its TracePoint and its Vector form, so the texture finds the same position whichever
  // one it reads.
  AColor at(const Vector& q) {
    TeskContext& rc = rig.next();
    rc.hitFlags = hitFlagSurface;
    rc.rayresult.hitPoint = TracePoint(q);
    rc.rayresult.wpoint = q;
    return static_cast<TextureInterface*>(tex->getInterface(EXT_TEXTURE))->getTexColor(rc);
  }
};

// A NaN in the result fails every EXPECT_NEAR it meets. Failures are reported at these lines and
// not at the caller's, which is why the tables set a SCOPED_TRACE with the case's name.
void expectColor(const AColor& a, const AColor& e, float tol = 1e-5f) {
  EXPECT_NEAR(a.color.r, e.color.r, tol);
  EXPECT_NEAR(a.color.g, e.color.g, tol);
  EXPECT_NEAR(a.color.b, e.color.b, tol);
  EXPECT_NEAR(a.alpha, e.alpha, tol);
}

bool finite(const AColor& c) {
  return std::isfinite(c.color.r) && std::isfinite(c.color.g) && std::isfinite(c.color.b) && std::isfinite(c.alpha);
}

const Vector o(0, 0, 0);
const Color red(1, 0, 0), blue(0, 0, 1);

// Blends, falloff and modes at worked points; radius 1 and one particle at
// the origin unless a case says otherwise.
TEST(ParticleTex, LookupCases) {
  struct Case {
    const char* name;
    std::function<void(Scene&)> build;
    Params params;
    Vector q;
    AColor expected;
  };
  // An opacity below 0 means that the source gets no opacity list, which differs from a list
  // holding 0. The values are captured by copy because the returned lambda runs long after this
  // call has ended.
  auto one = [](Color c, float opacity = -1) {
    return [c, opacity](Scene& s) {
      TestParticleSource& p = s.source();
      p.positions = {o, o};
      p.radii = {0, 1};
      p.colors = {Color(0, 0, 0), c};
      if (opacity >= 0) p.opacities = {0, opacity};
    };
  };
  auto two = [](Vector a, Color ca, Vector b, Color cb) {
    return [=](Scene& s) {
      TestParticleSource& p = s.source();
      p.positions = {o, a, b};
      p.radii = {0, 1, 1};
      p.colors = {Color(0, 0, 0), ca, cb};
    };
  };
  // The expected weights follow (1 - d²/r²)²: 0.5625 at half the radius, 0.9801 at 0.1 and 0.7056
  // at 0.4. In the Biggest case red is the larger of 0.9801 and 0.5 * 0.7056 = 0.3528, while green
  // comes from the second particle alone. Without blend_alpha the alpha is 1 even where no
  // particle reaches.
  const Case cases[] = {
      {"Equal at the centre", one(red), {{"blend_method", I(0)}}, o, AColor(1, 0, 0, 1)},
      {"Equal, blend_alpha, opacity 0.5", one(red, 0.5f), {{"blend_method", I(0)}, {"blend_alpha", B(true)}}, o,
       AColor(1, 0, 0, 0.5f)},
      {"Equal, opacity 0.5 without blend_alpha", one(red, 0.5f), {{"blend_method", I(0)}}, o, AColor(1, 0, 0, 1)},
      {"Equal at half the radius: 0.5625", one(red), {{"blend_method", I(0)}}, Vector(0, 0.5f, 0),
       AColor(0.5625f, 0, 0, 1)},
      {"at exactly the radius: weight 0", one(red), {{"blend_method", I(0)}}, Vector(0, 0, 1), AColor(0, 0, 0, 1)},
      {"Equal, amplitude 2", one(red), {{"blend_method", I(0)}, {"amplitude", F(2)}}, o, AColor(2, 0, 0, 1)},
      {"Proportional, coincident red and blue", two(o, red, o, blue), {{"blend_method", I(1)}}, o,
       AColor(0.5f, 0, 0.5f, 1)},
      {"Proportional at half the radius: colour * 0.5625 (w^2 over w)", one(red),
       {{"blend_method", I(1)}, {"blend_alpha", B(true)}}, Vector(0.5f, 0, 0), AColor(0.5625f, 0, 0, 0.5625f)},
      {"Biggest picks per channel", two(o, red, Vector(0.5f, 0, 0), Color(0.5f, 1, 0)), {{"blend_method", I(2)}},
       Vector(0.1f, 0, 0), AColor(0.9801f, 0.7056f, 0, 1)},
      {"Equal, none in reach, blend_alpha", one(red), {{"blend_method", I(0)}, {"blend_alpha", B(true)}},
       Vector(3, 0, 0), AColor(0, 0, 0, 0)},
      {"Proportional, none in reach, blend_alpha", one(red), {{"blend_method", I(1)}, {"blend_alpha", B(true)}},
       Vector(3, 0, 0), AColor(0, 0, 0, 0)},
      {"Biggest, none in reach, blend_alpha", one(red), {{"blend_method", I(2)}, {"blend_alpha", B(true)}},
       Vector(3, 0, 0), AColor(0, 0, 0, 0)},
      {"blend_method 7 adds nothing", one(red), {{"blend_method", I(7)}, {"blend_alpha", B(true)}}, o,
       AColor(0, 0, 0, 0)},
      {"blend_method -1 adds nothing", one(red), {{"blend_method", I(-1)}}, o, AColor(0, 0, 0, 1)},
      {"color_mode 7: white particles", one(red), {{"blend_method", I(0)}, {"color_mode", I(7)}}, o,
       AColor(1, 1, 1, 1)},
      {"color_mode 3: user_color_pp_1", [](Scene& s) {
         TestParticleSource& p = s.source();
         p.positions = {o, o};
         p.userColors = {Color(0, 0, 0), Color(0.25f, 0.5f, 0.75f)};
       },
       {{"blend_method", I(0)}, {"color_mode", I(3)}}, o, AColor(0.25f, 0.5f, 0.75f, 1)},
      {"color_mode 0: the scene's color", one(red),
       {{"blend_method", I(0)}, {"color_mode", I(0)}, {"color", C(0, 1, 0)}}, o, AColor(0, 1, 0, 1)},
      {"color_mode -4: white without a color", one(red), {{"blend_method", I(0)}, {"color_mode", I(-4)}}, o,
       AColor(1, 1, 1, 1)},
      {"radius_mode 0: every particle has radius", [](Scene& s) {
         // The listed radius of 0.01 could not reach a point at distance 1. With the plain radius
         // of 2 that point lies at half the radius, hence 0.5625.
         TestParticleSource& p = s.source();
         p.positions = {o, o};
         p.radii = {0, 0.01f};
         p.colors = {Color(0, 0, 0), red};
       },
       {{"blend_method", I(0)}, {"radius_mode", I(0)}, {"radius", F(2)}}, Vector(1, 0, 0), AColor(0.5625f, 0, 0, 1)},
      {"radius_mode 2: user_float_pp_1 scales radius", [](Scene& s) {
         // The factor 4 times the radius 0.5 gives a blob of radius 2, so distance 1 is again half
         // the radius.
         TestParticleSource& p = s.source();
         p.positions = {o, o};
         p.userFloats = {0, 4};
         p.colors = {Color(0, 0, 0), red};
       },
       {{"blend_method", I(0)}, {"radius_mode", I(2)}, {"radius", F(0.5f)}}, Vector(1, 0, 0),
       AColor(0.5625f, 0, 0, 1)},
      {"radius_mode 9: the plain radius", one(red), {{"blend_method", I(0)}, {"radius_mode", I(9)}, {"radius", F(2)}},
       Vector(1, 0, 0), AColor(0.5625f, 0, 0, 1)},
      {"the node's transform moves the particle", [](Scene& s) {
         TestParticleSource& p = s.source(Transform(Matrix::identity(), Vector(5, 0, 0)));
         p.positions = {o, o};
         p.radii = {0, 1};
         p.colors = {Color(0, 0, 0), red};
       },
       {{"blend_method", I(0)}}, Vector(5, 0.5f, 0), AColor(0.5625f, 0, 0, 1)},
      {"source_transform before the node's", [](Scene& s) {
         // The node takes the origin to (1, 0, 0), then source_transform doubles that and adds (0,
         // 3, 0), giving (2, 3, 0), which is 0.5 from the lookup. The other order would put the
         // particle at (1, 3, 0), out of reach. The result 0.5625 also shows that the scale of 2
         // leaves the particle's radius at 1.
         TestParticleSource& p = s.source(Transform(Matrix::identity(), Vector(1, 0, 0)));
         p.positions = {o, o};
         p.radii = {0, 1};
         p.colors = {Color(0, 0, 0), red};
       },
       {{"blend_method", I(0)}, {"source_transform", XF(Transform(Matrix(2.0f), Vector(0, 3, 0)))}},
       Vector(2, 3.5f, 0), AColor(0.5625f, 0, 0, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new scene for each case, so that no particles, tree or parameters carry over from the one
    // before.
    Scene s;
    c.build(s);
    s.begin(c.params);
    expectColor(s.at(c.q), c.expected);
  }
}

// What a frame collects: element 0 is no particle; lists that disagree,
// entries that are no particle source and positions that are not finite.
TEST(ParticleTex, CollectionCases) {
  struct Case {
    const char* name;
    std::function<void(Scene&)> build;
    int collected;
    float maxRadius;
  };
  // Gives no radii, so each particle has factor 1 and the largest radius equals the radius
  // parameter of 1 set in the loop below.
  auto plain = [](Scene& s, std::vector<Vector> positions) {
    TestParticleSource& p = s.source();
    p.positions = std::move(positions);
    return &p;
  };
  // The reported count includes element 0, so a count of 2 over four positions leaves one
  // particle, and a count of 9 over three positions is cut to the three there are, leaving two.
  const Case cases[] = {
      {"three positions: two particles", [&](Scene& s) { plain(s, {o, Vector(1, 0, 0), Vector(2, 0, 0)}); }, 2, 1},
      {"a count above the positions: the positions", [&](Scene& s) { plain(s, {o, o, o})->count = 9; }, 2, 1},
      {"a count below the positions: the count", [&](Scene& s) { plain(s, {o, o, o, o})->count = 2; }, 1, 1},
      {"a negative count: none, and no frame set-up", [&](Scene& s) { plain(s, {o, o, o})->count = -7; }, 0, 0},
      {"NaN and infinite positions are left out", [&](Scene& s) {
         // Elements 1 and 3 each have one coordinate that is not finite and drop out; only element
         // 2 is left.
         plain(s, {o, Vector(nan, 0, 0), o, Vector(0, std::numeric_limits<float>::infinity(), 0)});
       },
       1, 1},
      {"radii shorter than the positions: factor 1", [&](Scene& s) {
         // The first particle takes factor 3 from the list and the second, past its end, takes 1,
         // so the largest radius is 3.
         plain(s, {o, o, o})->radii = {0, 3};
       },
       2, 3},
      {"two systems in list order", [&](Scene& s) {
         plain(s, {o, o, o});
         plain(s, {o, o});
       },
       3, 1},
      {"entries that are no particle source are skipped", [&](Scene& s) {
         // A null plug-in, a source without a node, a node whose geometry is no source, and a
         // plain float. The valid system is added last, so the count of 1 shows that collecting
         // goes on past the bad entries and does not stop at the first.
         s.systems.push_back(P(nullptr));
         s.systems.push_back(P(s.make<Plugin>(sourceDesc)));  // a source that is no node
         Plugin* node = s.make<Plugin>(nodeDesc);
         Plugin* notASource = s.make<Plugin>(nodeDesc);
         Scene::set(node, "geometry", P(notASource));
         s.systems.push_back(P(node));
         s.systems.push_back(TeskParamValue::ofFloat(3));
         plain(s, {o, o});
       },
       1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    c.build(s);
    s.begin({{"radius", F(1)}});
    EXPECT_EQ(s.tex->particleCount(), c.collected);
    // The tree must hold exactly the particles that were collected, so its root count is checked
    // against the same number.
    EXPECT_EQ(s.tex->getTree().getRoot().count, c.collected);
    EXPECT_FLOAT_EQ(s.tex->getMaxRadius(), c.maxRadius);
  }
}

// Radii of 0, negative, NaN, infinite or huge, NaN and huge ages, an
// opacity above 1, NaN positions and tables outside their ranges: finite colours, nothing read past a list.
TEST(ParticleTex, BadNumbersGiveFiniteColours) {
  const float inf = std::numeric_limits<float>::infinity();
  // Blend 3 lies just past the three methods and has to cope with the same numbers as they do.
  for (int blend : {0, 1, 2, 3})
    for (float radius : {0.0f, -1.0f, nan, inf, 1e30f, 1e-30f}) {
      SCOPED_TRACE(testing::Message() << "blend " << blend << " radius " << radius);
      Scene s;
      TestParticleSource& p = s.source();
      p.positions = {o, o, Vector(0.5f, 0, 0), Vector(nan, nan, nan)};
      p.radii = {0, radius, 1};
      // Shorter than the positions on purpose, as are the opacities: the particle at (0.5, 0, 0)
      // has an entry in neither list, so a lookup must not index past their ends.
      p.colors = {Color(0, 0, 0), red};
      p.opacities = {0, 2};
      p.ages = {0, nan, 1e30f, -1};
      // pa_amplitude makes the texture use the ages, so the NaN and the 1e30 in that list do take
      // part.
      s.begin({{"blend_method", I(blend)}, {"blend_alpha", B(true)}, {"pa_amplitude", B(true)},
               {"color_mode", I(1)}});
      for (const Vector& q : {o, Vector(0.25f, 0, 0), Vector(5, 0, 0), Vector(nan, 0, 0)}) {
        const AColor c = s.at(q);
        // For the lookup at a NaN position no finite colour is asked; there the test only requires
        // that the call returns.
        EXPECT_TRUE(finite(c) || std::isnan(q.x)) << q.x;
      }
    }
  // A radius of 0 (or below, or NaN) is no blob.
  for (float radius : {0.0f, -1.0f, nan}) {
    Scene s;
    TestParticleSource& p = s.source();
    p.positions = {o, o};
    p.colors = {Color(0, 0, 0), red};
    // With radius_mode 0 the bad value is the particle's radius itself. The lookup is at the
    // centre, where a blob of positive radius would have weight 1 and show red.
    s.begin({{"blend_method", I(0)}, {"radius_mode", I(0)}, {"radius", F(radius)}});
    expectColor(s.at(o), AColor(0, 0, 0, 1));
  }
}

// Age curves: the radius and colour parameters' keys at each particle's age.
TEST(ParticleTex, AgeCurves) {
  Scene s;
  TestParticleSource& p = s.source();
  p.positions = {o, o, Vector(10, 0, 0)};
  p.ages = {0, 1};  // the second particle has no age: the frame's radius
  p.colors = {Color(0, 0, 0), red, blue};
  s.begin({{"blend_method", I(0)}, {"pa_radius", B(true)}, {"radius_mode", I(0)}});
  // The texture's own parameters take keys like any other.
  s.tex->paramList->setParameter(new TeskPluginParameter(
      "radius", std::vector<TeskPluginParameter::Key>{{0, TeskParamValue::ofFloat(1)}, {2, TeskParamValue::ofFloat(3)}}));
  // The keys were set after begin() had already collected a frame, so a new frame is needed before
  // the radii follow the curve.
  s.frame();
  ASSERT_EQ(s.tex->particleCount(), 2);
  // The texture's arrays leave out element 0, so index 0 here is element 1 of the source's lists.
  EXPECT_FLOAT_EQ(s.tex->radii()[0], 2);  // age 1: halfway between the keys
  EXPECT_FLOAT_EQ(s.tex->radii()[1], 1);  // the value at the frame time 0
  // With radius 2, a point at distance 1 is at half the radius; the blue particle at x = 10 is too
  // far away to add anything.
  expectColor(s.at(Vector(1, 0, 0)), AColor(0.5625f, 0, 0, 1));

  // The colour's curve: young red, old blue, the one without an age the
  // colour at time 0.
  Scene c;
  TestParticleSource& q = c.source();
  // Spaced 3 apart with radius 1, so each lookup at a centre sees one particle alone and its
  // colour arrives unmixed.
  q.positions = {o, o, Vector(3, 0, 0), Vector(6, 0, 0)};
  q.ages = {0, 0, 2};
  c.begin({{"blend_method", I(0)}, {"pa_color", B(true)}, {"color_mode", I(0)}});
  c.tex->paramList->setParameter(new TeskPluginParameter(
      "color", std::vector<TeskPluginParameter::Key>{{0, C(1, 0, 0)}, {2, C(0, 0, 1)}}));
  c.frame();
  ASSERT_NE(c.tex->colors(), nullptr);
  expectColor(c.at(o), AColor(1, 0, 0, 1));
  expectColor(c.at(Vector(3, 0, 0)), AColor(0, 0, 1, 1));
  expectColor(c.at(Vector(6, 0, 0)), AColor(1, 0, 0, 1));
}

// The shift: the map reads the hit's uvw and reference point moved by
// -(q - p) * 0.5625 at half the radius, sees no result cache, and leaves
// the context as it found it.
TEST(ParticleTex, ShiftMovesTheMapsSurface) {
  struct Case {
    const char* name;
    Vector q;
    bool withSurface;
    AColor expected;
    Vector reference;
  };
  // The shift at half the radius: -(0.5 - 0) * 0.5625 = -0.28125 along x.
  const Vector d(-0.28125f, 0, 0);
  const Case cases[] = {
      {"half the radius: the hit's uvw moved", Vector(0.5f, 0, 0), true, AColor(0.3f - 0.28125f, 0.4f, 0.5f, 0.75f),
       Vector(7 - 0.28125f, 8, 9)},
      {"no surface of the hit: the offset alone", Vector(0.5f, 0, 0), false, AColor(d.x, 0, 0, 0.75f),
       Vector(10 + 0.5f - 0.28125f, 0, 0)},
      {"outside every particle: the usual coordinates", Vector(4, 0, 0), true, AColor(0.3f, 0.4f, 0.5f, 0.75f),
       Vector(7, 8, 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene s;
    TestParticleSource& p = s.source();
    p.positions = {o, o};
    p.radii = {0, 1};
    UVWMap map;
    HitSurface surface;
    HitInstance instance;
    // An offset of 10 in x that shows up only in the case without an instance. There the reference
    // point is the hit plus this offset plus the shift: 0.5 + 10 - 0.28125.
    s.rig.renderer.getFrameData().pointOffset = TracePoint(10, 0, 0);
    s.begin({{"blend_method", I(0)}, {"shift_mode", B(true)}, {"map", P(&map)}});
    TeskContext& rc = s.rig.next();
    rc.hitFlags = hitFlagSurface;
    rc.rayresult.hitPoint = TracePoint(c.q);
    rc.rayresult.wpoint = c.q;
    rc.rayresult.shadeData = c.withSurface ? &surface : nullptr;
    rc.rayresult.shadeInstance = c.withSurface ? &instance : nullptr;
    // A flag is set beforehand so that the later comparison can tell restored flags from flags
    // that were merely cleared.
    rc.rayFlags = rayFlagAllChannels;
    // The whole context is copied just before the lookup, to be compared with what the lookup
    // leaves behind.
    const TeskContext before = rc;
    const AColor got = static_cast<TextureInterface*>(s.tex->getInterface(EXT_TEXTURE))->getTexColor(rc);
    expectColor(got, c.expected);
    EXPECT_NEAR(map.reference.x, c.reference.x, 1e-5f);
    EXPECT_NEAR(map.reference.y, c.reference.y, 1e-5f);
    EXPECT_NEAR(map.reference.z, c.reference.z, 1e-5f);
    EXPECT_TRUE(map.flags & rayFlagNoResultCache);
    // The map must see the moved surface, yet the hit's surface has to be asked with itself in the
    // context, so the texture has to swap the shade data back for that inner call.
    if (c.withSurface) EXPECT_TRUE(surface.seenOwnData) << "the hit's surface is asked with its own shade data";
    EXPECT_EQ(rc.rayresult.shadeData, before.rayresult.shadeData);
    EXPECT_EQ(rc.rayresult.shadeInstance, before.rayresult.shadeInstance);
    EXPECT_EQ(rc.rayFlags, before.rayFlags);
    // Compared bit for bit and not within a tolerance: moving a point and then subtracting the
    // shift again could leave a rounding error, so the saved value itself must come back.
    EXPECT_EQ(std::memcmp(&rc.rayresult.hitPoint, &before.rayresult.hitPoint, sizeof(TracePoint)), 0);
    EXPECT_EQ(std::memcmp(&rc.currentPoint, &before.currentPoint, sizeof(TracePoint)), 0);
    EXPECT_EQ(std::memcmp(&rc.referencePoint, &before.referencePoint, sizeof(TracePoint)), 0);
  }
}

// Without a map the shift gives nothing; a frame without particles gives
// the unshifted map in shift mode, nothing otherwise, and keeps no tree.
TEST(ParticleTex, NoMapAndFramesWithoutParticles) {
  {
    Scene s;
    TestParticleSource& p = s.source();
    p.positions = {o, o};
    s.begin({{"shift_mode", B(true)}});
    // The point lies inside the blob, so the zero alpha comes from the missing map and not from a
    // lack of particles.
    expectColor(s.at(Vector(0.5f, 0, 0)), AColor(0, 0, 0, 0));
  }
  Scene s;
  TestParticleSource& p = s.source();
  p.positions = {o, o};
  p.colors = {Color(0, 0, 0), red};
  s.begin({{"blend_method", I(0)}});
  expectColor(s.at(o), AColor(1, 0, 0, 1));
  // Makes sure that there was a tree to lose; otherwise the count of 0 after the next frame would
  // prove nothing.
  ASSERT_EQ(s.tex->getTree().getRoot().count, 1);
  p.positions.clear();
  s.frame();
  EXPECT_EQ(s.tex->positions(), nullptr);
  EXPECT_EQ(s.tex->getTree().getRoot().count, 0) << "the earlier frame's tree is gone";
  // A source with no positions at all gives alpha 0, whereas the frame below, with element 0
  // alone, still goes through the blend and gives black with alpha 1.
  expectColor(s.at(o), AColor(0, 0, 0, 0));
  // Element 0 alone counts, but holds no particle: an empty tree, and the
  // blend of no particles.
  p.positions = {o};
  s.frame();
  EXPECT_EQ(s.tex->particleCount(), 0);
  EXPECT_EQ(s.tex->getTree().getRoot().count, 0);
  expectColor(s.at(o), AColor(0, 0, 0, 1));
}

// With no particles the map is called on the untouched context: the uvw arrives unmoved, and the
// flag that bypasses the result cache is not set, unlike in a shifted lookup.
TEST(ParticleTex, ShiftWithoutParticlesReadsTheMapUnchanged) {
  Scene s;
  s.source().positions = {};
  UVWMap map;
  HitSurface surface;
  s.begin({{"shift_mode", B(true)}, {"map", P(&map)}});
  TeskContext& rc = s.rig.next();
  rc.hitFlags = hitFlagSurface;
  rc.rayresult.shadeData = &surface;
  expectColor(static_cast<TextureInterface*>(s.tex->getInterface(EXT_TEXTURE))->getTexColor(rc),
              AColor(0.3f, 0.4f, 0.5f, 0.75f));
  EXPECT_FALSE(map.flags & rayFlagNoResultCache);
}

// Colour bounds: the map's, else black to the plain colour.
TEST(ParticleTex, Bounds) {
  Scene s;
  s.source().positions = {o, o};
  // Neither a map nor shift mode is set, so the bounds come from the plain colour. Its green of 2
  // must come back whole, not clamped to 1, and the alpha runs from 0 to 1.
  s.begin({{"color", C(0.5f, 2, 0)}});
  AColor lo, hi;
  s.tex->colorBoundsAt(lo, hi);
  expectColor(lo, AColor(0, 0, 0, 0));
  expectColor(hi, AColor(0.5f, 2, 0, 1));
}

}  // namespace
}  // namespace textest
