// Where the GLSL texture map and material get their shader from: GLSL text,
// .pfrag archives, .xmsl MetaSL projects and another material's MetaSL
// graph, with every failure text. File fixtures go through teskglsl2011.so
// (loaded by the host's loader, its failures read from the render's log)
// and hostprobe; the failures that need an outside component to misbehave
// use stand-ins in process, on the library's kit.
#include "glsl/host/MetaSLServices.h"
#include "glsl/host/ShaderSources.h"
#include "glsl/host/tests/GLSLHostTestSupport.h"
#include "platform/core/ProgressCallback.h"
#include "platform/glslfront/ShaderDump.h"
#include "platform/host/HostObjectFile.h"
#include "platform/host/rthost/ShaderGraphManager.h"
#include "platform/host/sdk/BitmapTex.h"
#include "platform/host/sdk/DebugOutput.h"
#include "platform/host/sdk/HostWindow.h"
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/trender/TeskProgressCallback.h"
#include "metasl/backend/CompilerBackend.h"
#include "platform/metasl/MillInterfaces.h"
#include "platform/testing/FileBytes.h"
#include "platform/testing/TempFolder.h"
#include "shading/brdflib/ErrorReport.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

namespace {

using namespace MI::MSDK;

const std::string kData = GLSL_HOST_TEST_DATA;
// Built from kData, so it has to stay below it: objects at namespace scope in one file are
// initialised in the order of their definitions.
const std::string kXmsl = kData + "/xmsl";
// How the log names a new texture map (it has no name of its own).
const char* const kLogPrefix = " ( TeskGLSLTex )  --  ";
const std::string kFrontEnd = std::string(TESK_HOST_PLUGIN_DIR) + "/mentalmill/dxutil.so";

// The host's debugger output (every library's) while it lives.
struct HostDebugCapture {
  // The sink lambda captures nothing, so the text has to live outside the object. A function-local
  // static gives one buffer that all instances share.
  static std::string& text() {
    static std::string t;
    return t;
  }
  // Clearing the shared buffer drops what an earlier capture left. Captures must follow one
  // another rather than nest: an inner one would empty the outer one's text, and its end would
  // remove the sink for both.
  HostDebugCapture() {
    text().clear();
    hostSetDebugOutputSink([](const char* s) { text() += s; });
  }
  ~HostDebugCapture() { hostSetDebugOutputSink(nullptr); }
};

// Binary mode keeps line ends and other bytes as given. The stream is a temporary, closed at the
// end of the statement, so the file is complete before a caller loads it.
void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
std::string readFile(const std::string& path) { return TUtils::readFileBytes(path); }

// An object of the library's class, deleted at the end.
struct LibraryObject {
  ReferenceTarget* obj;
  // A class name the registry does not know leaves obj null instead of failing here, which is why
  // the tests assert on obj or go through classes known to be registered.
  explicit LibraryObject(const char* cls) {
    const HostClass* c = glslHostLibrary().registry().find(cls);
    obj = c ? static_cast<ReferenceTarget*>(c->desc->Create(FALSE)) : nullptr;
  }
  ~LibraryObject() {
    if (obj) obj->DeleteMe();
  }
  // The destructor deletes obj, so a copy would delete it twice.
  LibraryObject(const LibraryObject&) = delete;
  IParamBlock2* block() const { return obj->GetParamBlock(0); }
  // Block 0 holds the object's own parameters and each further block is one tweak group, so an
  // object without tweaks has one block and this gives 0.
  int tweakBlocks() const { return obj->NumParamBlocks() - 1; }
};

// The kit's front end and back end, as the library's attach takes them.
void holdKitServices() {
  // The lambda runs once per process, on the first call, and later calls only check its stored
  // result. A test that swaps the mill or the back end must therefore put the real ones back
  // itself, because this function will not attach them again.
  static bool done = [] {
    holdMentalMill(openMentalMill(kFrontEnd));
    return acquireCompilerBackend();
  }();
  // A failed assertion leaves this helper, not the test that called it; the caller goes on to its
  // own checks.
  ASSERT_TRUE(done);
  ASSERT_NE(getMentalMill(), nullptr);
}

// Takes over the caller's reference and releases it, so the report must not be used afterwards.
// The text is formatted into the local buffer before the release, and the later test of e looks at
// the pointer alone. A null report, which is how the load functions signal success, gives "", so
// tests compare with "" to demand success.
std::string reportText(TUtils::ErrorReport* e) {
  char text[kLoadErrorTextBytes];
  TUtils::formatErrorReport(e, text, sizeof text);
  if (e) e->release();
  return e ? text : "";
}

// A project of one node whose parse trees (gain.msltree) are beside it:
// written into a folder with a copy of its trees.
const char* const kGraph = R"(<project>
  <node name="surf" type="surface"><input name="gain" type="float" value="0.5"/></node>
  <tree type="surface" file="gain.msltree"/>
</project>
)";
void writeProject(const TUtils::TempFolder& dir, const std::string& name, const std::string& text,
                  const char* tree = "gain.msltree") {
  // The tree file has to carry the name that the project text gives it, since the project looks
  // for it beside itself.
  writeFile(dir.file(name), text);
  writeFile(dir.file(tree), readFile(kXmsl + "/" + tree));
}

// The shader tools read their input through the regular-file check: a file
// that never ends or fails after the open is refused at once by name.
TEST(ShaderSources, TheToolsRefuseFilesThatAreNoShaderOrDoNotRead) {
  TUtils::TempFolder dir;
  const std::string fifo = dir.file("pipe.frag");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The inputs fail at different stages. Opening a FIFO for reading normally waits for a writer,
  // and /dev/zero has no end, so a tool without the check would hang here. /proc/self/mem counts
  // as a regular file and opens, but reading from offset 0 fails because nothing is mapped at that
  // address.
  const struct {
    std::string file, reason;
  } inputs[] = {{fifo, "not a regular file"},
                {"/dev/zero", "not a regular file"},
                {"/proc/self/mem", "cannot be read (Input/output error)"}};
  for (const char* tool : {"glslc-tesk", "vmrun"})
    for (const auto& c : inputs) {
      SCOPED_TRACE(std::string(tool) + " " + c.file);
      int status = 0;
      // The compiler gets an output path as well, while vmrun takes the input alone; the first
      // letter of the name tells the two apart.
      const std::string out = runCommand(std::string(TESK_BIN_DIR) + "/" + tool + " " + c.file +
                                             (tool[0] == 'g' ? " -o " + dir.file("out.pfrag") : std::string()),
                                         status);
      EXPECT_EQ(status, 1) << out;
      // The whole output is compared, so a second message or a different prefix fails too.
      EXPECT_EQ(out, std::string(tool) + ": cannot read " + c.file + ": " + c.reason + "\n");
    }
}

