// The library tesk_TexXSI as the core and paramdump see it: its name, the
// order in which it hands out the classes it holds (its class table's
// reverse), where the walk stops, each descriptor's identifier, type name
// and the interfaces it reports, objects made and deleted, and paramdump's
// listing of the two generators. The library holds every one of the
// table's 43 rows.
#include "platform/testing/RenderTestSupport.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskTexture.h"
#include "platform/testing/LoadedLibrary.h"
#include "textures/framework/tests/UVWGenListing.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

// TESK_PLUGIN_DIR has to be a string literal supplied by the build. Wrapping it in std::string
// makes each + join text.
std::string libraryPath() { return std::string(TESK_PLUGIN_DIR) + "/tesk_TexXSI.so"; }

// What a row's descriptor reports besides EXT_TESK_PLUGIN.
enum Reports { pluginOnly, generator, colour, scalar, volume };

// One expected class. `id` is compared with getPluginID, and `reports` drives two separate checks:
// what the descriptor claims to support and which parts a made object answers.
struct Row {
  const char* name;
  int id;
  // For pluginOnly the two checks differ: the descriptor must deny EXT_TEXTURE, while the object
  // must answer it.
  Reports reports;
};

// The class table, row 1 first.
const Row classTable[] = {
    {"xsiUVWGenChannel", 2009041481, generator},
    {"TexXSICell", 2008010300, pluginOnly},
    {"TexColor8Mix", 2007112600, pluginOnly},
    {"xsiUVWGenEnvironment", 2009061543, generator},
    {"TexHairRootSampler", 2011161101, colour},
    {"TexScalarHairRootSampler", 2011241156, scalar},
    {"TexXSIRock", 2008010401, pluginOnly},
    {"TexSurfIncidence", 2008020819, scalar},
    {"volumeXSIMulti", 2009042405, volume},
    {"TexXSIWood", 2007121400, pluginOnly},
    {"TexXSIGradient", 2007102219, pluginOnly},
    {"TexXSIBitmap", 2008013019, colour},
    {"TexXSILayered", 2008040248, colour},
    {"TexScalarMathBasic", 2008030757, scalar},
    {"TexColorMathBasic", 2011100850, colour},
    {"TexInterpLinear", 2008033150, scalar},
    {"TexDisplacacementRestrict", 2008052854, scalar},
    {"TexXSIVein", 2008052701, pluginOnly},
    {"TexXSIFabric", 2008061601, pluginOnly},
    {"TexParticleShape", 2008111407, pluginOnly},
    {"TexXSIColorCorrection", 2008112750, pluginOnly},
    {"TexBillboardParticle", 2008111056, pluginOnly},
    {"TexColor2Scalar", 2008090815, scalar},
    {"TexXSIScalar2Color", 2008021428, pluginOnly},
    {"texXSIColor2Alpha", 2009040833, pluginOnly},
    {"texXSIColor2Vector", 2009082112, pluginOnly},
    {"TexXSIRipple", 2008060601, pluginOnly},
    {"TexColorSwitch", 2010120758, pluginOnly},
    {"TexXSIColorMix", 2008072550, pluginOnly},
    {"TexXSIFlagstone", 2008053001, pluginOnly},
    {"TexXSIFalloff", 2008041801, pluginOnly},
    {"TexXSISnow", 2008102300, pluginOnly},
    {"TexXSINormalMap", 2008121932, pluginOnly},
    {"TexXSIIntensity", 2008041244, pluginOnly},
    {"TexXSIHLSAdjust", 2011011715, pluginOnly},
    {"TexXSIRGBAKeyer", 2011011714, pluginOnly},
    {"TexXSIColorBalance", 2010012455, pluginOnly},
    {"TexXSIScalarInvert", 2011012653, scalar},
    {"TexXSIMulti", 2008110452, scalar},
    {"texRenderHair", 2010112936, pluginOnly},
    {"TexXSIWeightmapLookup", 2011020811, scalar},
    {"TexXSIWeightmapColorLookup", 2011050811, colour},
    {"TexXSIVertexColorLookup", 2011102718, colour},
};

