// The vector-displacement bake and the normal map through the host's loader:
// the bake in process on stand-in renderer contexts over small target
// meshes the test builds (the colour rule, the basis change, mirrored
// faces, shadow mode, the guards against a zero amount and a singular
// basis, a target that is cleared or deleted), and both classes through
// hostprobe (-dump in the blocks' order, the normal map's perturbation
// with -eval and -sc).
#include "host/textures/vectordispl/TeskVectorDisplBake.h"
#include "platform/host/HostScene.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/host/sdk/RenderGlobalContext.h"
#include "platform/host/sdk/TriObject.h"
#include "platform/host/trender/TeskShadeContext.h"
#include "platform/host/tests/HostTestSupport.h"
#include "platform/host/tests/PlainShadeContext.h"
#include "platform/core/TeskContext.h"
#include "platform/core/TeskShading.h"
#include "platform/imagefile/ImageFile.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <optional>

using TUtils::TeskContext;

namespace {

HostPluginManager& library() {
  return loadedHostLibrary(std::string(TESK_HOST_PLUGIN_DIR) + "/teskvectordispl2011.so");
}

// Returns what the command printed and puts its exit code in status, so callers check both.
std::string hostprobeRun(const std::string& args, int& status) {
  return runCommand(std::string(TESK_BIN_DIR) + "/hostprobe -plugindir " + TESK_HOST_PLUGIN_DIR + " " + args, status);
}

// Holds one material for the length of a test and lets it go through DeleteMe, the host's way of
// deleting, not through delete. One Bake per material, as each destructor calls DeleteMe. If the
// registry has no such class, mtl stays null and pb() and update() must not be called.
struct Bake {
  TeskVectorDisplBake* mtl = nullptr;
  Bake() {
    if (const HostClass* c = library().registry().find("TeskVectorDisplBake"))
      mtl = static_cast<TeskVectorDisplBake*>(static_cast<Mtl*>(c->desc->Create(FALSE)));
  }
  // Takes over a material made elsewhere, such as a clone.
  explicit Bake(TeskVectorDisplBake* m) : mtl(m) {}
  ~Bake() {
    if (mtl) mtl->DeleteMe();
  }
  IParamBlock2* pb() const { return mtl->pblock; }
  // Shade works from what the last Update cached, so a test calls this after setting parameters
  // and before shading. The validity interval that comes back is not looked at.
  void update() {
    Interval valid = FOREVER;
    mtl->Update(0, valid);
  }
};

// A triangle object: its corners, its faces and, unless empty, one texture
// vertex per corner in map channel `channel`.
TriObject* triangles(const std::vector<Point3>& corners, const std::vector<std::array<DWORD, 3>>& faces,
                     const std::vector<Point3>& uvs, int channel = 1) {
  // The texture faces reuse the geometry's corner indices, so uvs must be empty or as long as
  // corners. With uvs empty the mesh gets no map channel at all.
  TriObject* tri = CreateNewTriObject();
  Mesh& m = tri->mesh;
  m.setNumVerts(int(corners.size()));
  for (size_t i = 0; i < corners.size(); i++) m.setVert(int(i), corners[i]);
  m.setNumFaces(int(faces.size()));
  for (size_t f = 0; f < faces.size(); f++) m.faces[f].setVerts(faces[f][0], faces[f][1], faces[f][2]);
  if (!uvs.empty()) {
    // Comes after setNumFaces: the loop below writes one tf entry per face and does not size tf
    // itself.
    m.setMapSupport(channel);
    m.Map(channel).tv = uvs;
    for (size_t f = 0; f < faces.size(); f++) m.Map(channel).tf[f].setTVerts(faces[f][0], faces[f][1], faces[f][2]);
  }
  return tri;
}

// The unit square at height z(x, y) shifted by `offset`, texture (x, y).
TriObject* square(Point3 offset, float slopeY = 0, int channel = 1) {
  // The texture coordinates are taken before slope and offset are applied, so they stay the unit
  // square wherever the mesh is moved. With slopeY 0.5 and offset (0, 0, 1), texture point (0.25,
  // 0.25) lies at (0.25, 0.25, 1.125).
  std::vector<Point3> corners, uvs;
  for (Point3 c : {Point3(0, 0, 0), Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 1, 0)}) {
    corners.push_back(Point3(c.x, c.y, slopeY * c.y) + offset);
    uvs.push_back(c);
  }
  return triangles(corners, {{0, 1, 2}, {0, 2, 3}}, uvs, channel);
}