TEST(ShaderSources, EveryFailureOfAFileIsReportedWithItsText) {
  TUtils::TempFolder dir;
  int status = 0;
  const std::string pfrag = dir.file("same.pfrag");
  // The archive is made by the real tool, so the archive cases start from one in the current
  // format.
  const std::string built =
      runCommand(std::string(TESK_BIN_DIR) + "/glslc-tesk " + kData + "/same.frag -o " + pfrag, status);
  ASSERT_EQ(status, 0) << built;
  const std::string archive = readFile(pfrag);
  ASSERT_GT(archive.size(), 16u);
  const std::string half = archive.substr(0, archive.size() / 2);
  std::string wrongMagic = archive;
  wrongMagic[0] ^= 0x5a;
  ::mkdir(dir.file("folder.frag").c_str(), 0755);
  // A Linux file name holds at most 255 bytes, so no file of this name can exist. The part is also
  // longer than a PathParts field, yet the report must still show the path in full.
  const std::string longPart = dir.file(std::string(300, 'a') + ".frag");
  const std::string fifo = dir.file("pipe.frag"), fifoProject = dir.file("pipe.xmsl");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(fifoProject.c_str(), 0600), 0);

  // A null content and "" are different cases: null leaves the path as it is (missing, a folder, a
  // FIFO), while "" creates an empty file. An expected text such as "~ERROR" passes when the
  // report contains ERROR anywhere; "Shader empty" has to be the whole report apart from its final
  // newline.
  struct Case {
    const char* what;
    std::string file;
    const char* content;  // null: the file is not written
    std::string text;     // the report; a leading '~' asks only that it holds the rest
  } cases[] = {
      {"missing GLSL file", dir.file("missing.frag"), nullptr, "~Could not open " + dir.file("missing.frag") + ": "},
      {"a folder", dir.file("folder.frag"), nullptr, "~Could not open " + dir.file("folder.frag") + ": "},
      {"a part of 300 characters", longPart, nullptr, "~Could not open " + longPart},
      // Files that never end or fail after the open: each refused by name at once.
      {"a FIFO", fifo, nullptr, "Could not open " + fifo + ": not a regular file"},
      {"an endless device", "/dev/zero", nullptr, "Could not open /dev/zero: not a regular file"},
      {"a read error after the open", "/proc/self/mem", nullptr,
       "Could not open /proc/self/mem: cannot be read (Input/output error)"},
      {"a FIFO project", fifoProject, nullptr, "~Could not load " + fifoProject},
      {"empty GLSL file", dir.file("empty.frag"), "", "Shader source not specified"},
      {"GLSL that does not compile", dir.file("bad.frag"), "void main() { gl_FragColor = ; }", "~ERROR"},
      {"missing archive", dir.file("missing.pfrag"), nullptr, "~Could not open " + dir.file("missing.pfrag") + ": "},
      {"empty archive", dir.file("empty.pfrag"), "", "Shader empty"},
      {"truncated archive", dir.file("cut.pfrag"), half.c_str(), "Corrupt shader"},
      {"archive of another format", dir.file("other.pfrag"), wrongMagic.c_str(), "Invalid shader format"},
      {"missing project", dir.file("missing.xmsl"), nullptr, "Could not load " + dir.file("missing.xmsl")},
      {"project that does not parse", dir.file("open.xmsl"), "<project><node name=\"a\">",
       "Could not load " + dir.file("open.xmsl")},
      {"project loading with a warning", dir.file("warn.xmsl"),
       "<project><node name=\"a\" type=\"surface\" colour=\"red\"/></project>", "Could not load " + dir.file("warn.xmsl")},
      {"project with lights only", dir.file("lights.xmsl"),
       "<project><node name=\"l\" type=\"light\"/><node name=\"e\" type=\"environment\"/></project>",
       "No compilable MetaSL nodes found"},
      {"project whose nodes all feed one another", dir.file("ring.xmsl"),
       R"(<project><node name="a" type="surface"><input name="x" type="float" connect="b"/><output name="o" type="float"/></node>
          <node name="b" type="surface"><input name="y" type="float" connect="a"/><output name="o" type="float"/></node></project>)",
       "No compilable MetaSL nodes found"},
      {"end node fed by a cycle", dir.file("cycle.xmsl"),
       R"(<project><node name="a"><input name="x" type="float" connect="b"/><output name="o" type="float"/></node>
          <node name="b"><input name="y" type="float" connect="a"/><output name="o" type="float"/></node>
          <node name="top" type="surface"><input name="z" type="float" connect="a"/></node></project>)",
       "Could not compile shader graph"},
      {"node type the project names no parse trees for", dir.file("phong.xmsl"),
       "<project><node name=\"p\" type=\"phong\"><input name=\"k\" type=\"float\" value=\"1\"/></node>"
       "<tree type=\"surface\" file=\"broken.msltree\"/></project>",
       "Could not compile shader graph"},
      {"parse trees that are missing", dir.file("lost.xmsl"),
       "<project><node name=\"p\" type=\"surface\"/><tree type=\"surface\" file=\"lost.msltree\"/></project>",
       "Could not compile shader graph"},
      {"parse trees outside the project's folder", dir.file("up.xmsl"),
       "<project><node name=\"p\" type=\"surface\"/><tree type=\"surface\" file=\"../x.msltree\"/></project>",
       "Could not load " + dir.file("up.xmsl")},
      {"generated GLSL that does not compile", dir.file("broken.xmsl"),
       "<project><node name=\"b\" type=\"surface\"/><tree type=\"surface\" file=\"broken.msltree\"/></project>",
       "~ERROR"},
  };
  // Two of the projects name this tree file, and it must lie in their folder before the loop loads
  // them. The phong project lists it for type surface only, so there it is the missing type that
  // fails, not the file.
  writeFile(dir.file("broken.msltree"), readFile(kXmsl + "/broken.msltree"));
  // One texture map runs through all the cases, so each load also has to replace the state that
  // the failure before it left behind.
  LibraryObject tex("TeskGLSLTex");
  ASSERT_NE(tex.obj, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.content) writeFile(c.file, c.content);
    // Both captures are made anew for each case, after its file is written, so the text compared
    // below belongs to this load alone.
    LogCapture log;
    HostDebugCapture debug;
    // Setting the parameter loads the file within the call. SetValue succeeds even though the load
    // fails; the failure is seen in the log.
    ASSERT_TRUE(tex.block()->SetValue(glsl_shader_file, 0, c.file.c_str()));
    const std::string prefix = kLogPrefix;
    // The prefix must stand at position 0; the rest of the log is then taken as the report, so an
    // extra message before it would fail here.
    ASSERT_EQ(log.errors.compare(0, prefix.size(), prefix), 0) << log.errors;
    const std::string text = log.errors.substr(prefix.size());
    if (c.text[0] == '~') EXPECT_NE(text.find(c.text.substr(1)), std::string::npos) << text;
    else EXPECT_EQ(text, c.text + "\n");
    // A failed load leaves no tweaks and keeps the file.
    EXPECT_EQ(tex.tweakBlocks(), 0);
    // The path stays in the parameter although nothing was loaded from it.
    EXPECT_STREQ(tex.block()->GetStr(glsl_shader_file), c.file.c_str());
  }

  // The project's messages are printed before the report is made.
  HostDebugCapture debug;
  // The files written by the loop are still in the folder, and the steps from here on load some of
  // them again. The capture is not cleared between steps, so each check looks for wording that
  // belongs to its own project.
  tex.block()->SetValue(glsl_shader_file, 0, dir.file("warn.xmsl").c_str());
  EXPECT_NE(debug.text().find(dir.file("warn.xmsl") + ":1: warning: unknown attribute colour of <node>\n"),
            std::string::npos)
      << debug.text();
  tex.block()->SetValue(glsl_shader_file, 0, dir.file("cycle.xmsl").c_str());
  // In cycle.xmsl, top reads a, a reads b and b reads a. The message gives the end node where the
  // walk began and the node at which it came round.
  EXPECT_NE(debug.text().find("error: the connections of node top run in a cycle through node a\n"), std::string::npos)
      << debug.text();
  // The compile's messages name the node.
  tex.block()->SetValue(glsl_shader_file, 0, dir.file("phong.xmsl").c_str());
  // The project has trees for type surface only, while node p is of type phong, so the compile
  // fails before any tree file matters.
  EXPECT_NE(debug.text().find("error: node p: the project names no parse trees for node type \"phong\"\n"),
            std::string::npos)
      << debug.text();
  tex.block()->SetValue(glsl_shader_file, 0, dir.file("lost.xmsl").c_str());
  EXPECT_NE(debug.text().find("error: node p: " + dir.file("lost.msltree") + ": cannot be opened"), std::string::npos)
      << debug.text();
}