// The library's whole class table.
constexpr int classCount = 43;
// The array takes its size from its rows, so adding or dropping one without changing classCount
// stops the build here.
static_assert(std::size(classTable) == classCount);

// Every descriptor the library hands out, in its order.
std::vector<PluginDesc*> handedOut() {
  // The static object outlives the call, so the descriptor pointers returned do not hang on a
  // library object that ends with this function. Both tests that call it share the one instance.
  static LoadedLibrary lib(libraryPath());
  CollectingEnumerator all;
  // If loading failed the list stays empty and the expectation below fails with the loader's
  // message. Without it the callers would loop over nothing and pass.
  if (lib.ok()) lib.libDesc()->enumPluginDescs(&all);
  EXPECT_FALSE(all.descs.empty()) << dlerror();
  return all.descs;
}

// Searches from row 1 and returns the index of the first match, or -1 when the name is absent, so
// the result has to be checked before it indexes classTable. The std::string conversion makes ==
// compare characters; two bare const char* would compare addresses.
int rowOf(const char* name) {
  for (size_t r = 0; r < std::size(classTable); r++)
    if (std::string(classTable[r].name) == name) return int(r);
  return -1;
}

// Loads its own library object and checks the enumeration three ways: collecting everything,
// counting with no enumerator, and stopping early.
TEST(TexXSILibrary, NameAndClassesInReverseTableOrder) {
  LoadedLibrary lib(libraryPath());
  ASSERT_TRUE(lib.ok()) << dlerror();
  PluginLibDesc* ld = lib.libDesc();
  ASSERT_NE(ld, nullptr);
  // A second request has to give the same descriptor object, not a new one.
  EXPECT_EQ(lib.libDesc(), ld);
  EXPECT_STREQ(ld->getName(), "XSITex");
  EXPECT_STREQ(ld->getDescription(), "Softimage XSI - specific shaders");
  CollectingEnumerator all;
  const int count = ld->enumPluginDescs(&all);
  EXPECT_EQ(count, int(all.descs.size()));
  // With a null enumerator there is nobody to call back, yet the same count must come out.
  EXPECT_EQ(ld->enumPluginDescs(nullptr), count);
  EXPECT_EQ(count, classCount);
  // Each handed-out class is a row of the table, rows falling from the last.
  int previous = int(std::size(classTable));
  // `previous` starts at 43, one past the last index, so the first class may be row 42 at most.
  // Each later row must be strictly lower, which also rejects a class handed out twice. With 43
  // classes, only the run 42, 41, ... 0 passes.
  for (PluginDesc* d : all.descs) {
    SCOPED_TRACE(d->getName());
    const int row = rowOf(d->getName());
    // Has to be an ASSERT: a row of -1 would otherwise index the table two statements further
    // down.
    ASSERT_GE(row, 0) << "not in the table";
    EXPECT_LT(row, previous) << "out of the table's reverse order";
    previous = row;
    EXPECT_EQ(d->getPluginID(), classTable[row].id);
  }
  // The opposite direction: each table row must be found in the library by its name.
  for (const Row& r : classTable) {
    SCOPED_TRACE(r.name);
    EXPECT_NE(lib.find(r.name), nullptr);
  }
  // back() on an empty vector is undefined, so the test ends here if nothing was collected.
  ASSERT_FALSE(all.descs.empty());
  EXPECT_STREQ(all.descs.back()->getName(), "xsiUVWGenChannel");
  // The walk stops after the callback that answers 0.
  for (int stop : {1, 2}) {
    if (stop > count) continue;
    SCOPED_TRACE(stop);
    CollectingEnumerator some;
    some.stopAt = stop;
    // The callback that ends the walk is itself counted: with stopAt 2, two descriptors are
    // collected and 2 is returned.
    EXPECT_EQ(ld->enumPluginDescs(&some), stop);
    EXPECT_EQ(int(some.descs.size()), stop);
  }
}