// Stands in for the renderer's channel output. A channel absent from the map was not written,
// which lets a test tell no write from a write of zero.
class Channels : public TUtils::RenderChannelWriter {
public:
  void writeChannel(int channel, const TUtils::Color& value) override { values[channel] = value; }
  std::map<int, TUtils::Color> values;
};

struct Shaded {
  Color colour, transparency;
  std::optional<TUtils::Color> normal;  // channel 131
};

// The default point has the same x and y as its texture coordinates, so over an unsloped square
// the vector to the target is just the square's offset. It falls on the diagonal the square's two
// triangles share; both lie in one plane, so either one gives the same answer.
struct ShadingPoint {
  Point3 P{0.25f, 0.25f, 0};
  Point3 uvw{0.25f, 0.25f, 0};
  bool hasBasis = true;
  Point3 basis[3] = {Point3(1, 0, 0), Point3(0, 1, 0), Point3(0, 0, 1)};
  int mode = SCMODE_NORMAL;
};

// Runs one Shade on a fresh renderer context and collects the colour, the transparency and channel
// 131. The material must have been updated first, as the basis is filed under its cached
// mapChannel.
Shaded shade(TeskVectorDisplBake* mtl, const ShadingPoint& p = {}) {
  TeskContext rc;
  Channels channels;
  rc.channels = &channels;
  rc.rayresult.wpoint = TUtils::Vector(p.P.x, p.P.y, p.P.z);
  RenderGlobalContext global;
  TUtils::TeskShadeContext sc(rc, &global, 0);
  sc.uvw = p.uvw;
  sc.mode = p.mode;
  // Without a basis the context keeps its own default channel, and the bake is expected to fall
  // back to the world axes.
  if (p.hasBasis) {
    sc.fixedBasisChannel = mtl->mapChannel;
    for (int k = 0; k < 3; k++) sc.fixedBasis[k] = p.basis[k];
  }
  // A value none of the expected colours has, so a Shade that leaves the output alone shows up as
  // a failure.
  sc.out.c = Color(-7, -7, -7);
  mtl->Shade(sc);
  Shaded s{sc.out.c, sc.out.t, std::nullopt};
  if (auto it = channels.values.find(TUtils::channelScreenNormal); it != channels.values.end()) s.normal = it->second;
  return s;
}

// The bake aimed at a new node of the scene holding `mesh`, and updated.
HostSceneNode* aim(Bake& bake, HostScene& scene, const std::string& name, TriObject* mesh) {
  // The node belongs to the scene, which has to outlive its use here; it is returned so that a
  // test can delete it later.
  HostSceneNode* node = scene.newNode(name);
  node->object = mesh;
  bake.pb()->SetValue(vdb_target_geometry, 0, static_cast<INode*>(node));
  bake.update();
  return node;
}

void expectColour(const Color& got, const Color& want, float tolerance = 1e-5f) {
  EXPECT_NEAR(got.r, want.r, tolerance);
  EXPECT_NEAR(got.g, want.g, tolerance);
  EXPECT_NEAR(got.b, want.b, tolerance);
}