// A host material with a shade-graph manager of the host's registry; the
// material belongs to the object that references it.
struct GraphMaterial {
  // The material is made through the class registry, as the host makes it, when the member is
  // initialised; it therefore exists before the constructor body registers a manager for it.
  struct Made {
    ReferenceTarget* obj = static_cast<ReferenceTarget*>(glslHostLibrary().registry().find("TeskGLSLMtl")->desc->Create(FALSE));
  } mtl;
  IShaderGraphManager manager;
  MetaSLBaseGraph metasl;
  IGraph other;
  // The manager is a member and is registered by its address, so a GraphMaterial must stay where
  // it was built. The destructor withdraws the registration while the manager still exists.
  GraphMaterial() { IShaderGraphManagerCreator::GetManagerCreator()->setManager(static_cast<Mtl*>(mtl.obj), &manager); }
  ~GraphMaterial() { IShaderGraphManagerCreator::GetManagerCreator()->setManager(static_cast<Mtl*>(mtl.obj), nullptr); }
};

TEST(ShaderSources, AMaterialGivesItsMetaSLGraph) {
  holdKitServices();
  TUtils::TempFolder dir;
  writeProject(dir, "g.xmsl", kGraph);
  InterfaceHandle<IMill_graph> graph(static_cast<IMill_graph*>(getMentalMill()->query(kQueryGraph)));
  // The project is loaded once and serves as the graph library in all the cases that have one. The
  // handle releases it at the end of the test, after the last texture that used it.
  InterfaceHandle<IProject> project(graph->load(dir.file("g.xmsl").c_str(), 0, nullptr));
  ASSERT_TRUE(project);

  enum Setup { kNoManager, kNoGraph, kOtherGraph, kNoSurface, kSurfaceAfterRebuild, kNoLibrary, kFine };
  struct Case {
    const char* what;
    Setup setup;
    const char* text;  // null: loads
  } cases[] = {
      {"material without a manager", kNoManager, "Material does not have a shade graph manager"},
      {"manager without a graph", kNoGraph, "Material does not have a MetaSL graph"},
      {"graph of another kind", kOtherGraph, "Material does not have a MetaSL graph"},
      {"no surface graph after the rebuild", kNoSurface, "Material does not have a surface node graph"},
      {"graph without library", kNoLibrary, "Material has no graph library"},
      {"surface graph made by the rebuild", kSurfaceAfterRebuild, nullptr},
      {"MetaSL graph", kFine, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LibraryObject tex("TeskGLSLTex");
    GraphMaterial m;
    // The constructor of GraphMaterial has already registered a manager, so this case has to take
    // it away again.
    if (c.setup == kNoManager) IShaderGraphManagerCreator::GetManagerCreator()->setManager(static_cast<Mtl*>(m.mtl.obj), nullptr);
    // The manager carries no graph, a plain IGraph, or the MetaSL graph. The first two must give
    // the same report: a graph of another kind counts as having none.
    m.manager.managed = c.setup == kNoGraph ? nullptr : c.setup == kOtherGraph ? &m.other : &m.metasl;
    // The two rebuild cases start alike, without a surface graph, and differ in the next line: the
    // rebuild yields one for kSurfaceAfterRebuild and none for kNoSurface. The load must therefore
    // look again after the rebuild before it gives up.
    m.metasl.hasSurfaceGraph = c.setup != kNoSurface && c.setup != kSurfaceAfterRebuild;
    m.metasl.surfaceGraphAfterRebuild = c.setup == kSurfaceAfterRebuild;
    m.metasl.library = c.setup == kNoLibrary ? nullptr : project.get();
    LogCapture log;
    ASSERT_TRUE(tex.block()->SetValue(glsl_material, 0, static_cast<ReferenceTarget*>(m.mtl.obj)));
    if (c.text) {
      EXPECT_EQ(log.errors, std::string(kLogPrefix) + c.text + "\n");
      EXPECT_EQ(tex.tweakBlocks(), 0);
    } else {
      EXPECT_EQ(log.errors, "");
      ASSERT_EQ(tex.tweakBlocks(), 1);
      // Block 1 is the first tweak block and tweak 0 its first entry; 0.5 is the value that kGraph
      // gives to the input gain.
      EXPECT_FLOAT_EQ(tex.obj->GetParamBlock(1)->GetFloat(tweakParamId(0, kSlotFVec)), 0.5f);
    }
    // m is destroyed before tex, so the texture map lets go of the material here, while its
    // manager and graph still exist. The log was checked above because choosing no material can
    // write a message of its own, as the end of the test shows.
    tex.block()->SetValue(glsl_material, 0, static_cast<ReferenceTarget*>(nullptr));
  }
  // Without a material.
  LibraryObject tex("TeskGLSLTex");
  LogCapture log;
  // Choosing no material is reported even on a texture map that had none before.
  tex.block()->SetValue(glsl_material, 0, static_cast<ReferenceTarget*>(nullptr));
  EXPECT_EQ(log.errors, std::string(kLogPrefix) + "No material specified\n");
}

// A mental mill whose interfaces fail as asked.
struct FailingMill final : IMill, IMill_compiler, IMill_graph {
  // With all flags false the object behaves like the real mill; each flag makes one interface come
  // back null, which is how a missing component shows itself to the library.
  bool noGraph = false, noCompiler = false, noOptions = false, noErrors = false;
  IMill* real;
  explicit FailingMill(IMill* real) : real(real) {}
  // The object lives on the test's stack, so counting references does nothing: a release by the
  // library must not delete it.
  void acquire() override {}
  void release() override {}
  // The cast picks the interface first and its IRefCounted base second. Callers cast the result
  // back down to the interface they asked for, and with several bases that works only from the
  // IRefCounted part of that same interface. Other ids give null.
  IRefCounted* query(int id) override {
    if (id == kQueryGraph) return noGraph ? nullptr : static_cast<IMill_graph*>(this);
    if (id == kQueryCompiler) return noCompiler ? nullptr : static_cast<IMill_compiler*>(this);
    return nullptr;
  }
  IMill_compiler* realCompiler() { return static_cast<IMill_compiler*>(real->query(kQueryCompiler)); }
  ICompiler_options* options() override { return noOptions ? nullptr : realCompiler()->options(); }
  ICompiler_errors* errors() override { return noErrors ? nullptr : realCompiler()->errors(); }
  // The errors and options handed out above are the real compiler's own objects, so they can go
  // straight back to it here.
  ICompiledGraph* compile(IProject* p, ICompiler_errors* e, ICompiler_options* o) override {
    return realCompiler()->compile(p, e, o);
  }
  IProject* load(const char* path, int flags, ICompiler_errors* e) override {
    return static_cast<IMill_graph*>(real->query(kQueryGraph))->load(path, flags, e);
  }
};

// A back end of a given version, with or without a code generator.
struct FakeBackend final : quarn::CompilerBackend {
  // 0x10000 is the lowest version the library accepts; tests set this field before each attach
  // because the object is shared.
  uint32_t v = 0x10000;
  int releases = 0;
  void release() override { releases++; }
  uint32_t version() override { return v; }
  // Returning null lets the attach succeed, so the fault appears only when a node is compiled.
  quarn::CodeGenerator* createCodeGenerator(int) override { return nullptr; }
};
// At namespace scope because the entry functions take no argument and could not reach an object
// local to a test.
FakeBackend fakeBackend;
quarn::CompilerBackend* fakeEntry() { return &fakeBackend; }
quarn::CompilerBackend* nullEntry() { return nullptr; }

TEST(ShaderSources, FailingOutsideComponentsAreReportedWithTheirTexts) {
  holdKitServices();
  initialiseShaderServices();
  TUtils::TempFolder dir;
  const std::string file = dir.file("g.xmsl");
  writeProject(dir, "g.xmsl", kGraph);
  // Kept so that each case can put it back after holding the failing mill or none.
  IMill* real = getMentalMill();
  FailingMill failing(real);

  // kNoNode breaks no component: it is the state of a texture map that never opened a project.
  // kNoPath likewise passes an empty path to working services.
  enum Fault { kNoMill, kNoGraph, kNoCompiler, kNoOptions, kNoErrors, kNoGenerator, kNoPath, kNoNode };
  struct Case {
    const char* what;
    Fault fault;
    bool compileStep;  // the fault shows when the node is compiled (else when the project opens)
    const char* text;
  } cases[] = {
      {"no front end, open", kNoMill, false, "Could not obtain IMill interface"},
      {"no front end, compile", kNoMill, true, "Could not obtain IMill interface"},
      {"no graph interface, open", kNoGraph, false, "Could not obtain IMill_graph interface"},
      {"no graph interface, compile", kNoGraph, true, "Could not obtain IMill_graph interface"},
      {"no compiler, open", kNoCompiler, false, "Could not obtain IMill_compiler interface"},
      {"no compiler, compile", kNoCompiler, true, "Could not obtain IMill_compiler interface"},
      {"no options", kNoOptions, true, "Could not obtain ICompiler_options interface"},
      {"no errors object, open", kNoErrors, false, "Could not obtain ICompiler_errors interface"},
      {"no errors object, compile", kNoErrors, true, "Could not obtain ICompiler_errors interface"},
      {"no code generator", kNoGenerator, true, "Could not obtain quarn::CodeGenerator"},
      {"no path", kNoPath, false, "No shader file specified"},
      {"no node", kNoNode, true, "No MetaSL node specified"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Owned<TeskGLSLTex> tex;
    // For a fault in the compile step the project must first open with working services, so this
    // comes before the faults are set. Without it the compile would stop at the missing node and
    // not reach the fault; kNoNode wants just that and skips the opening.
    if (c.compileStep && c.fault != kNoNode) ASSERT_EQ(reportText(openMetaSLFile(*tex.obj, file.c_str())), "");
    // All four flags are set from the current case, so no fault carries over from the one before.
    failing.noGraph = c.fault == kNoGraph;
    failing.noCompiler = c.fault == kNoCompiler;
    failing.noOptions = c.fault == kNoOptions;
    failing.noErrors = c.fault == kNoErrors;
    holdMentalMill(c.fault == kNoMill ? nullptr : &failing);
    if (c.fault == kNoGenerator) {
      releaseCompilerBackend();
      fakeBackend.v = 0x10000;
      ASSERT_TRUE(acquireCompilerBackendFrom(fakeEntry));
    }
    const std::string text = c.compileStep ? reportText(compileMetaSLNode(*tex.obj, true))
                                           : reportText(openMetaSLFile(*tex.obj, c.fault == kNoPath ? "" : file.c_str()));
    EXPECT_EQ(text, c.text);
    EXPECT_FALSE(tex->isReady());
    // The real mill and back end return after every case. The next case may need them to open its
    // project, and the failing mill is a local object that must not stay held once the test ends.
    holdMentalMill(real);
    releaseCompilerBackend();
    ASSERT_TRUE(acquireCompilerBackend());
  }
}

TEST(ShaderSources, TheBackEndNeedsAVersionAbove0xFFFF) {
  // The border lies between 0xFFFF, which is refused, and 0x10000, which is accepted. Version 0
  // and 0x20001 check the two sides further away.
  struct Case {
    uint32_t version;
    bool accepted;
  } cases[] = {{0x10000, true}, {0xFFFF, false}, {0, false}, {0x20001, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // Lets go of whatever the round before attached, so that getCompilerBackend below shows the
    // result of this attempt alone.
    releaseCompilerBackend();
    fakeBackend.v = c.version;
    fakeBackend.releases = 0;
    EXPECT_EQ(acquireCompilerBackendFrom(fakeEntry), c.accepted);
    EXPECT_EQ(getCompilerBackend(), c.accepted ? &fakeBackend : nullptr);
    // A refused back end has been handed out by its entry function and must be released exactly
    // once; an accepted one stays held, so its count is still 0.
    EXPECT_EQ(fakeBackend.releases, c.accepted ? 0 : 1);
  }
  EXPECT_FALSE(acquireCompilerBackendFrom(nullEntry));
  // Restores the real back end for the tests that follow, since holdKitServices attaches it only
  // on its first call in the process.
  releaseCompilerBackend();
  ASSERT_TRUE(acquireCompilerBackend());

  // A library whose back end is too old is refused, said in one line.
  HostPluginManager m;
  // The load runs with a plugin manager and log of its own, apart from the library that the other
  // tests use, and the log must hold this one line and nothing else.
  std::ostringstream log;
  const std::string path = std::string(GLSL_HOST_OLDBACKEND_DIR) + "/teskglsl2011_oldbackend.so";
  EXPECT_FALSE(m.loadLibrary(path, log));
  EXPECT_EQ(log.str(), path + ": not loaded: the library refused to attach\n");
}

TEST(ShaderSources, WithoutTheFrontEndGLSLStillLoads) {
  TUtils::TempFolder dir;
  // The new folder holds a link to the library and nothing else. The library looks for the front
  // end relative to the folder it was loaded from, so mentalmill/dxutil.so is missing there
  // although the real one exists.
  ASSERT_EQ(::symlink(kGLSLHostLibrary.c_str(), dir.file("teskglsl2011.so").c_str()), 0);
  int status = 0;
  const std::string out = runCommand(std::string(TESK_BIN_DIR) + "/hostprobe -plugindir " + dir.file("") +
                                         " TeskGLSLTex -set shader_file=" + kTweaksShader + " -dump",
                                     status);
  ASSERT_EQ(status, 0) << out;
  // The path in the message lies in the temporary folder, which shows that the link's folder was
  // used and not that of the file it points to. The search stops before the closing bracket, as a
  // reason may follow.
  EXPECT_NE(out.find("TeskGLSL: no MetaSL front end (" + dir.file("mentalmill/dxutil.so")), std::string::npos) << out;
  EXPECT_NE(out.find("\"TeskGLSLTex GLSL tweaks\""), std::string::npos) << out;
}

TEST(ShaderSources, EndNodesAndTheirParameters) {
  // The light is skipped, the surface node is the end node, in this order;
  // its parameter becomes the first tweak of a MetaSL block.
  for (const char* cls : {"TeskGLSLTex", "TeskGLSLMtl"}) {
    SCOPED_TRACE(cls);
    int status = 0;
    const std::string out =
        runHostprobe(std::string(cls) + " -set shader_file=" + kXmsl + "/light-and-surface.xmsl -dump", status);
    ASSERT_EQ(status, 0) << out;
    const size_t skip = out.find("Skipping node: lamp\n"), end = out.find("End node: shade\n");
    ASSERT_NE(skip, std::string::npos) << out;
    ASSERT_NE(end, std::string::npos) << out;
    EXPECT_LT(skip, end);
    EXPECT_NE(out.find(std::string("\"") + cls + " MetaSL tweaks\""), std::string::npos) << out;
    // Tweak ids run in steps of ten from 500, with the kind of slot as the last digit: tweak 0 and
    // colour slot 4 give 504.
    EXPECT_NE(out.find("504 \"tweak_color_0\" rgba = 1,0.5,0.25"), std::string::npos) << out;
  }

  holdKitServices();
  InterfaceHandle<IMill_graph> graph(static_cast<IMill_graph*>(getMentalMill()->query(kQueryGraph)));
  InterfaceHandle<IProject> project(graph->load((kXmsl + "/graph.xmsl").c_str(), 0, nullptr));
  ASSERT_TRUE(project);
  TUtils::Table<MI::MSDK::INode*> nodes(100);
  DebugCapture debug;
  collectEndNodes(project.get(), nodes, nullptr);
  ASSERT_EQ(nodes.count(), 2);
  EXPECT_STREQ(nodes[0]->name(), "top");
  EXPECT_STREQ(nodes[1]->name(), "other");
  EXPECT_NE(DebugCapture::text().find("Skipping node: fog\n"), std::string::npos);

  // The mixer's inputs are all connected: no group, but its source is
  // kept twice (no group of that name exists while the inputs are looked
  // at), so noise gets two groups.
  std::vector<TweakGroup> groups;
  // The groups start with the end node's own parameters and go on to the nodes feeding it, so
  // nodes[0] gives top first.
  collectNodeParameters(nodes[0], groups);
  ASSERT_EQ(groups.size(), 3u);
  const char* names[] = {"top", "noise", "noise"};
  for (size_t i = 0; i < 3; i++) EXPECT_EQ(groups[i].name, names[i]);
  // The column f counts for the colour and float kinds and w for all others; the column not used
  // stays empty. The variable is the node's name, an underscore and the parameter's name, so base
  // of top becomes top_base. The last two rows read entry 0 from one noise group and entry 1 from
  // the other, so both copies are looked into.
  struct Want {
    size_t group, entry;
    const char *name, *variable;
    int kind;
    float f[4];
    int32_t w[4];
  } want[] = {
      {0, 0, "base", "top_base", kTweakColorAlpha, {0.1f, 0.2f, 0.3f, 0.4f}, {}},
      {0, 1, "bias", "top_bias", kTweakIVec3, {}, {1, 2, 3, 0}},
      {0, 2, "label", "top_label", kTweakUnsupported, {}, {}},
      {1, 0, "scale", "noise_scale", kTweakFloat, {2, 0, 0, 0}, {}},
      {2, 1, "flags", "noise_flags", kTweakBVec2, {}, {1, 0, 0, 0}},
  };
  for (const Want& w : want) {
    SCOPED_TRACE(w.variable);
    ASSERT_LT(w.entry, groups[w.group].entries.size());
    const TweakEntry& e = groups[w.group].entries[w.entry];
    EXPECT_EQ(e.name, w.name);
    EXPECT_EQ(e.variableName, w.variable);
    EXPECT_EQ(e.kind, w.kind);
    // All four components are compared, so those a kind does not use must be zero: the three
    // integers of bias are followed by a 0.
    for (int k = 0; k < 4; k++) {
      if (w.kind == kTweakColorAlpha || w.kind == kTweakFloat) EXPECT_FLOAT_EQ(e.value.floats[k], w.f[k]);
      else EXPECT_EQ(e.value.words[k], w.w[k]);
    }
  }
  // collectEndNodes leaves one reference with each entry of the table, to be released by the
  // caller.
  for (int i = 0; i < nodes.count(); i++) nodes[i]->release();

  // The compiled shader keeps the tweaks whose uniforms it has: one block per group.
  Owned<TeskGLSLTex> tex;
  ASSERT_EQ(reportText(openMetaSLFile(*tex.obj, (kXmsl + "/graph.xmsl").c_str())), "");
  ASSERT_EQ(reportText(compileMetaSLNode(*tex.obj, true)), "");
  ASSERT_EQ(tex->tweakGroups.size(), 3u);
  // The group top had base, bias and label. The last has an unsupported type and no uniform in the
  // compiled shader, so two entries remain.
  EXPECT_EQ(tex->tweakGroups[0].entries.size(), 2u);
  // The main block and one block for each of the three groups.
  EXPECT_EQ(tex->NumParamBlocks(), 4);
  EXPECT_NE(DebugCapture::text().find("Tweak top_label is not present in the bytecode; skipping it\n"), std::string::npos);
}

TEST(ShaderSources, ACycleOfNodesWithoutParametersEnds) {
  holdKitServices();
  TUtils::TempFolder dir;
  // No input here has a value of its own, so no group is ever made that could mark a node as
  // visited; the walk has to end without that help. Node b leads back to a along two inputs, so
  // following every connection again would also double the work on each round.
  writeFile(dir.file("c.xmsl"), R"(<project>
    <node name="a"><input name="x" type="float" connect="b"/><output name="o" type="float"/></node>
    <node name="b"><input name="y" type="float" connect="a"/><input name="z" type="float" connect="a"/>
      <output name="o" type="float"/></node>
    <node name="top" type="surface"><input name="u" type="float" connect="a"/></node></project>)");
  InterfaceHandle<IMill_graph> graph(static_cast<IMill_graph*>(getMentalMill()->query(kQueryGraph)));
  InterfaceHandle<IProject> project(graph->load(dir.file("c.xmsl").c_str(), 0, nullptr));
  ASSERT_TRUE(project);
  // Nodes are counted from 0 in the order of the file, so top, the third, is node 2.
  InterfaceHandle<MI::MSDK::INode> top(project->node(2));
  std::vector<TweakGroup> groups;
  DebugCapture debug;
  collectNodeParameters(top.get(), groups);
  EXPECT_TRUE(groups.empty());
}

TEST(ShaderSources, TheStoredNodeIndexSelectsANodeOfTheProject) {
  holdKitServices();
  const std::string file = kXmsl + "/graph.xmsl";  // two end nodes
  // With two end nodes the valid indices are 0 and 1. A stored 1 is kept while restoring, 2 and -1
  // fall back to 0, and outside a restore even a valid 1 is ignored, so a newly chosen file starts
  // at its first node.
  struct Case {
    bool restoring;
    int32_t stored, selected;
  } cases[] = {{true, 1, 1}, {true, 2, 0}, {true, -1, 0}, {false, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    Owned<TeskGLSLTex> tex;
    tex->restoring = c.restoring;
    tex->selectedNodeIndex = c.stored;
    ASSERT_EQ(reportText(openMetaSLFile(*tex.obj, file.c_str())), "");
    EXPECT_EQ(tex->selectedNodeIndex, c.selected);
    ASSERT_EQ(tex->nodes.count(), 2);
    EXPECT_EQ(tex->selectedNode, tex->nodes[c.selected]);
    tex->restoring = false;
  }
}

TEST(ShaderSources, ALongReportIsCutAt4999Characters) {
  Owned<TeskGLSLTex> tex;
  TUtils::ErrorReport* chain = nullptr;
  // Each new report takes the chain so far as its cause, so the last one made, filled with the
  // letter l, is the head. Twelve texts of 511 characters come to 6132, well over the limit.
  for (int i = 0; i < 12; i++) {
    TUtils::ErrorReport* next = nullptr;
    TUtils::makeErrorReport(next, nullptr, -1, "%s", std::string(511, char('a' + i)).c_str());
    next->cause = chain;
    chain = next;
  }
  LogCapture log;
  reportLoadError(*tex.obj, chain);
  // reportLoadError leaves the report with its caller, so the test releases it through the head of
  // the chain.
  chain->release();
  // Measured up to the terminator, so the cut text is also shown to be terminated properly.
  EXPECT_EQ(std::string(tex->messages.data()).size(), 4999u);
  // The log prefix has 22 characters, so the 40 compared here are the prefix and the first 18
  // letters of the head's text. The cut therefore falls on the deeper causes, not on the report's
  // beginning.
  EXPECT_EQ(log.errors.compare(0, 40, std::string(kLogPrefix) + std::string(40, 'l'), 0, 40), 0) << log.errors;
}

TEST(ShaderSources, PathPartsAreSplitWithinTheirFields) {
  const std::string longPart(300, 'x');
  // A null expectation marks the part that is too long: its shortened text is not compared, but
  // the length checks below still apply and cut must be set. The other parts of such a path have
  // to come out whole. The extension starts at the last dot of the file name, so b.c.pfrag gives
  // b.c and .pfrag, while the dot in /a.b/shader belongs to the folder.
  struct Case {
    std::string path;
    const char *directory, *base, *extension;
    bool cut;
  } cases[] = {
      {"/a/b/shader.frag", "/a/b/", "shader", ".frag", false},
      {"shader.XMSL", "", "shader", ".XMSL", false},
      {"/a.b/shader", "/a.b/", "shader", "", false},
      {"/a/b.c.pfrag", "/a/", "b.c", ".pfrag", false},
      {"/a/" + longPart + ".frag", "/a/", nullptr, ".frag", true},
      {"/" + longPart + "/s.frag", nullptr, "s", ".frag", true},
      {"/a/s." + longPart, "/a/", "s", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 40));
    const PathParts p(c.path.c_str());
    EXPECT_STREQ(p.drive, "");
    if (c.directory) EXPECT_STREQ(p.directory, c.directory);
    if (c.base) EXPECT_STREQ(p.baseName, c.base);
    if (c.extension) EXPECT_STREQ(p.extension, c.extension);
    EXPECT_EQ(p.cut, c.cut);
    // Strictly less than the field's size, which leaves room for the terminator.
    EXPECT_LT(std::strlen(p.directory), sizeof p.directory);
    EXPECT_LT(std::strlen(p.baseName), sizeof p.baseName);
    EXPECT_LT(std::strlen(p.extension), sizeof p.extension);
  }
}

// The dump's tweak parameters (ids 500 and up) of the first `slots` slots.
std::string tweakLines(const std::string& dump, int slots) {
  std::istringstream in(dump);
  std::string out, line;
  while (std::getline(in, line)) {
    // A parameter line starts with its id. atoi gives 0 for a line that starts with other text, so
    // headings and the like drop out with the ids below 500.
    const int id = std::atoi(line.c_str());
    // The upper bound is the first id of the slot after the last one wanted: for 4 slots, ids 500
    // to 539 pass. It is needed to compare sources, because a GLSL block has 24 slots and a MetaSL
    // block 12, so whole dumps would differ in their unused tails.
    if (id >= 500 && id < tweakParamId(slots, 0)) out += line + "\n";
  }
  return out;
}

TEST(ShaderSources, OneShaderFromGLSLFromItsArchiveAndFromAProjectIsTheSame) {
  TUtils::TempFolder dir;
  int status = 0;
  const std::string pfrag = dir.file("same.pfrag");
  // The comma makes sure that the command has run before status is read as the value compared.
  ASSERT_EQ((runCommand(std::string(TESK_BIN_DIR) + "/glslc-tesk " + kData + "/same.frag -o " + pfrag, status), status), 0);
  const std::string sources[] = {kData + "/same.frag", pfrag, kXmsl + "/one.xmsl"};
  std::string firstTweaks, firstImage;
  for (const std::string& s : sources) {
    SCOPED_TRACE(s);
    // The same image path is used on every pass, so the bytes are read before the next run writes
    // over them.
    const std::string exr = dir.file("eval.exr");
    const std::string out = runHostprobe("TeskGLSLTex -set shader_file=" + s + " -dump -eval 8x8 " + exr, status);
    ASSERT_EQ(status, 0) << out;
    const std::string tweaks = tweakLines(out, 4), image = readFile(exr);
    EXPECT_NE(tweaks.find("503 \"tweak_fvec_0\" float[] = [0.5"), std::string::npos) << out;
    EXPECT_NE(tweaks.find("512 \"tweak_ivec_1\" int[] = [3"), std::string::npos) << out;
    EXPECT_NE(tweaks.find("523 \"tweak_fvec_2\" float[] = [0.25; 0.5; 0.75"), std::string::npos) << out;
    EXPECT_NE(tweaks.find("536 \"tweak_texmap_3\" texmap = none"), std::string::npos) << out;
    // Two unreadable images would both be empty and compare equal, so an empty one is ruled out
    // first.
    ASSERT_FALSE(image.empty());
    // The GLSL text comes first in the list and sets the tweaks and image that the archive and the
    // project are measured against.
    if (firstTweaks.empty()) {
      firstTweaks = tweaks;
      firstImage = image;
    }
    EXPECT_EQ(tweaks, firstTweaks);
    // Compared inside EXPECT_TRUE so that a difference does not print the raw bytes of both
    // images.
    EXPECT_TRUE(image == firstImage);
  }

  // In the engine the GLSL text and its archive give one compiled shader.
  holdKitServices();
  std::string firstDump;
  for (const std::string& s : sources) {
    SCOPED_TRACE(s);
    Owned<TeskGLSLTex> tex;
    TUtils::ErrorReport* e = nullptr;
    // Each source has its own way in. The project takes two steps, and the compile runs only if
    // opening gave no report; e then holds the failure of whichever step stopped.
    if (s == sources[0]) e = loadGLSLSourceFile(*tex.obj, s.c_str(), true);
    else if (s == sources[1]) e = loadCompiledShaderFile(*tex.obj, s.c_str(), true);
    else if (!(e = openMetaSLFile(*tex.obj, s.c_str()))) e = compileMetaSLNode(*tex.obj, true);
    ASSERT_EQ(reportText(e), "");
    shadervm::ShaderExtent extent{};
    // The dump has to be told the size of the code and the number of structures, and the front end
    // that built the shader supplies both.
    glslfront::ShExGetShaderExtent(tex->frontEnd, &extent.codeSize, &extent.structCount);
    const std::string dump = glslfront::dumpShader(tex->getShader(), extent);
    EXPECT_NE(dump.find("surf_tint"), std::string::npos) << dump;
    // The project's shader is the back end's text (its prelude and state
    // set-up): the same image and tweaks, not the same code.
    if (firstDump.empty()) firstDump = dump;
    if (s != sources[2]) EXPECT_EQ(dump, firstDump);
    ASSERT_EQ(tex->tweakGroups.size(), 1u);
    EXPECT_EQ(tex->tweakGroups[0].entries.size(), 4u);
  }
}

}  // namespace

// The 32-bit words `w` in a row somewhere in `bytes`.
bool holdsWords(const std::vector<unsigned char>& bytes, std::initializer_list<int32_t> w) {
  // Four bytes for each word, in the machine's own byte order. The search works on bytes, so a
  // match may begin at any offset: {2, 1, -1} is looked for as one run of 12 bytes.
  std::vector<unsigned char> want(w.size() * 4);
  std::memcpy(want.data(), std::data(w), want.size());
  return std::search(bytes.begin(), bytes.end(), want.begin(), want.end()) != bytes.end();
}

TEST(ShaderSources, TheLifecycleOfAnObjectsSource) {
  holdKitServices();
  TUtils::TempFolder dir;
  // This is GLSL text that is stored below under a project's extension, so loading it as a project
  // would fail and loading it as GLSL succeeds.
  const std::string uv = readFile(kData + "/uv.frag");
  writeFile(dir.file("upper.XMSL"), uv);
  writeFile(dir.file("lower.xmsl"), readFile(kXmsl + "/one.xmsl"));
  writeFile(dir.file("one.msltree"), readFile(kXmsl + "/one.msltree"));
  writeFile(dir.file("broken.frag"), "void main() { gl_FragColor = oops; }\n");
  writeFile(dir.file("abc.msltree"), readFile(kXmsl + "/abc.msltree"));
  // The inputs cover a number, a string and a texture. The string cannot become a uniform, which
  // leaves a gap between the other two for the row on a node's tweaks.
  writeFile(dir.file("abc.xmsl"), R"(<project>
  <tree type="surface" file="abc.msltree"/>
  <node name="n" type="surface">
    <input name="a" type="float" value="0.5"/>
    <input name="b" type="string"/>
    <input name="c" type="texture2d"/>
    <output name="result" type="color"/>
  </node>
</project>
)");
  const std::string lookup = kData + "/lookup.frag", uvFile = kData + "/uv.frag";

  // Each row works on a texture map of its own, and its lambda reaches the files above by
  // reference. A failed assertion inside a lambda ends that row only, and the loop goes on to the
  // next.
  struct Row {
    const char* what;
    std::function<void(TeskGLSLTex&)> run;
  } rows[] = {
      {"an upper-case XMSL extension is GLSL text",
       [&](TeskGLSLTex& t) {
         t.mainBlock->SetValue(glsl_shader_file, 0, dir.file("upper.XMSL").c_str());
         EXPECT_EQ(t.sourceKind(), kSourceGLSL);
         // The limit follows the kind of source: 24 tweaks in a block for GLSL and 12 for MetaSL.
         EXPECT_EQ(t.maxTweaksPerBlock(), 24);
         EXPECT_TRUE(t.isReady()) << t.messages.data();
         t.mainBlock->SetValue(glsl_shader_file, 0, dir.file("lower.xmsl").c_str());
         EXPECT_EQ(t.sourceKind(), kSourceMetaSL);
         EXPECT_EQ(t.maxTweaksPerBlock(), 12);
         EXPECT_TRUE(t.isReady()) << t.messages.data();
       }},
      {"the material wins, and choosing one source clears the other",
       [&](TeskGLSLTex& t) {
         InterfaceHandle<IMill_graph> graph(static_cast<IMill_graph*>(getMentalMill()->query(kQueryGraph)));
         InterfaceHandle<IProject> project(graph->load((kXmsl + "/one.xmsl").c_str(), 0, nullptr));
         // The host deletes a material when its last reference goes: one
         // for each time it is chosen.
         GraphMaterial m, again;
         for (GraphMaterial* g : {&m, &again}) {
           g->manager.managed = &g->metasl;
           g->metasl.hasSurfaceGraph = true;
           g->metasl.library = project.get();
         }
         // setQuietly changes a parameter without the reaction that loads and clears, so both
         // sources can be set at once here. Through SetValue each choice would empty the other,
         // and the order of precedence could not be seen.
         t.setQuietly(glsl_shader_file, uvFile.c_str());
         t.setQuietly(glsl_material, static_cast<Mtl*>(m.mtl.obj));
         EXPECT_EQ(t.sourceKind(), kSourceMaterial);
         EXPECT_FALSE(t.isReady());  // neither change loaded anything
         // The parameter already holds this path, yet setting it normally still runs the reaction:
         // the material is cleared and the source becomes the file.
         t.mainBlock->SetValue(glsl_shader_file, 0, uvFile.c_str());
         EXPECT_EQ(t.mainBlock->GetMtl(glsl_material), nullptr);
         EXPECT_EQ(t.sourceKind(), kSourceGLSL);
         t.mainBlock->SetValue(glsl_material, 0, static_cast<ReferenceTarget*>(again.mtl.obj));
         EXPECT_STREQ(t.mainBlock->GetStr(glsl_shader_file), "");
         EXPECT_EQ(t.sourceKind(), kSourceMaterial);
         EXPECT_TRUE(t.isReady()) << t.messages.data();
         // Unloading clears the chosen source as well as the shader, so no kind of source is left.
         t.unloadShader(0);
         EXPECT_EQ(t.sourceKind(), kSourceNone);
       }},
      {"a failing compile keeps the file and shows why",
       [&](TeskGLSLTex& t) {
         // A working shader with one tweak block is loaded first, so that the failing load has
         // something to take away: the block count goes from 2 to 1.
         t.mainBlock->SetValue(glsl_shader_file, 0, lookup.c_str());
         ASSERT_EQ(t.NumParamBlocks(), 2);
         t.mainBlock->SetValue(glsl_shader_file, 0, dir.file("broken.frag").c_str());
         EXPECT_STREQ(t.mainBlock->GetStr(glsl_shader_file), dir.file("broken.frag").c_str());
         // oops is the undeclared name in broken.frag, so the message must come from the compile
         // of that very text.
         EXPECT_NE(std::string(t.messages.data()).find("oops"), std::string::npos) << t.messages.data();
         EXPECT_EQ(t.maxTweaksPerBlock(), 24);
         EXPECT_EQ(t.NumParamBlocks(), 1);
         EXPECT_TRUE(t.tweakGroups.empty());
         EXPECT_FALSE(t.isReady());
       }},
      {"a node's tweaks are the parameters its shader has",
       [&](TeskGLSLTex& t) {
         t.mainBlock->SetValue(glsl_shader_file, 0, dir.file("abc.xmsl").c_str());
         ASSERT_TRUE(t.isReady()) << t.messages.data();
         ASSERT_EQ(t.tweakGroups.size(), 1u);
         const std::vector<TweakEntry>& e = t.tweakGroups[0].entries;
         // The string b has no uniform and is dropped, so c moves up from the third place to entry
         // 1. The list of texture tweaks must use this later position, as checked below.
         ASSERT_EQ(e.size(), 2u);
         EXPECT_EQ(e[0].name, "a");
         EXPECT_EQ(e[1].name, "c");
         ASSERT_EQ(t.texmapTweaks.count(), 1);
         EXPECT_EQ(t.texmapTweaks[0].group, 0);
         EXPECT_EQ(t.texmapTweaks[0].entry, 1);
       }},
      {"a version-1 bitmap becomes a bitmap texture map",
       [&](TeskGLSLTex& t) {
         t.mainBlock->SetValue(glsl_shader_file, 0, lookup.c_str());
         ASSERT_EQ(t.NumParamBlocks(), 2);
         // Fills the slot in which older data kept a bitmap by its file name; loading version 1
         // data has to turn it into a map in the texmap slot.
         t.GetParamBlock(1)->SetValue(ParamID(tweakParamId(0, kSlotOldBitmap)), 0, "pattern.exr");
         // The save writes whatever version the object states, which makes this object a source of
         // version 1 data.
         t.dataVersion = 1;
         std::string why;
         const std::vector<unsigned char> v1 = saveObjectBytes(&t, why);
         // Confirms that the saved bytes really are of version 1 before they are loaded; the first
         // of the three words is the version, and it is 2 in the later search.
         ASSERT_TRUE(holdsWords(v1, {1, 1, -1})) << why;
         ReferenceTarget* loaded = loadObjectBytes(v1, "v1", glslHostLibrary().registry(), why);
         ASSERT_NE(loaded, nullptr) << why;
         MtlTweaks* back = tweaksOf(loaded);
         ASSERT_NE(back, nullptr);
         // Loading raises the version along with converting the data, so saving again writes
         // version 2.
         EXPECT_EQ(back->dataVersion, 2);
         Texmap* map = loaded->GetParamBlock(1)->GetTexmap(ParamID(tweakParamId(0, kSlotTexmap)));
         ASSERT_NE(map, nullptr);
         // The interface is asked for first, to show that the map is a bitmap texture before it is
         // cast to one.
         auto* bitmap = static_cast<IBitmapTex*>(map->GetInterface(BITMAPTEX_INTERFACE));
         ASSERT_NE(bitmap, nullptr);
         EXPECT_STREQ(static_cast<BitmapTex*>(map)->GetMapName(), "pattern.exr");
         const std::vector<unsigned char> v2 = saveObjectBytes(loaded, why);
         EXPECT_TRUE(holdsWords(v2, {2, 1, -1}));
         EXPECT_FALSE(holdsWords(v2, {1, 1, -1}));
         // The loaded object belongs to nobody else, so it is deleted by hand.
         loaded->DeleteMe();
       }},
      {"only the library's classes have the part",
       [&](TeskGLSLTex& t) {
         // The part is a base class of the texture map, so the cast yields the address that
         // tweaksOf must return for the same object.
         EXPECT_EQ(tweaksOf(&t), static_cast<MtlTweaks*>(&t));
         EXPECT_EQ(tweaksOf(nullptr), nullptr);
         HostObject other("TestMtl");
         ASSERT_NE(other.obj, nullptr);
         EXPECT_EQ(tweaksOf(other.obj), nullptr);
       }},
      {"a pressed button keeps its index until another comes",
       [&](TeskGLSLTex& t) {
         t.mainBlock->SetValue(glsl_shader_file, 0, lookup.c_str());
         ASSERT_EQ(t.texmapTweaks.count(), 1);
         Owned<TeskGLSLTex> map, other;
         t.SetSubTexmap(0, map.obj);  // the list's entry 0: slot 0 of block 0
         // Slot 4 of the block gets a map that the list of one entry does not know. If a lookup
         // asked that slot by mistake, it would return this map, and the null expected below would
         // fail.
         t.tweakBlock(0)->SetValue(ParamID(tweakParamId(4, kSlotTexmap)), 0, other.obj);
         t.pressedBlock = 0;
         // Asking repeatedly for the same index must not use up the press, so the answer and the
         // pressed block are checked on every pass.
         for (int i = 0; i < 3; i++) {
           EXPECT_EQ(t.GetSubTexmap(3), nullptr);  // slot 3 of the pressed block
           EXPECT_EQ(t.pressedBlock, 0);
         }
         // A different index ends the press. Index 4 is then read as a place in the list, which
         // has one entry, so the result is null although slot 4 holds a map.
         EXPECT_EQ(t.GetSubTexmap(4), nullptr);  // the list has no entry 4; slot 4 is not asked
         EXPECT_EQ(t.pressedBlock, -1);
         EXPECT_EQ(t.GetSubTexmap(0), map.obj);
       }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Owned<TeskGLSLTex> tex;
    r.run(*tex.obj);
  }
}

// The main rollout as far as the node list goes: its window.
struct NodeListMap final : IParamMap2 {
  HWND window = nullptr;
  IParamBlock2* GetParamBlock() override { return nullptr; }
  BOOL SetParamBlock(IParamBlock2*) override { return FALSE; }
  MapID GetMapID() override { return 0; }
  HWND GetHWnd() override { return window; }
  void SetUserDlgProc(ParamMap2UserDlgProc*) override {}
  ParamMap2UserDlgProc* GetUserDlgProc() override { return nullptr; }
  void Invalidate() override {}
  void Invalidate(ParamID, int) override {}
  void UpdateUI(TimeValue) override {}
  void Enable(ParamID, BOOL, int) override {}
  void SetText(ParamID, const MCHAR*, int) override {}
  // The comma expression sets element to -1 and returns -1, meaning that no parameter is bound.
  ParamID BoundParam(int, int& element) override { return element = -1, -1; }
};

TEST(ShaderSources, ChoosingANodeInTheListCompilesIt) {
  holdKitServices();
  // Choosing end node 1, other, takes effect only if a rollout is attached. In the first case the
  // list exists with entry 1 selected and the parameter is set to 1 as well, yet top stays, so the
  // choice is read through the rollout and not from the parameter's value.
  struct Case {
    const char* what;
    bool map;
    int chosen;  // the list's selection, -1 none
    const char* node;  // the node compiled afterwards
    int index;
  } cases[] = {
      {"no rollout", false, 1, "top", 0},
      {"no selection", true, -1, "top", 0},
      {"the same node", true, 0, "top", 0},
      {"another node", true, 1, "other", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Owned<TeskGLSLTex> tex;
    // Loading the project compiles its first end node, top, which is the starting state of every
    // case.
    tex->mainBlock->SetValue(glsl_shader_file, 0, (kXmsl + "/graph.xmsl").c_str());
    ASSERT_TRUE(tex->isReady()) << tex->messages.data();
    ASSERT_EQ(tex->nodes.count(), 2);
    NodeListMap rollout;
    rollout.window = CreateWindowExA(0, "TestParent", "main", WS_VISIBLE, 0, 0, 100, 100, nullptr, 0, nullptr, nullptr);
    // The list is a child of the rollout's window and carries the control id by which the library
    // finds it there.
    HWND list = CreateWindowExA(0, WC_COMBOBOX, "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 10, rollout.window,
                                kShaderNodeListControl, nullptr, nullptr);
    for (int i = 0; i < 2; i++) {
      SendMessageA(list, CB_ADDSTRING, 0, LPARAM(tex->nodes[i]->name()));
      // Each entry keeps its node's address as item data next to the visible name, so the choice
      // can be matched by node.
      SendMessageA(list, CB_SETITEMDATA, WPARAM(i), LPARAM(tex->nodes[i]));
    }
    // A combo box starts with no selection, which is what the case with -1 relies on.
    if (c.chosen >= 0) SendMessageA(list, CB_SETCURSEL, WPARAM(c.chosen), 0);
    if (c.map) tex->mainMap = &rollout;
    tex->mainBlock->SetValue(glsl_shader_node, 0, c.chosen);  // the list's change
    EXPECT_STREQ(tex->selectedNode->name(), c.node);
    EXPECT_EQ(tex->selectedNodeIndex, c.index);
    ASSERT_FALSE(tex->tweakGroups.empty());
    // The end node's own group comes first, so its name shows that the tweaks were rebuilt along
    // with the selected node.
    EXPECT_EQ(tex->tweakGroups[0].name, c.node);
    // The rollout is a local object that is destroyed before the texture map, so the pointer to it
    // is taken away first. Destroying the window takes its child, the list, with it.
    tex->mainMap = nullptr;
    DestroyWindow(rollout.window);
  }
}