// supportsInterface answers the table's column, whatever the objects answer:
// a procedural's descriptor (TexXSICell's, for one) reports only
// EXT_TESK_PLUGIN though its objects answer EXT_TEXTURE.
TEST(TexXSILibrary, DescriptorsReportTheirTablesInterfaces) {
  // Each descriptor is asked about seven identifiers, and the expected answers follow from its
  // row's `reports`. TexXSIMulti, a scalar, must report EXT_TESK_PLUGIN and EXT_TEXTURE_FLOAT and
  // deny the other five.
  for (PluginDesc* d : handedOut()) {
    SCOPED_TRACE(d->getName());
    const int row = rowOf(d->getName());
    ASSERT_GE(row, 0);
    const Reports kind = classTable[row].reports;
    struct {
      PluginInterfaceId id;
      bool reported;
    } cases[] = {{EXT_TESK_PLUGIN, true},
                 {EXT_TEXTURE, kind == generator || kind == colour},  // EXT_UVWGEN shares the number
                 {EXT_TEXTURE_FLOAT, kind == scalar},
                 {EXT_VOLUMETRIC, kind == volume},
                 {EXT_RTTEX, false},
                 {EXT_TEXTURE_VECTOR, false},
                 {0, false}};
    // The answer is compared with exactly 1 or 0, so another nonzero value fails. A failure prints
    // the identifier in hexadecimal.
    for (const auto& c : cases) EXPECT_EQ(d->supportsInterface(c.id), c.reported ? 1 : 0) << std::hex << c.id;
  }
}

// Every class makes objects that answer their parts and are deleted once
// (ASan's double-free and leak checks stand behind this); a null object is
// ignored.
TEST(TexXSILibrary, ObjectsMadeAnsweredAndDeleted) {
  // Takes each class through its whole life: a null delete, creation, interface queries chosen by
  // its row's `reports`, then the real delete.
  for (PluginDesc* d : handedOut()) {
    SCOPED_TRACE(d->getName());
    d->deletePlugin(nullptr);
    Plugin* p = d->newPlugin(nullptr);
    ASSERT_NE(p, nullptr);
    PluginInterface* tesk = p->getInterface(EXT_TESK_PLUGIN);
    ASSERT_NE(tesk, nullptr);
    // The interface must lead back to the object it came from. The cast picks the PluginBase part,
    // because with several bases the parts of one object can have different addresses.
    EXPECT_EQ(tesk->getPlugin(), static_cast<PluginBase*>(p));
    if (classTable[rowOf(d->getName())].reports == generator) {
      // The generator part is fetched through uvwGenOf because its identifier has the same number
      // as EXT_TEXTURE, so the number alone does not tell which type the pointer has.
      UVWGenInterface* gen = uvwGenOf(p);
      ASSERT_NE(gen, nullptr);
      EXPECT_EQ(gen->getPlugin(), static_cast<PluginBase*>(p));
      EXPECT_EQ(p->getInterface(EXT_TEXTURE_FLOAT), nullptr);
      EXPECT_EQ(p->getInterface(EXT_RTTEX), nullptr);
    }
    // Scalar nodes answer the float part and no colour part; the colour
    // nodes and textures the colour part.
    const Reports kind = classTable[rowOf(d->getName())].reports;
    if (kind == scalar) {
      EXPECT_NE(p->getInterface(EXT_TEXTURE_FLOAT), nullptr);
      EXPECT_EQ(p->getInterface(EXT_TEXTURE), nullptr);
    } else if (kind == colour || kind == pluginOnly) {
      // pluginOnly rows are included on purpose: their objects carry the colour part although
      // their descriptors do not report it.
      EXPECT_NE(p->getInterface(EXT_TEXTURE), nullptr);
      EXPECT_EQ(p->getInterface(EXT_TEXTURE_FLOAT), nullptr);
    } else if (kind == volume) {
      auto* v = static_cast<PluginInterface*>(p->getInterface(EXT_VOLUMETRIC));
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->getPlugin(), static_cast<PluginBase*>(p));
      // A volume answers neither texture part, so it cannot be taken for a colour or a scalar
      // input.
      EXPECT_EQ(p->getInterface(EXT_TEXTURE), nullptr);
      EXPECT_EQ(p->getInterface(EXT_TEXTURE_FLOAT), nullptr);
    }
    d->deletePlugin(p);
  }
}