// Each case sets the block, updates and shades one point. For the target one unit along W, d = (0,
// 0, 1), a = 1 and h = -0.5, so red and green are 0 / 1 / 2 + 0.5 = 0.5 and blue is (1 + 0.5) / 1
// = 1.5. With no hit d is 0 and blue falls to 0.5.
TEST(VectorDisplBake, ShadesTheTargetsOffsetInTheBasis) {
  // In the skew case the second basis vector (1, 1, 0) is expected to be brought to unit length,
  // (s, s, 0). The offset (0, 0.5, 0) is then -0.5 along U and 0.7071 along V, giving red 0.25 and
  // green 0.8536. The factor n normalises (0, -0.5, 1), the normal of the square sloped by 0.5;
  // with V negated its green is +0.5 n, on the world axes -0.5 n.
  const float s = std::sqrt(0.5f), n = 1 / std::sqrt(1.25f);
  struct Case {
    const char* label;
    TriObject* target;  // null: none
    float amount, shift;
    int channel;
    ShadingPoint point;
    Color colour;
    std::optional<TUtils::Color> normal;  // none: no channel value stored
  } cases[] = {
      {"the defaults without a target: no hit", nullptr, 1, -0.5f, 1, {}, Color(0.5f, 0.5f, 0.5f), std::nullopt},
      {"a target one unit along W", square(Point3(0, 0, 1)), 1, -0.5f, 1, {}, Color(0.5f, 0.5f, 1.5f),
       TUtils::Color(0, 0, 1)},
      {"(a, 0, 0) is red 1", square(Point3(2, 0, 0)), 2, -0.5f, 1, {}, Color(1, 0.5f, 0.25f), TUtils::Color(0, 0, 1)},
      {"(-a, 0, 0) is red 0", square(Point3(-2, 0, 0)), 2, -0.5f, 1, {}, Color(0, 0.5f, 0.25f),
       TUtils::Color(0, 0, 1)},
      {"a target at the point: (0.5, 0.5, -h / a)", square(Point3(0, 0, 0)), 2, 0.5f, 1, {},
       Color(0.5f, 0.5f, -0.25f), TUtils::Color(0, 0, 1)},
      {"the offset in a skew basis", square(Point3(0, 0.5f, 0)), 1, 0, 1,
       {.basis = {Point3(1, 0, 0), Point3(1, 1, 0), Point3(0, 0, 1)}}, Color(0.25f, 0.5f + 0.5f * s, 0),
       TUtils::Color(0, 0, 1)},
      {"the target's normal with V negated", square(Point3(0, 0, 1), 0.5f), 1, -0.5f, 1, {},
       Color(0.5f, 0.5f, 1.625f), TUtils::Color(0, 0.5f * n, n)},
      {"without a basis the world axes", square(Point3(0, 0.5f, 1), 0.5f), 1, 0, 1, {.hasBasis = false},
       Color(0.5f, 0.75f, 1.125f), TUtils::Color(0, -0.5f * n, n)},
      {"shadow mode: the colour, no channel value", square(Point3(0, 0, 1)), 1, -0.5f, 1,
       {.mode = SCMODE_SHADOW}, Color(0.5f, 0.5f, 1.5f), std::nullopt},
      {"an amount of 0: the no-hit colour", square(Point3(0, 0, 1)), 0, -0.5f, 1, {}, Color(0.5f, 0.5f, 0.5f),
       TUtils::Color(0, 0, 1)},
      {"an amount whose quotients overflow: the no-hit colour", square(Point3(0, 0, 1)), 1e-39f, -0.5f, 1, {},
       Color(0.5f, 0.5f, 0.5f), TUtils::Color(0, 0, 1)},
      {"a singular basis: d = 0", square(Point3(0, 0, 1)), 1, -0.5f, 1,
       {.basis = {Point3(1, 0, 0), Point3(2, 0, 0), Point3(0, 0, 1)}}, Color(0.5f, 0.5f, 0.5f), std::nullopt},
      {"a basis vector of length 0: d = 0", square(Point3(0, 0, 1)), 1, -0.5f, 1,
       {.basis = {Point3(1, 0, 0), Point3(0, 0, 0), Point3(0, 0, 1)}}, Color(0.5f, 0.5f, 0.5f), std::nullopt},
      {"a texture point no face covers", square(Point3(0, 0, 1)), 1, -0.5f, 1, {.uvw = Point3(1.5f, 0.5f, 0)},
       Color(0.5f, 0.5f, 0.5f), std::nullopt},
      {"a target without the channel", triangles({Point3(0, 0, 1), Point3(1, 0, 1), Point3(0, 1, 1)}, {{0, 1, 2}}, {}),
       1, -0.5f, 1, {}, Color(0.5f, 0.5f, 0.5f), std::nullopt},
      {"map channel 0 gathers nothing", square(Point3(0, 0, 1)), 1, -0.5f, 0, {}, Color(0.5f, 0.5f, 0.5f),
       std::nullopt},
      {"a channel above the mesh's gathers nothing", square(Point3(0, 0, 1)), 1, -0.5f, 7, {},
       Color(0.5f, 0.5f, 0.5f), std::nullopt},
      {"the target's own channel 2", square(Point3(0, 0, 1), 0, 2), 1, -0.5f, 2, {}, Color(0.5f, 0.5f, 1.5f),
       TUtils::Color(0, 0, 1)},
      {"a face of degenerate texture area is left out",
       triangles({Point3(0, 0, 1), Point3(1, 0, 1), Point3(0, 1, 1)}, {{0, 1, 2}},
                 {Point3(0, 0, 0), Point3(1, 1, 0), Point3(0.5f, 0.5f, 0)}),
       1, -0.5f, 1, {.uvw = Point3(0.5f, 0.5f, 0)}, Color(0.5f, 0.5f, 0.5f), std::nullopt},
      {"a face of degenerate world area is left out",
       triangles({Point3(0, 0, 1), Point3(0, 0, 1), Point3(0, 0, 1)}, {{0, 1, 2}},
                 {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)}),
       1, -0.5f, 1, {}, Color(0.5f, 0.5f, 0.5f), std::nullopt},
  };
  // Declared outside the loop so that the nodes outlive the Bake of each case.
  HostScene scene;
  for (Case& c : cases) {
    SCOPED_TRACE(c.label);
    Bake bake;
    ASSERT_NE(bake.mtl, nullptr);
    // A null target leaves the parameter unset, which is the case of a fresh material.
    if (c.target) {
      HostSceneNode* node = scene.newNode(c.label);
      node->object = c.target;
      bake.pb()->SetValue(vdb_target_geometry, 0, static_cast<INode*>(node));
    }
    bake.pb()->SetValue(vdb_displacement_amount, 0, c.amount);
    bake.pb()->SetValue(vdb_displacement_shift, 0, c.shift);
    bake.pb()->SetValue(vdb_map_channel, 0, c.channel);
    bake.update();
    const Shaded s = shade(bake.mtl, c.point);
    expectColour(s.colour, c.colour);
    expectColour(s.transparency, Color(0, 0, 0));
    // Presence is compared before the values: a case without a hit must write nothing to the
    // channel, not a zero vector, and the reads below need a value to be there.
    ASSERT_EQ(s.normal.has_value(), c.normal.has_value());
    if (c.normal) {
      EXPECT_NEAR(s.normal->r, c.normal->r, 1e-5f);
      EXPECT_NEAR(s.normal->g, c.normal->g, 1e-5f);
      EXPECT_NEAR(s.normal->b, c.normal->b, 1e-5f);
    }
  }
}

