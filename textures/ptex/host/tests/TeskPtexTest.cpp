// The host Ptex map in process (through the host's loader) and through
// hostprobe: its class, blocks and dump, the answers outside a render, the
// file caption and control states of its rollouts, its chunks, its assets
// and path resolution, image file lists; and the mesh descriptions over
// host meshes (HostOrigMesh), built here from the library's source.
#include "platform/core/RecordingProgress.h"
#include "platform/host/HostRenderers.h"
#include "platform/host/HostScene.h"
#include "platform/host/sdk/RenderGlobalContext.h"
#include "platform/host/sdk/TriObject.h"
#include "platform/host/trender/TeskProgressCallback.h"
#include "platform/host/trender/TeskShadeContext.h"
#include "platform/core/TeskContext.h"
#include "platform/host/sdk/AssetManagement.h"
#include "platform/host/sdk/IMtlRender_Compatibility_MtlBase.h"
#include "platform/host/sdk/IFileResolutionManager.h"
#include "platform/host/sdk/MNMesh.h"
#include "platform/host/tests/HostTestSupport.h"
#include "platform/host/tests/PlainShadeContext.h"
#include "platform/ptex/Ptexture.h"
#include "platform/ptex/tests/PtexTestFiles.h"
#include "platform/testing/RenderTestSupport.h"
#include "platform/testing/TempFolder.h"
#include "textures/ptex/host/HostOrigMesh.h"
#include "textures/ptex/host/TeskPtex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using hostptex::SkeletonTexmap;