// Builds the expected listing from the block shared by UVW generators, followed by the channel
// generator's own parameters. The order matters, since the test compares the lines one by one by
// position.
std::vector<std::string> channelListing() {
  std::vector<std::string> lines(std::begin(textest::uvwGenBlockListing), std::end(textest::uvwGenBlockListing));
  for (const char* line : {
           "uvw_channel: integer = 1",
           "channel_type: integer = 0, Type of the channel used. 0 - uvw, 1 - vertex colors",
           "uvwgen: plugin, Optional UVWGen from which the initial uvw coordinates will be taken, instead of the "
           "surface point",
           "u_alternate: integer = 0, alternate image in u direction",
           "v_alternate: integer = 0, alternate image in v direction",
           "x_remapMin: float = 0, min remap in x direction",
           "y_remapMin: float = 0, min remap in y direction",
           "z_remapMin: float = 0, min remap in z direction",
           "x_remapMax: float = 1, max remap in x direction",
           "y_remapMax: float = 1, max remap in y direction",
           "z_remapMax: float = 1, max remap in z direction",
       })
    lines.push_back(line);
  return lines;
}

// Written out in full, without the shared generator block that channelListing starts from. The
// lines carry no indent here; the test adds it.
const std::vector<std::string> environmentListing = {
    "uvw_matrix: matrix, Transformation of the input directions",
    "uvw_transform: transform, Transformation of the resulting UVW coordinates",
    "mapping_type: integer = 1, spherical(0), cylindrical(1), cubic strip(2), cubic cross sideways(3), cubic cross(4)",
};

// Runs the tool on the plug-in directory and returns its captured output. The exit code and error
// text go to `r`, which each call overwrites, so check it before the next call.
std::string paramdump(const std::string& arguments, RunResult& r) {
  std::string out;
  r = runProgram(std::string(TESK_BIN_DIR) + "/paramdump -plugindir " + TESK_PLUGIN_DIR + " " + arguments, &out);
  return out;
}

// Checks the overall list first, then each generator's parameter listing line by line.
TEST(TexXSILibrary, ParamdumpListsTheGenerators) {
  RunResult r;
  const std::string list = paramdump("-list", r);
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  // The search text includes both quotes and the line end, so a longer name that merely starts the
  // same does not match.
  for (const char* name : {"xsiUVWGenChannel", "xsiUVWGenEnvironment"})
    EXPECT_NE(list.find(std::string("Plugin: '") + name + "'\n"), std::string::npos) << name;

  struct Case {
    const char* name;
    std::vector<std::string> lines;
  } cases[] = {{"xsiUVWGenChannel", channelListing()}, {"xsiUVWGenEnvironment", environmentListing}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = paramdump(c.name, r);
    ASSERT_EQ(r.exitCode, 0) << r.errors;
    std::istringstream lines(out);
    std::string line;
    // The heading is read off first, leaving only parameter lines for the loop below.
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, std::string("Parameters for plugin '") + c.name + "'");
    std::vector<std::string> printed;
    while (std::getline(lines, line)) printed.push_back(line);
    // Equal sizes are required before the loop, because it uses the index of `printed` to read
    // c.lines as well.
    ASSERT_EQ(printed.size(), c.lines.size()) << out;
    for (size_t i = 0; i < printed.size(); i++) {
      SCOPED_TRACE("parameter " + std::to_string(i + 1));
      // The tool indents each parameter by two spaces, which the expected lists leave out.
      EXPECT_EQ(printed[i], "  " + c.lines[i]);
    }
  }
}

}  // namespace