// Two faces cover the texture point: a mirrored one (its texture corners
// clockwise) two units up and an unmirrored one a unit up. The mirrored one
// wins whichever comes first in the mesh.
TEST(VectorDisplBake, AMirroredFaceWinsOverAnUnmirroredOne) {
  // Corners 3, 4, 5 run clockwise in texture space and lie at z = 2; corners 0, 1, 2 run the other
  // way at z = 1. Both triangles contain the texture point (0.25, 0.25).
  const std::vector<Point3> corners = {Point3(0, 0, 1), Point3(1, 0, 1), Point3(0, 1, 1),
                                       Point3(0, 0, 2), Point3(0, 1, 2), Point3(1, 0, 2)};
  const std::vector<Point3> uvs = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0),
                                   Point3(0, 0, 0), Point3(0, 1, 0), Point3(1, 0, 0)};
  HostScene scene;
  // Both face orders are tried, so a lookup that merely took the first or last face in the mesh
  // would fail one of them.
  for (bool mirroredFirst : {false, true}) {
    SCOPED_TRACE(mirroredFirst ? "mirrored face first" : "mirrored face last");
    Bake bake;
    aim(bake, scene, mirroredFirst ? "first" : "last",
        mirroredFirst ? triangles(corners, {{3, 4, 5}, {0, 1, 2}}, uvs) : triangles(corners, {{0, 1, 2}, {3, 4, 5}}, uvs));
    // Both faces must have been placed, so the result below comes from the choice between them and
    // not from one having been dropped.
    EXPECT_EQ(bake.mtl->gatheredFaces(), 2);
    // Blue is (2 + 0.5) / 1 = 2.5 from the mirrored face; the other would give 1.5.
    expectColour(shade(bake.mtl).colour, Color(0.5f, 0.5f, 2.5f));
  }
}