namespace {

HostPluginManager& library() { return loadedHostLibrary(std::string(TESK_HOST_PLUGIN_DIR) + "/teskptex2011.so"); }

// A new map of the library; deleted with the holder.
struct Map {
  // Stays null when the library doesn't list the class. The arrow operator doesn't check for that,
  // so each test asserts the pointer first.
  SkeletonTexmap* map = nullptr;
  Map() {
    // Create hands back an untyped pointer, so it is first read as the Texmap it stands for and
    // then cast down, which lets the compiler apply any base class offset.
    if (const HostClass* c = library().registry().find("TeskPtex"))
      map = static_cast<SkeletonTexmap*>(static_cast<Texmap*>(c->desc->Create(FALSE)));
  }
  // The map is released by the host's DeleteMe, not by delete. A test that gives the map away sets
  // the pointer to null to prevent this.
  ~Map() {
    if (map) map->DeleteMe();
  }
  SkeletonTexmap* operator->() { return map; }
};

// Error output is merged into the returned text, so tests can search messages and dumps alike. The
// arguments pass through a shell, which matters for backslashes and spaces.
std::string probe(const std::string& args, int& status) {
  return runCommand(std::string(TESK_BIN_DIR) + "/hostprobe -plugindir " + TESK_HOST_PLUGIN_DIR + " " + args + " 2>&1",
                    status);
}

// A quad file of one constant float channel.
std::string writeConstant(const TUtils::TempFolder& dir, const std::string& name, float value) {
  PtexTest::FileSpec spec;
  spec.dataType = 3;
  PtexTest::Face face;
  face.constant = true;
  spec.faces = {face};
  spec.constants = {value};
  // One level with one face that has no texels: a constant face takes its value from the constants
  // above.
  spec.levelData = {{{}}};
  const std::vector<uint8_t> bytes = PtexTest::write(spec);
  const std::string path = dir.file(name);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

// The search resumes one character after each hit, so overlapping hits count too: "aa" occurs
// twice in "aaa". The tests use it to prove that a message appears exactly once.
int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

TEST(TeskPtex, ListedWithItsIdsAndDumpedBlockByBlock) {
  int status = 0;
  const std::string list = probe("-list", status);
  EXPECT_EQ(status, 0) << list;
  // The match includes the column padding, so a change to the listing's layout fails here as well
  // as a change of id or name.
  EXPECT_NE(list.find("TeskPtex                 texture map        (0x51ba05bf, 0x37e23597)  category \"\" internal "
                      "\"SkeletonTexmap\" public"),
            std::string::npos)
      << list;
  const std::string dump = probe("TeskPtex -dump", status);
  EXPECT_EQ(status, 0) << dump;
  // The blocks in their order, each parameter in its block's order.
  const char* const order[] = {"TeskPtex parameters", "filename", "cache_size", "filter_type", "filter_width",
                               "filter_blur", "filter_sharpness", "interpolation_between_mipmap_levels",
                               "reverse_vertex_order", "auto_color_channels", "red_channel", "green_channel",
                               "blue_channel", "alpha_type", "auto_alpha_channel", "alpha_channel", "Time",
                               "start_frame", "end_condition", "playback_rate", "Gamma options", "gamma_type",
                               "color_space", "gamma_value"};
  size_t at = 0;
  for (const char* name : order) {
    SCOPED_TRACE(name);
    // Each search starts at the previous hit, which turns a list of names into a check of their
    // order. The quotes keep "alpha_channel" from matching inside "auto_alpha_channel".
    const size_t found = dump.find(std::string("\"") + name + "\"", at);
    ASSERT_NE(found, std::string::npos) << dump;
    at = found;
  }
}

TEST(TeskPtex, CompatibleWithTheTeskRendererOnly) {
  const HostClass* c = library().registry().find("TeskPtex");
  ASSERT_NE(c, nullptr);
  for (ClassDesc* renderer : hostRenderers()) {
    SCOPED_TRACE(renderer->ClassName());
    // Checks both directions: the renderer named "Tesk" must accept the class and any other in the
    // host's list must refuse it.
    EXPECT_EQ(IMtlRender_Compatibility_MtlBase::IsCompatible(*c->desc, *renderer) != 0,
              std::string(renderer->ClassName()) == "Tesk");
  }
}

TEST(TeskPtex, OutsideTheRendererBlackMonoZeroAndNoBump) {
  Map m;
  ASSERT_TRUE(m.map);
  // A shade context that doesn't come from the Tesk renderer. The map then answers zero
  // throughout, alpha included, unlike the white it gives inside a render when it has no mesh.
  PlainShadeContext plain;
  const ::AColor c = m->EvalColor(plain);
  EXPECT_EQ(c.r, 0.0f);
  EXPECT_EQ(c.g, 0.0f);
  EXPECT_EQ(c.b, 0.0f);
  EXPECT_EQ(c.a, 0.0f);
  EXPECT_EQ(m->EvalMono(plain), 0.0f);
  const ::Point3 bump = m->EvalNormalPerturb(plain);
  EXPECT_EQ(bump.x, 0.0f);
  EXPECT_EQ(bump.y, 0.0f);
  EXPECT_EQ(bump.z, 0.0f);
}

TEST(TeskPtex, WithoutASceneNodeTheRenderIsWhiteWithOneMessage) {
  TUtils::TempFolder dir;
  const std::string file = writeConstant(dir, "c.ptx", 0.3f);
  int status = 0;
  // The file is readable and holds 0.3, so the white pixels checked below can't come from its
  // contents; they show that the map found no mesh to look faces up with.
  const std::string out = probe("TeskPtex -set filename=" + file + " -eval 4x4 " + dir.file("e.exr"), status);
  ASSERT_EQ(status, 0) << out;
  // Sixteen pixels are evaluated, yet the message may appear once, not once a pixel.
  EXPECT_EQ(count(out, "no scene mesh"), 1) << out;
  const TUtils::Image image = TUtils::readImage(dir.file("e.exr"));
  ASSERT_EQ(image.width, 4);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 4; x++)
      for (int c = 0; c < 4; c++) EXPECT_EQ(image.pixel(x, y)[c], 1.0f);
}

// The rollouts: the file button's caption and the control states, one
// script; each case names the controls' state after its line.
TEST(TeskPtex, RolloutsShowTheFileNameAndTheControlStates) {
  TUtils::TempFolder dir;
  // The first print and the three shows give four listings: 0 and 1 are the new map, 2 follows the
  // file name and 3 follows all the changes. The filter goes to item 0 and then to 4, "Bicubic",
  // so the states must follow a second choice too. The later choices pick "Alpha from texture",
  // "Specify" and "Linear".
  const std::string script = dir.write("s.txt",
                                       "show\n"
                                       "set filename=C:\\maps\\a.ptx\n"
                                       "show\n"
                                       "choose 1003 0\n"
                                       "choose 1003 4\n"
                                       "set auto_color_channels=false\n"
                                       "choose 1019 1\n"
                                       "set auto_alpha_channel=false\n"
                                       "choose 1201 1\n"
                                       "choose 1202 0\n"
                                       "show\n");
  int status = 0;
  const std::string out = probe("TeskPtex -dialog -script " + script, status);
  ASSERT_EQ(status, 0) << out;
  EXPECT_NE(out.find("rollout 0 \"TeskPtex Parameters\""), std::string::npos) << out;
  EXPECT_NE(out.find("rollout 1 \"Time\""), std::string::npos) << out;
  EXPECT_NE(out.find("rollout 2 \"Gamma correction\""), std::string::npos) << out;
  // The printed state of one control in the n-th listing ("show" or the first print).
  auto listings = [&] {
    // Cuts the output at each "rollout 0 ", so one piece holds all the rollouts of one listing, up
    // to the start of the next.
    std::vector<std::string> parts;
    size_t at = out.find("rollout 0 ");
    while (at != std::string::npos) {
      const size_t next = out.find("rollout 0 ", at + 1);
      parts.push_back(out.substr(at, next == std::string::npos ? std::string::npos : next - at));
      at = next;
    }
    return parts;
  }();
  ASSERT_EQ(listings.size(), 4u) << out;
  auto line = [&](size_t listing, int id) {
    const std::string& text = listings[listing];
    // The line break, the indent and the space after the number make this match a whole control id
    // at the start of a line, not digits inside another number.
    const size_t at = text.find("\n  " + std::to_string(id) + " ");
    if (at == std::string::npos) return std::string("<no control ") + std::to_string(id) + ">";
    return text.substr(at + 1, text.find('\n', at + 1) - at - 1);
  };
  // With present true the part must occur in the control's line; with false it must not. An
  // enabled control is therefore one whose line lacks the word "disabled".
  struct Case {
    const char* label;
    size_t listing;
    int id;
    const char* part;
    bool present;
  } cases[] = {
      {"a new map's button", 0, hostptex::ctl_file_button, "\"None\"", true},
      {"a Windows path's file part", 2, hostptex::ctl_file_button, "\"a.ptx\"", true},
      {"Box filter: width enabled", 0, 1004, "disabled", false},
      {"Box filter: sharpness disabled", 0, 1008, "disabled", true},
      {"automatic colour: channels disabled", 0, 1013, "disabled", true},
      {"solid alpha: automatic alpha disabled", 0, 1020, "disabled", true},
      {"gamma None: colour space disabled", 0, 1202, "disabled", true},
      {"Bicubic: sharpness enabled", 3, 1008, "disabled", false},
      {"Bicubic: width enabled", 3, 1004, "disabled", false},
      {"manual colour: channels enabled", 3, 1013, "disabled", false},
      {"alpha from texture, manual: alpha channel enabled", 3, 1021, "disabled", false},
      {"Specify: colour space enabled", 3, 1202, "disabled", false},
      {"Specify with Linear: gamma value disabled", 3, 1203, "disabled", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string l = line(c.listing, c.id);
    EXPECT_EQ(l.find(c.part) != std::string::npos, c.present) << l;
  }
}

TEST(TeskPtex, ChunksRoundTripAndADamagedMapIsRefused) {
  TUtils::TempFolder dir;
  int status = 0;
  const std::string saved = dir.file("m.thost");
  // The doubled backslashes in the string are halved by the shell, so the map receives
  // C:\maps\a.ptx. The script in the rollout test is read from a file and needs no such doubling.
  const std::string first = probe("TeskPtex -set filename=C:\\\\maps\\\\a.ptx -set start_frame=320 -set gamma_type=2 "
                                  "-set filter_width=2.5 -save " + saved + " -dump",
                                  status);
  ASSERT_EQ(status, 0) << first;
  const std::string again = probe("-load " + saved + " -dump", status);
  ASSERT_EQ(status, 0) << again;
  // Compares from the first "block" on, which leaves out whatever the two runs print before their
  // blocks.
  EXPECT_EQ(again.substr(again.find("block")), first.substr(first.find("block")));
  std::string bytes;
  {
    std::ifstream in(saved, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (unsigned id : {0x4000u, 0x5000u, 0x6000u}) {
    SCOPED_TRACE(id);
    // The chunk id is stored low byte first, so 0x4000 is the bytes 00 40. The tag is built from
    // single characters because a C string would end at that zero byte.
    const std::string tag{char(id & 0xff), char(id >> 8)};
    const size_t at = bytes.find(tag, 8);
    ASSERT_NE(at, std::string::npos);
    std::string damaged = bytes;
    // Overwrites the four bytes that follow the two-byte tag with 0x7f and leaves the rest of the
    // file as it was, so each pass damages one chunk.
    for (int k = 0; k < 4; k++) damaged[at + 2 + size_t(k)] = char(0x7f);
    const std::string file = dir.write("damaged.thost", damaged);
    const std::string out = probe("-load " + file + " -dump", status);
    EXPECT_NE(status, 0) << out;
    // The refusal has to be complete: a failing status, one message naming the file, and no block
    // printed from a half-loaded map.
    EXPECT_EQ(count(out, "damaged.thost"), 1) << out;
    EXPECT_EQ(out.find("block 0"), std::string::npos) << out;
  }
}

// An asset enumeration that keeps what it is handed.
class Assets : public IEnumAuxAssetsCallback {
public:
  void RecordAsset(const MaxSDK::AssetManagement::AssetUser& a) override { recorded.push_back(a.GetFileName()); }
  // Notes the asset before replacing it, so declared holds the name the map had. With retarget
  // empty, the map's file stays untouched.
  void DeclareAsset(MaxSDK::AssetManagement::IAssetAccessor& accessor) override {
    declared.push_back(accessor.GetAsset().GetFileName());
    types.push_back(accessor.GetAssetType());
    if (!retarget.empty()) accessor.SetAsset(MaxSDK::AssetManagement::assetOf(retarget.c_str(), accessor.GetAssetType()));
  }
  std::vector<std::string> recorded, declared;
  std::vector<int> types;
  std::string retarget;
};

TEST(TeskPtex, TheFileIsAnAssetTheHostCanRetarget) {
  Map m;
  ASSERT_TRUE(m.map);
  // A new map has no file name, and then neither way of enumerating may report anything.
  Assets none;
  m->EnumAuxFiles(none, FILE_ENUM_ACCESSOR_INTERFACE);
  m->EnumAuxFiles(none, 0);
  EXPECT_TRUE(none.declared.empty());
  EXPECT_TRUE(none.recorded.empty());
  m->blocks[hostptex::ptex_general_block]->SetValue(hostptex::ptex_filename, 0, "maps/a.ptx");
  Assets assets;
  assets.retarget = "maps/b.ptx";
  // The order of these calls carries the test. The first, with the accessor flag, declares a.ptx
  // and lets the callback replace it; the second, without the flag, must then record b.ptx.
  m->EnumAuxFiles(assets, FILE_ENUM_ACCESSOR_INTERFACE);
  m->EnumAuxFiles(assets, 0);
  EXPECT_EQ(assets.declared, std::vector<std::string>{"maps/a.ptx"});
  // The 1 is the p_assetTypeID that the library's filename parameter declares.
  EXPECT_EQ(assets.types, std::vector<int>{1});
  EXPECT_EQ(assets.recorded, std::vector<std::string>{"maps/b.ptx"});
  EXPECT_STREQ(m->blocks[hostptex::ptex_general_block]->GetStr(hostptex::ptex_filename, 0), "maps/b.ptx");
}

TEST(TeskPtex, PathsResolveThroughTheHostOrOpenAsWritten) {
  TUtils::TempFolder dir;
  const std::string real = writeConstant(dir, "real.ptx", 0.5f);
  // The resolution manager is one object for the whole process, so this entry would reach later
  // tests if it weren't cleared at the end.
  IFileResolutionManager::GetInstance()->setPath("logical.ptx", MaxSDK::AssetManagement::kOtherAsset, real);
  struct Case {
    const char* label;
    std::string name;
    std::string opened;  // empty: nothing opens
  } cases[] = {{"a name the host resolves", "logical.ptx", real},
               {"a path it cannot resolve is opened as written", real, real},
               {"a missing file opens nothing", dir.file("missing.ptx"), ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Map m;
    ASSERT_TRUE(m.map);
    m->blocks[hostptex::ptex_general_block]->SetValue(hostptex::ptex_filename, 0, c.name.c_str());
    // The file name is set first, then Update runs, then open, so the map opens with its current
    // parameters.
    Interval valid = FOREVER;
    m->Update(0, valid);
    TUtils::RecordingProgress log;
    m->open(&log, 1, 0, 0.0);
    PtexTexture* t = m->getTexture();
    // A map that opened nothing has a null texture, which becomes the empty string that the
    // missing file's case expects.
    EXPECT_EQ(t ? std::string(t->path()) : std::string(), c.opened);
    m->close();
  }
  IFileResolutionManager::GetInstance()->clear();
}

TEST(TeskPtex, AnImageFileListHoldsForOneInstantAndEachFrameReadsItsFile) {
  TUtils::TempFolder dir;
  const std::string a = writeConstant(dir, "a.ptx", 0.25f), b = writeConstant(dir, "b.ptx", 0.75f);
  // The entries carry no folder, yet the full paths are expected below, so they must be found
  // beside the list file.
  const std::string list = dir.write("seq.ifl", "a.ptx\nb.ptx\n");
  Map m;
  ASSERT_TRUE(m.map);
  m->blocks[hostptex::ptex_general_block]->SetValue(hostptex::ptex_filename, 0, a.c_str());
  Interval still = FOREVER;
  m->Update(0, still);
  // A plain file doesn't narrow the interval it is given, so the host may keep the map's state for
  // all times.
  EXPECT_TRUE(still == FOREVER);
  m->blocks[hostptex::ptex_general_block]->SetValue(hostptex::ptex_filename, 0, list.c_str());
  Interval valid = FOREVER;
  m->Update(160, valid);
  // With a list, the interval shrinks to the very time asked for, here 160, so the host has to
  // update again at any other time, where another file may be due.
  EXPECT_EQ(valid.Start(), 160);
  EXPECT_EQ(valid.End(), 160);
  // Frames 0 and 1 (160 ticks a frame, one frame an entry).
  for (int frame : {0, 1}) {
    SCOPED_TRACE(frame);
    TUtils::RecordingProgress log;
    m->open(&log, 1, frame, double(frame));
    PtexTexture* t = m->getTexture();
    ASSERT_TRUE(t);
    EXPECT_EQ(std::string(t->path()), frame == 0 ? a : b);
    m->close();
  }
}

// The bump over a ramp file on a unit quad of a host scene node (its
// material, the test library's TestMapMtl, holds the map): the map's
// perturbation against the finite differences of four colour lookups half a
// pixel apart, worked out here from the same lookups.
TEST(TeskPtex, TheBumpIsTheFiniteDifferenceOfFourLookups) {
  TUtils::TempFolder dir;
  PtexTest::FileSpec spec;
  spec.dataType = 3;
  PtexTest::Face face;
  // The sizes are powers of two given by their exponents, so 2 and 2 make a face of 4 by 4 texels.
  face.ulog = face.vlog = 2;
  spec.faces = {face};
  // Linear in u and quadratic in v, so the two slopes differ: u 3, v 2 gives 0.3 + 0.2 = 0.5. The
  // largest texel is 0.3 + 0.45 = 0.75, which stays apart from the 1.0 of a missing mesh.
  std::vector<float> texels;
  for (int v = 0; v < 4; v++)
    for (int u = 0; u < 4; u++) texels.push_back(0.1f * float(u) + 0.05f * float(v * v));
  spec.levelData = {{texels}};
  spec.constants = {0.3f};
  const std::vector<uint8_t> bytes = PtexTest::write(spec);
  const std::string file = dir.file("ramp.ptx");
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

  HostPluginManager& test = loadedHostLibrary(std::string(TESK_HOST_TEST_PLUGIN_DIR) + "/hosttest2011.so");
  const HostClass* mtlClass = test.registry().find("TestMapMtl");
  ASSERT_NE(mtlClass, nullptr);
  auto* mtl = static_cast<Mtl*>(mtlClass->desc->Create(FALSE));
  Map m;
  ASSERT_TRUE(m.map);
  SkeletonTexmap* map = m.map;
  // Without this the holder's destructor would also delete the map that the material refers to.
  m.map = nullptr;  // the material's block holds it from here
  mtl->GetParamBlock(0)->SetValue(0, 0, static_cast<ReferenceTarget*>(map));
  map->blocks[hostptex::ptex_general_block]->SetValue(hostptex::ptex_filename, 0, file.c_str());
  // Item 1 is "Bilinear". The lookups lie 0.01 from the hit while a texel is 0.25 wide, so
  // unfiltered ones would all read the same texel and show no slope.
  map->blocks[hostptex::ptex_general_block]->SetValue(hostptex::ptex_filter_type, 0, 1);
  HostScene scene(nullptr);
  HostSceneNode* node = scene.newNode("quad");
  auto* poly = new PolyObject;
  for (const ::Point3& p : {::Point3(0, 0, 0), ::Point3(1, 0, 0), ::Point3(1, 1, 0), ::Point3(0, 1, 0)}) poly->mm.NewVert(p);
  const int loop[] = {0, 1, 2, 3};
  poly->mm.NewFace(4, loop);
  node->object = poly;
  // The map finds its mesh through a node whose material holds it, so the node must have its
  // polygon object and material before the render begins.
  node->SetMtl(mtl);
  Interval valid = FOREVER;
  map->Update(0, valid);
  map->RenderBegin(0);

  // A hit at (0.4, 0.3) of the quad's first triangle (0, 1, 2), seen from above.
  TUtils::TeskContext rc;
  TUtils::TeskHitResult& hit = rc.rayresult;
  hit.faceIndex = 0;
  hit.p0 = TUtils::Vector(0, 0, 0);
  hit.e1 = TUtils::Vector(1, 0, 0);
  hit.e2 = TUtils::Vector(1, 1, 0);
  // The weights must agree with the hit point: p0 + 0.1 * e1 + 0.3 * e2 = (0.1 + 0.3, 0.3) = (0.4,
  // 0.3), and the first weight is the remainder, 0.6.
  hit.bary = TUtils::Vector(0.6f, 0.1f, 0.3f);
  hit.hitPoint = rc.currentPoint = TUtils::TracePoint(0.4, 0.3, 0);
  // A pixel covers 0.02 along each axis, so the half-pixel steps used in the comparison below are
  // 0.01.
  hit.dPdx = TUtils::Vector(0.02f, 0, 0);
  hit.dPdy = TUtils::Vector(0, 0.02f, 0);
  rc.rayDir = TUtils::Vector(0, 0, -1);
  RenderGlobalContext global;
  TUtils::TeskShadeContext sc(rc, &global, 0);
  TUtils::RecordingProgress log;
  // The log is a local object, so the renderer's global pointer to it is reset straight after the
  // one call it watches.
  TUtils::setTeskProgress(&log);
  const ::Point3 bump = map->EvalNormalPerturb(sc);
  TUtils::setTeskProgress(nullptr);
  for (const auto& e : log.entries())
    if (e.kind == TUtils::ProgressCallback::lineError) ADD_FAILURE() << e.text;

  // The same lookups: the point and hit moved by a step, the barycentrics
  // by the step's share of each edge (here b1 = x - y, b2 = y).
  auto meanAt = [&](double dx, double dy) {
    // Works on a copy, so each lookup starts from the same unmoved hit.
    TUtils::TeskContext moved = rc;
    moved.rayresult.hitPoint = moved.currentPoint = TUtils::TracePoint(0.4 + dx, 0.3 + dy, 0);
    // A step of 0.01 along x turns the weights (0.6, 0.1, 0.3) into (0.59, 0.11, 0.3). Along y
    // both change: y 0.31 gives b1 0.09 and b2 0.31.
    const float b1 = float(0.1 + dx - dy), b2 = float(0.3 + dy);
    moved.rayresult.bary = TUtils::Vector(1 - b1 - b2, b1, b2);
    moved.rayFlags |= TUtils::rayFlagNoResultCache;
    TUtils::TeskShadeContext msc(moved, &global, 0);
    const ::AColor c = map->EvalColor(msc);
    return (double(c.r) + c.g + c.b) / 3.0;
  };
  // V points towards negative y, so the forward lookup for dv is the one at y - 0.01; hence the
  // order is the reverse of du's.
  const double du = meanAt(0.01, 0) - meanAt(-0.01, 0), dv = meanAt(0, -0.01) - meanAt(0, 0.01);
  EXPECT_LT(meanAt(0, 0), 0.99) << "the ramp, not the white of a missing mesh";
  // Texels rise by 0.1 over a width of 0.25, a slope of 0.4, so a distance of 0.02 should give
  // about 0.008, well above the limit.
  EXPECT_GT(std::fabs(du), 1e-3);  // the ramp rises along x
  // A = 2U + d du, B = 2V + d dv with U = (0.01, 0, 0), V = (0, -0.01, 0), d = (0, 0, -1).
  const double A[3] = {0.02, 0, -du}, B[3] = {0, -0.02, -dv};
  // The cross product A x B. With these zeros it is (-0.02 du, 0.02 dv, -0.0004), so s is 0.0004
  // and the expected bump comes to (-50 du, 50 dv, 0).
  const double N[3] = {A[1] * B[2] - A[2] * B[1], A[2] * B[0] - A[0] * B[2], A[0] * B[1] - A[1] * B[0]};
  const double s = -N[2];
  ASSERT_GT(s, 1e-6);
  // Dividing by s scales the tilted normal to z = -1. Adding 1 takes away the flat normal (0, 0,
  // -1), so only the perturbation remains.
  const double expected[3] = {N[0] / s, N[1] / s, N[2] / s + 1};
  EXPECT_NEAR(bump.x, expected[0], 1e-4);
  EXPECT_NEAR(bump.y, expected[1], 1e-4);
  EXPECT_NEAR(bump.z, expected[2], 1e-4);
  // Comes after the last meanAt call, because those lookups also need the render that RenderBegin
  // started.
  map->RenderEnd(0);
}

// A polygon mesh of a quad, a triangle and a pentagon, and its triangles as
// the host's conversion makes them.
struct Fixture {
  MNMesh polygons;
  Mesh triangles;
  Fixture() {
    // Vertex i lies at x = i and no vertex is shared, so an expected index or centre can be read
    // straight from the face lists below. The outlines needn't be sensible shapes.
    for (int i = 0; i < 12; i++) polygons.NewVert(::Point3(float(i), float(i % 3), 0.0f));
    const int quad[] = {0, 1, 2, 3}, tri[] = {4, 5, 6}, penta[] = {7, 8, 9, 10, 11};
    polygons.NewFace(4, quad);
    polygons.NewFace(3, tri);
    polygons.NewFace(5, penta);
    // A polygon of n corners becomes n - 2 triangles, which gives 2 + 1 + 3 = 6.
    polygons.OutToTri(triangles);
  }
};

TEST(HostOrigMesh, PolygonsNumberTheirPtexFacesAndTrianglesFindTheirPolygons) {
  Fixture f;
  hostptex::OrigPolyMesh poly(&f.triangles, &f.polygons);
  poly.prepare(0);
  EXPECT_FALSE(poly.shortMesh);
  EXPECT_EQ(poly.faceCount, 3);
  EXPECT_EQ(poly.triangleCount, 6);
  // A quad takes one Ptex face and another polygon one per corner: the quad has 0, the triangle 1
  // to 3 and the pentagon starts at 4.
  EXPECT_EQ(poly.firstPtexFaceIds, (std::vector<int>{0, 1, 4}));
  EXPECT_EQ(poly.triangleToFace, (std::vector<int>{0, 0, 1, 2, 2, 2}));
  // The pentagon's vertices are 7 to 11, so the mean of their x is 45 / 5 = 9.
  EXPECT_FLOAT_EQ(poly.faceCenter(2).x, 9.0f);
  EXPECT_EQ(poly.cornerVertex(2, 1), 8);
  // Preparing again with 1 reverses the corner order: corner c becomes (n - c) mod n. Corner 0
  // stays where it is, so the pentagon still starts at vertex 7.
  poly.prepare(1);
  EXPECT_EQ(poly.cornerVertex(2, 1), 11);  // (5 - 1) mod 5 = corner 4
  EXPECT_EQ(poly.cornerVertex(2, 0), 7);
  EXPECT_EQ(poly.triangleVertex(5, 2), 11);

  hostptex::OrigTriMesh tri(&f.triangles);
  // Without polygons each triangle is a face of its own. The reversal turns corner 1 into (3 - 1)
  // mod 3 = 2.
  tri.prepare(1);
  EXPECT_EQ(tri.faceCount, 6);
  EXPECT_EQ(tri.cornerVertex(0, 1), int(f.triangles.faces[0].v[2]));
  // Here the face number is the Ptex face number, unlike a triangle within a polygon mesh, which
  // takes three.
  EXPECT_EQ(tri.firstPtexFace(4), 4);
}

// The polygons call for six triangles, and shortMesh reports a mismatch either way, with four or
// with eight. The table must then be no longer than the triangles that exist, so a lookup by
// triangle stays within both.
TEST(HostOrigMesh, AShortTriangleMeshStopsTheTablesAtItsTriangles) {
  struct Case {
    const char* label;
    int triangles;
  } cases[] = {{"fewer triangles", 4}, {"more triangles", 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Fixture f;
    // Changes the count after the conversion, so the polygon mesh and its triangles no longer
    // agree.
    f.triangles.setNumFaces(c.triangles);
    hostptex::OrigPolyMesh poly(&f.triangles, &f.polygons);
    poly.prepare(0);
    EXPECT_TRUE(poly.shortMesh);
    EXPECT_EQ(int(poly.triangleToFace.size()), poly.triangleCount);
    EXPECT_LE(poly.triangleCount, c.triangles);
  }
}

}  // namespace