// A cleared target keeps the faces and mesh gathered last; so does a
// deleted one, whose copy of the mesh is the material's own (nothing the
// scene freed is read: the ASan build checks).
TEST(VectorDisplBake, AClearedOrDeletedTargetKeepsItsLastFaces) {
  // The two rounds differ in how the target goes: the node is deleted from the scene, or the
  // parameter is set to null while the node lives on.
  HostScene scene;
  for (bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted" : "cleared");
    Bake bake;
    HostSceneNode* node = aim(bake, scene, deleted ? "doomed" : "kept", square(Point3(0, 0, 1)));
    expectColour(shade(bake.mtl).colour, Color(0.5f, 0.5f, 1.5f));
    if (deleted) {
      scene.DeleteNode(node, FALSE);
      // Deleting the node must also empty the block's reference to it, so the update below finds
      // no target in either round.
      EXPECT_EQ(bake.pb()->GetINode(vdb_target_geometry), nullptr);
    } else {
      bake.pb()->SetValue(vdb_target_geometry, 0, static_cast<INode*>(nullptr));
    }
    bake.pb()->SetValue(vdb_displacement_shift, 0, 0.0f);  // a change: the next update reads the block again
    bake.update();
    EXPECT_EQ(bake.mtl->target, nullptr);
    // Blue is (1 - 0) / 1 = 1: the new shift has been read while the old faces still answer. Had
    // the faces been lost, d would be 0 and blue 0.
    expectColour(shade(bake.mtl).colour, Color(0.5f, 0.5f, 1.0f));
  }
}

// PlainShadeContext is not the renderer's context, so Shade must return without touching the
// colour set here, even though the bake has a target that would be hit.
TEST(VectorDisplBake, OutsideTheRendererTheOutputStays) {
  HostScene scene;
  Bake bake;
  aim(bake, scene, "target", square(Point3(0, 0, 1)));
  PlainShadeContext sc;
  sc.out.c = Color(0.1f, 0.2f, 0.3f);
  bake.mtl->Shade(sc);
  expectColour(sc.out.c, Color(0.1f, 0.2f, 0.3f));
}

// A clone gathers the faces of its own at its first update.
TEST(VectorDisplBake, ACloneGathersItsOwnFaces) {
  HostScene scene;
  Bake bake;
  aim(bake, scene, "target", square(Point3(0, 0, 1)));
  // Cloning goes through the host's remapping. The copy gets its own Bake, so both materials are
  // deleted at the end of the test.
  RemapDir remap;
  Bake copy(static_cast<TeskVectorDisplBake*>(static_cast<Mtl*>(remap.CloneRef(bake.mtl))));
  ASSERT_NE(copy.mtl, nullptr);
  // The gathered faces are not cloned; the block's target is, since the update that follows finds
  // the square's two faces without the parameter being set again.
  EXPECT_EQ(copy.mtl->gatheredFaces(), 0);
  copy.update();
  EXPECT_EQ(copy.mtl->gatheredFaces(), 2);
  expectColour(shade(copy.mtl).colour, Color(0.5f, 0.5f, 1.5f));
}

// The whole dump is compared as one string, so a change to a class id, a parameter's name, id,
// type or default, or the order of the table fails here. In the bake's dump id 1 stands before id
// 0, as in its block.
TEST(VectorDisplHostprobe, DumpsBothBlocksInOrder) {
  struct Case {
    const char* cls;
    const char* dump;
  } cases[] = {
      {"TeskVectorDisplBake",
       "TeskVectorDisplBake (material, 0x637e4a5a, 0x50613d28): 1 references, 1 parameter blocks\n"
       "  block 0 id 0 \"TeskVectorDisplBake Parameters\" (4 parameters)\n"
       "    1 \"target_geometry\" node = none\n"
       "    0 \"map_channel\" int = 1\n"
       "    2 \"displacement_amount\" world = 1\n"
       "    3 \"displacement_shift\" world = -0.5\n"},
      {"TeskNormalMap",
       "TeskNormalMap (texture map, 0x71fa6e51, 0x72057c2f): 1 references, 1 parameter blocks\n"
       "  block 0 id 0 \"TeskNormalMap Parameters\" (2 parameters)\n"
       "    0 \"normal_map\" texmap = none\n"
       "    1 \"map_channel\" int = 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    int status = 0;
    EXPECT_EQ(hostprobeRun(std::string(c.cls) + " -dump", status), c.dump);
    EXPECT_EQ(status, 0);
  }
}

// The gaps at 101, 103 and 105 are the edit boxes, whose ids come just before their spinners'.
// Each row adds 12 to the height: the bake's four rows make 54, the normal map's two make 30.
TEST(VectorDisplHostprobe, RolloutsNumberTheirControlsFrom100) {
  struct Case {
    const char* cls;
    std::vector<const char*> lines;
  } cases[] = {
      {"TeskVectorDisplBake",
       {"rollout 0 \"TeskVectorDisplBake Parameters\" at 0,0 217x54 style 0x50000044 category 4000",
        "100 CustButton kind 1 at 108,4 107x10 style 0x50010000 \"None\" -> target_geometry",
        "102 SpinnerControl kind 1 at 207,16 8x10 style 0x50000000 \"\" value 1 -> map_channel",
        "104 SpinnerControl kind 1 at 207,28 8x10 style 0x50000000 \"\" value 1 -> displacement_amount",
        "106 SpinnerControl kind 1 at 207,40 8x10 style 0x50000000 \"\" value -0.5 -> displacement_shift"}},
      {"TeskNormalMap",
       {"rollout 0 \"TeskNormalMap Parameters\" at 0,0 217x30 style 0x50000044 category 4000",
        "100 CustButton kind 1 at 108,4 107x10 style 0x50010000 \"None\" -> normal_map",
        "102 SpinnerControl kind 1 at 207,16 8x10 style 0x50000000 \"\" value 1 -> map_channel"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cls);
    int status = 0;
    const std::string dialog = hostprobeRun(std::string(c.cls) + " -dialog", status);
    EXPECT_EQ(status, 0);
    // Lines are searched for one by one, so the dialog may hold others, such as the labels and
    // edit boxes.
    for (const char* line : c.lines) EXPECT_NE(dialog.find(line), std::string::npos) << line << "\n" << dialog;
  }
}

// One texel of a constant colour, as an image file the normal map's texture reads.
std::string constantTexture(const TUtils::TempFolder& dir, const std::string& name, float r, float g, float b) {
  TUtils::Image image(1, 1);
  float* p = image.pixel(0, 0);
  p[0] = r, p[1] = g, p[2] = b, p[3] = 1;
  const std::string path = dir.file(name);
  std::string why;
  // EXPECT and not ASSERT, because ASSERT returns without a value and so does not compile in a
  // function that returns a string.
  EXPECT_TRUE(TUtils::writeEXR(path, image, why)) << why;
  return path;
}

// With perturb=1 the result is the new unit normal minus N; otherwise it is the colour. For the
// tilted texel, red 0.75 decodes to 0.5, green 0.5 to 0 and blue stays 1; (0.5, 0, 1) scaled by t1
// and less (0, 0, 1) is (0.5 t1, 0, t1 - 1). The steep texel decodes to (0.5, 0, 0.5), which has
// t2 in both places.
TEST(NormalMap, PerturbationAndColourThroughHostprobe) {
  // Holds the textures and the output, so it has to live until the last hostprobe run has read
  // them.
  TUtils::TempFolder dir;
  const std::string flat = constantTexture(dir, "flat.exr", 0.5f, 0.5f, 1);
  const std::string tilted = constantTexture(dir, "tilted.exr", 0.75f, 0.5f, 1);
  const std::string steep = constantTexture(dir, "steep.exr", 0.75f, 0.5f, 0.5f);
  const float t1 = 1 / std::sqrt(1.25f), t2 = std::sqrt(0.5f);
  // The basis of channel 1 turned a quarter about W: U = +y, V = -x.
  const std::string turned = "-sc basis=0,1,0,-1,0,0,0,0,1";
  struct Case {
    const char* label;
    std::string args;
    AColor want;
  } cases[] = {
      {"no texture: the flat colour", "", AColor(0.5f, 0.5f, 1, 1)},
      {"no texture: minus the current normal", "-sc perturb=1 -sc N=0,0.6,0.8", AColor(0, -0.6f, -0.8f, 1)},
      {"(0.5, 0.5, 1) with W = N: no perturbation",
       "-set normal_map=" + flat + " -sc perturb=1 -sc N=0,0,1 -sc basis=1,0,0,0,1,0,0,0,1", AColor(0, 0, 0, 1)},
      {"the colour is the texture's", "-set normal_map=" + tilted, AColor(0.75f, 0.5f, 1, 1)},
      {"blue 1 tilts by atan(1/2)", "-set normal_map=" + tilted + " -sc perturb=1 -sc N=0,0,1",
       AColor(t1 * 0.5f, 0, t1 - 1, 1)},
      {"blue 0.5 tilts further, by 45 degrees", "-set normal_map=" + steep + " -sc perturb=1 -sc N=0,0,1",
       AColor(t2, 0, t2 - 1, 1)},
      {"the basis of the channel", "-set normal_map=" + tilted + " -sc perturb=1 -sc N=0,0,1 " + turned,
       AColor(0, t1 * 0.5f, t1 - 1, 1)},
      {"a channel without a basis: the world axes",
       "-set normal_map=" + tilted + " -set map_channel=2 -sc perturb=1 -sc N=0,0,1 " + turned,
       AColor(t1 * 0.5f, 0, t1 - 1, 1)},
      {"green is against V", "-set normal_map=" + constantTexture(dir, "green.exr", 0.5f, 0.75f, 1) +
                                 " -sc perturb=1 -sc N=0,0,1",
       AColor(0, -t1 * 0.5f, t1 - 1, 1)},
      {"the host's own context: no perturbation",
       "-set normal_map=" + tilted + " -sc perturb=1 -sc N=0,0,1 -sc context=host", AColor(0, 0, 0, 1)},
      {"the host's own context: still the texture's colour", "-set normal_map=" + tilted + " -sc context=host",
       AColor(0.75f, 0.5f, 1, 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The cases share one output file, each run writing over the last.
    const std::string out = dir.file("eval.exr");
    int status = 0;
    const std::string said = hostprobeRun("TeskNormalMap " + c.args + " -eval 1x1 " + out, status);
    // Stops the test on a failed run; going on could read the image an earlier case left behind.
    ASSERT_EQ(status, 0) << said;
    TUtils::Image image;
    std::string why;
    ASSERT_TRUE(TUtils::readEXR(out, image, why)) << why;
    const float* p = image.pixel(0, 0);
    EXPECT_NEAR(p[0], c.want.r, 1e-5f);
    EXPECT_NEAR(p[1], c.want.g, 1e-5f);
    EXPECT_NEAR(p[2], c.want.b, 1e-5f);
    EXPECT_NEAR(p[3], c.want.a, 1e-5f);
  }
}

}  // namespace
