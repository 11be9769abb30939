// The main rollout of the GLSL texture map on the host's headless material
// editor (its template generated from the main block, with the export
// button): labels, node list and enabled states, the "Shader" menu and
// "Save compiled shader", with the recorded menus, dialogs and shell calls.
#include "glsl/host/SkelTexParamDlg.h"
#include "glsl/host/TweakTemplate.h"
#include "glsl/host/tests/GLSLHostTestSupport.h"
#include "platform/glslfront/ShaderLang.h"
#include "platform/host/sdk/BitmapTex.h"
#include "platform/host/sdk/HostDialogs.h"
#include "platform/host/sdk/HostMtlEditor.h"
#include "platform/host/sdk/HostWindow.h"
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/trender/Pb2TemplateGenerator.h"
#include "platform/testing/FileBytes.h"
#include "platform/testing/TempFolder.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

// main reads both uniforms, but what counts for the rollout test is that animation_time is
// declared: the shader turns on the animation control there, while both index-of-refraction
// controls stay disabled.
const char* const kAnimShader = "#version 120\nuniform float animation_time = 0.0;\nuniform float gain = 0.5;\n"
                                "void main() { gl_FragColor = vec4(gain * animation_time); }\n";

// A folder yields a fixed marker instead of bytes, so the export test can compare a target before
// and after a refused save in the same way, whether the target is a file or a folder.
std::string fileBytes(const std::string& path) {
  if (std::filesystem::is_directory(path)) return "(folder)";
  return TUtils::readFileBytes(path);
}

// A texture map shown in the editor's main rollout, as the parameter dialog shows it.
struct ShownTexmap {
  // The map is built over this object's main block, so the object is declared first and destroyed
  // last. The destructor body closes the map while both the object and the editor still exist.
  Owned<TeskGLSLTex> tex;
  HostMtlEditor editor;
  Pb2ButtonControl exportButton{"Save compiled shader", kExportControl};
  IParamMap2* map = nullptr;
  ShownTexmap() {
    Pb2ExtraControl* extras[] = {&exportButton};
    DLGTEMPLATE* t = Pb2TemplateGenerator::GenerateTemplateEx(tex->mainBlock, "TeskGLSL Parameters", 217, extras, 1);
    map = CreateMParamMap2(0, tex->mainBlock, &editor, nullptr, editor.window(), nullptr, nullptr, t,
                           "TeskGLSL Parameters", 0, nullptr, nullptr, ROLLUP_CAT_STANDARD);
    // The template is needed only until the map has been created from it, so it is released here
    // rather than kept for the lifetime of the fixture.
    Pb2TemplateGenerator::ReleaseDlgTemplate(t);
    tex->mainMap = map;
    // Building the rollout may leave entries in the shared recorder. Clearing them here lets a
    // test compare the whole log with what its own actions caused.
    hostUiRecorder().clear();
  }
  ~ShownTexmap() {
    // The object's pointer is cleared before the map goes, so nothing the object does during the
    // teardown can reach a map that is being destroyed.
    tex->mainMap = nullptr;
    DestroyMParamMap2(map);
    hostUiRecorder().clear();
  }
  // The first control bound to main parameter `id` (the edit of a spinner).
  HWND control(int id) const {
    // Control ids are assigned by the template generator, so the test finds a control by asking
    // the map which parameter each id from 9000 to 10099 is bound to. An id that is bound but has
    // no window is passed over, and null means that no control was found.
    for (int c = 9000; c < 10100; c++) {
      int element = -1;
      if (map->BoundParam(c, element) == ParamID(id))
        if (HWND w = GetDlgItem(map->GetHWnd(), c)) return w;
    }
    return nullptr;
  }
  std::string text(int controlId) const {
    char buffer[260] = {};
    GetWindowTextA(GetDlgItem(map->GetHWnd(), controlId), buffer, int(sizeof buffer));
    return buffer;
  }
  bool enabled(int param) const { return IsWindowEnabled(control(param)) != 0; }
  void load(const std::string& file) { tex->mainBlock->SetValue(glsl_shader_file, 0, file.c_str()); }
  // Each recorded line gets a newline, the last one included, so a test that compares the whole
  // log has to end its expected text with one.
  std::string log() const {
    std::string all;
    for (const std::string& line : hostUiRecorder().log) all += line + "\n";
    return all;
  }
};

TEST(MainRollout, LabelsAndEnabledStatesFollowTheShader) {
  TUtils::TempFolder dir;
  const std::string anim = dir.write("anim.frag", kAnimShader);
  ShownTexmap shown;
  ASSERT_NE(shown.map, nullptr);
  // The steps below expect this control to be disabled twice. Its existence is asserted first,
  // because a lookup that finds nothing would give IsWindowEnabled a null window instead of a real
  // state.
  ASSERT_NE(shown.control(glsl_animation_time), nullptr);
  struct Step {
    const char* what;
    std::string file;
    const char* label;
    // All steps run in order on one object. The first loads nothing and so sees the initial state;
    // the later ones replace the shader before them. The label is the last part of the path, so a
    // file in the temporary folder shows just as "anim.frag".
    bool refraction, incident, animation, exportOn;
  } steps[] = {
      {"no shader", "", "None", false, false, false, false},
      {"without animation_time", kTweaksShader, "tweaks.frag", true, false, false, true},
      {"with animation_time", anim, "anim.frag", false, false, true, true},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (!s.file.empty()) shown.load(s.file);
    // The result of the refresh is expected to match the enabled state of the export button: true
    // once a usable shader is loaded, false without one.
    EXPECT_EQ(shown.tex->refreshMainRollout(), s.exportOn);
    EXPECT_EQ(shown.text(kShaderFileControl), s.label);
    EXPECT_EQ(shown.text(kMaterialControl), "None");
    EXPECT_EQ(shown.enabled(glsl_refraction_ior), s.refraction);
    EXPECT_EQ(shown.enabled(glsl_incident_ior), s.incident);
    EXPECT_EQ(shown.enabled(glsl_animation_time), s.animation);
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(shown.map->GetHWnd(), kExportControl)) != 0, s.exportOn);
  }
  // The clamping limit follows its switch.
  for (int clamp : {1, 0}) {
    // Setting the value is followed by an explicit refresh. The order 1, 0 checks that the limit
    // is enabled and then disabled again, not only that it starts out in one state.
    shown.tex->mainBlock->SetValue(glsl_clamp_result, 0, clamp);
    shown.tex->refreshMainRollout();
    EXPECT_EQ(shown.enabled(glsl_clamping_limit), clamp == 1);
  }
  EXPECT_FALSE(Owned<TeskGLSLTex>()->refreshMainRollout());  // not shown
}

TEST(MainRollout, NoMetaSLNodesListsNone) {
  ShownTexmap shown;
  // Five lies outside a list that will hold one entry, so the refresh has to bring the stored
  // index back to 0 as well as fill the list.
  shown.tex->selectedNodeIndex = 5;
  shown.tex->refreshMainRollout();
  HWND list = GetDlgItem(shown.map->GetHWnd(), kShaderNodeListControl);
  ASSERT_NE(list, nullptr);
  hostPumpMessages();  // the selection is posted
  EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 1);
  EXPECT_EQ(SendMessageA(list, CB_GETITEMDATA, 0, 0), 0);
  EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), 0);
  EXPECT_EQ(shown.tex->selectedNodeIndex, 0);
}

TEST(MainRollout, ShaderMenuGreysCommandsOfAnotherSource) {
  struct Case {
    const char* what;
    bool material;  // a material is the source, else tweaks.frag
    int control;
    // A menu command is greyed when the button clicked does not belong to the current source. The
    // four rows pair both sources with both buttons, so a rule that looked only at the button or
    // only at the source would fail.
    bool greyed;
  } cases[] = {
      {"file source, file button", false, kShaderFileControl, false},
      {"file source, material button", false, kMaterialControl, true},
      {"material source, file button", true, kShaderFileControl, true},
      {"material source, material button", true, kMaterialControl, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShownTexmap shown;
    // The material is set without loading from it; the texture map's reference owns it.
    if (c.material) shown.tex->setQuietly(glsl_material, static_cast<Mtl*>(new TeskGLSLMtl));
    else shown.load(kTweaksShader);
    ASSERT_EQ(shown.tex->sourceKind(), c.material ? kSourceMaterial : kSourceGLSL);
    hostUiRecorder().clear();
    // The position is packed as in a mouse message: x in the low word, y in the high word. Here -3
    // becomes 0xFFFD and 40 becomes 0x0028, giving 0x0028FFFD. The low word must be read as
    // signed, or the menu would open at 65533 instead of -3.
    shown.tex->showShaderMenu(c.control, DWORD(uint16_t(-3)) | (DWORD(40) << 16), shown.editor.window());
    const std::string log = shown.log();
    EXPECT_NE(log.find("popup menu at -3,40"), std::string::npos) << log;
    for (const char* item : {"40003 \"&Clear\"", "40002 \"&Reload\"", "40004 \"Open Containing Folder\""})
      EXPECT_EQ(log.find(std::string(item) + " greyed") != std::string::npos, c.greyed) << item << "\n" << log;
  }
}

TEST(MainRollout, OpenContainingFolderOpensOnlyAnExistingFolder) {
  TUtils::TempFolder dir;
  const std::string folder = dir.path.string();
  struct Case {
    const char* what;
    std::string file;
    bool opened;
  } cases[] = {
      {"no backslash", folder + "/x.frag", false},
      {"no such folder", folder + "/missing\\x.frag", false},
      {"a file, not a folder", kTweaksShader + "\\x.frag", false},
      {"an existing folder", folder + "\\x.frag", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShownTexmap shown;
    shown.load(c.file);
    hostUiRecorder().clear();
    // The answer is queued before the menu is shown, because the recorder supplies it while
    // showShaderMenu is still running. 40004 is the command that opens the folder.
    hostUiRecorder().menuAnswers.push_back({40004});
    shown.tex->showShaderMenu(kShaderFileControl, 0, shown.editor.window());
    EXPECT_EQ(hostUiRecorder().problem, "");
    const std::string log = shown.log();
    EXPECT_EQ(log.find("shell \"open\" \"" + folder + "\"") != std::string::npos, c.opened) << log;
    // A refused case must make no shell call at all. The check above would also pass if some other
    // folder had been opened.
    if (!c.opened) EXPECT_EQ(log.find("shell"), std::string::npos) << log;
  }
}

TEST(MainRollout, MenuClearAndReload) {
  ShownTexmap shown;
  shown.load(kTweaksShader);
  ASSERT_TRUE(shown.tex->isReady());
  // Reload keeps the path and leaves the shader ready, whereas the clear command queued next
  // empties the path and with it the ready state. Reload comes first because it needs a path to
  // load from.
  hostUiRecorder().menuAnswers.push_back({40002});
  shown.tex->showShaderMenu(kShaderFileControl, 0, nullptr);
  EXPECT_TRUE(shown.tex->isReady());
  EXPECT_STREQ(shown.tex->mainBlock->GetStr(glsl_shader_file), kTweaksShader.c_str());
  hostUiRecorder().menuAnswers.push_back({40003});
  shown.tex->showShaderMenu(kShaderFileControl, 0, nullptr);
  EXPECT_FALSE(shown.tex->isReady());
  EXPECT_STREQ(shown.tex->mainBlock->GetStr(glsl_shader_file), "");
}

// The archive the front end makes of the object's shader.
std::string storedArchive(TeskGLSLTex& tex) {
  glslfront::ShArchive* archive = nullptr;
  std::string bytes;
  // Zero means success. On failure the archive contributes nothing and the result is an empty
  // string, so callers check for that before they compare two archives.
  if (glslfront::ShExStoreShader(tex.frontEnd, &archive) == 0) {
    const void* data = nullptr;
    uint32_t size = 0;
    glslfront::ShExGetArchiveData(archive, &data, &size);
    // The data belongs to the archive, which is freed before the function returns, so the bytes
    // are copied out here.
    bytes.assign(static_cast<const char*>(data), size);
  }
  glslfront::ShExFreeArchive(archive);
  return bytes;
}

TEST(MainRollout, ExportWritesTheArchiveOrSaysWhyNot) {
  TUtils::TempFolder dir;
  const std::string target = dir.file("out.pfrag");
  const std::string saveLine = "save dialog filter \"Precompiled fragment shaders (*.pfrag)|*.pfrag|All Files (*.*)|*.*\" "
                               "extension \"pfrag\" options 0x880806 buffer 260";
  {
    // No save answer is queued, and the recorder then treats the dialog as cancelled. The three
    // blocks share one target path, so the two that expect no file must run before the one that
    // writes it.
    SCOPED_TRACE("cancelled");
    ShownTexmap shown;
    shown.load(kTweaksShader);
    EXPECT_EQ(shown.tex->exportCompiledShader(), 0);
    EXPECT_EQ(shown.log(), saveLine + " -> cancel\n");
    EXPECT_FALSE(std::filesystem::exists(target));
  }
  {
    SCOPED_TRACE("no shader");
    ShownTexmap shown;
    // The dialog is answered with a path this time, so the failure comes from having no shader to
    // store. The user gets a message, and the chosen file must not be created.
    hostUiRecorder().saveAnswers.push_back({false, target});
    shown.tex->exportCompiledShader();
    EXPECT_NE(shown.log().find("message box \"Save\" (0x40): \"Failed to export the shader.\""), std::string::npos)
        << shown.log();
    EXPECT_FALSE(std::filesystem::exists(target));
  }
  {
    SCOPED_TRACE("written, loaded back and run");
    ShownTexmap shown;
    shown.load(kTweaksShader);
    hostUiRecorder().saveAnswers.push_back({false, target});
    shown.tex->exportCompiledShader();
    // This has to be checked before the second fixture is built, since its constructor clears the
    // recorder they both use.
    EXPECT_EQ(shown.log(), saveLine + " -> \"" + target + "\"\n");
    const std::string expected = storedArchive(*shown.tex.obj);
    // storedArchive returns an empty string on failure, and without this check an empty file would
    // match an empty expectation.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(fileBytes(target), expected);
    ShownTexmap back;
    back.load(target);
    ASSERT_TRUE(back.tex->isReady()) << back.tex->messages.data();
    // Loading the exported file and storing it again must give the same bytes. Together with the
    // tweak counts below, this shows that the archive alone is enough to rebuild the shader and
    // its parameters.
    EXPECT_EQ(storedArchive(*back.tex.obj), expected);
    ASSERT_EQ(back.tex->tweakGroups.size(), shown.tex->tweakGroups.size());
    EXPECT_EQ(back.tex->tweakGroups[0].entries.size(), shown.tex->tweakGroups[0].entries.size());
  }
  // Targets that cannot be opened for writing: a read-only file (which
  // rights that ignore file modes can still write, so it is then left out)
  // and a folder.
  const std::string locked = dir.write("locked.pfrag", "old");
  chmod(locked.c_str(), 0444);
  std::filesystem::create_directory(dir.file("folder.pfrag"));
  struct Refused {
    const char* what;
    std::string path;
    bool applies;
  } refused[] = {
      {"read-only file", locked, access(locked.c_str(), W_OK) != 0},
      {"a folder", dir.file("folder.pfrag"), true},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    if (!r.applies) continue;
    // This is "old" for the locked file and the "(folder)" marker for the directory. A refused
    // save must leave either one as it was, so any clean-up after a failure may not touch a target
    // that could not be opened.
    const std::string before = fileBytes(r.path);
    ShownTexmap shown;
    shown.load(kTweaksShader);
    hostUiRecorder().saveAnswers.push_back({false, r.path});
    shown.tex->exportCompiledShader();
    EXPECT_NE(shown.log().find("message box \"Save\" (0x40): \"Failed to save " + r.path + ".\""), std::string::npos)
        << shown.log();
    EXPECT_EQ(fileBytes(r.path), before);
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder.pfrag")));
}

// A write that the system cuts short (a file-size limit, as a full disk
// would) is a failure and leaves no partial archive.
TEST(MainRollout, FailedWriteLeavesNoFile) {
  TUtils::TempFolder dir;
  const std::string target = dir.file("cut.pfrag");
  ShownTexmap shown;
  shown.load(kTweaksShader);
  // The limit set below is 16 bytes, so the archive has to be longer than that for the write to be
  // cut short.
  ASSERT_GT(storedArchive(*shown.tex.obj).size(), 16u);
  hostUiRecorder().saveAnswers.push_back({false, target});
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Only the soft limit is lowered. The hard limit stays as it was, which lets an ordinary process
  // raise the soft one again afterwards.
  small.rlim_cur = 16;
  // Exceeding the file-size limit raises SIGXFSZ, which by default ends the process. Ignoring it
  // turns the event into a failed write that the export can report, so it must be ignored before
  // the limit is lowered and restored only after the limit is back.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  shown.tex->exportCompiledShader();
  // The limit covers every file the process writes, so it is lifted straight after the export and
  // before any expectation can produce output.
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, previous);
  EXPECT_NE(shown.log().find("\"Failed to save " + target + ".\""), std::string::npos) << shown.log();
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace

namespace {

TweakEntry tweak(const char* name, int kind, int variableId) {
  TweakEntry e;
  // The shown name and the variable name are the same here; the template tests distinguish entries
  // by kind and variable id.
  e.name = e.variableName = name;
  e.kind = kind;
  e.variableId = variableId;
  return e;
}

// The controls of the template that lie inside the rollout (top >= 0).
std::vector<DLGITEMTEMPLATE> inside(const DLGTEMPLATE& t) {
  std::vector<DLGITEMTEMPLATE> v;
  for (const DLGITEMTEMPLATE& c : t.items)
    if (c.y >= 0) v.push_back(c);
  return v;
}

TEST(TweakTemplate, RowsOfAFloatAVec3AndASampler) {
  TweakGroup g;
  g.name = "Main";
  g.entries = {tweak("gain", kTweakFloat, 3), tweak("tint", kTweakVec3, 4), tweak("pattern", kTweakTexture, 5)};
  DlgTemplateConstructor b;
  // A template without controls is begun first, just to read the starting height from the builder.
  // The expected row positions are derived from it instead of being written down as fixed numbers.
  b.BeginDlgTemplate("empty", 0, 0, kTweakRolloutWidth, 300, 0, 0, 0);
  const int emptyMaxY = b.getMaxY();
  // The excluded ids 7, 8 and -1 match none of the entries 3, 4 and 5, so all three get a row. The
  // -1 is what builtInVarIds gives for a variable the shader lacks.
  DLGTEMPLATE* t = buildTweakTemplate(b, g, kTweakSlotsGLSL, {7, 8, -1});
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->title, "Main");
  EXPECT_EQ(t->cx, kTweakRolloutWidth);
  struct Shown {
    const char* what;
    int row;
    // Edits fill columns 40 units apart and are aligned to the right: a vec3 uses 97, 137 and 177,
    // and a float only the last of these. A sampler has a button from 108 to 215 and no visible
    // edit.
    std::vector<int> editX;  // visible edits of the row
    int buttonX, buttonWidth;  // the texmap button, -1 none
  } rows[] = {
      {"float", 0, {177}, -1, 0},
      {"vec3", 1, {97, 137, 177}, -1, 0},
      {"sampler", 2, {}, 108, 107},
  };
  const std::vector<DLGITEMTEMPLATE> in = inside(*t);
  int top = emptyMaxY + 4;
  for (const Shown& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<int> edits;
    int buttonX = -1, buttonWidth = 0, bottom = top;
    for (const DLGITEMTEMPLATE& c : in) {
      // A control is assigned to its row by id, from this row's base up to the next row's base.
      // Its position can then be tested separately from its identity.
      if (c.id < tweakControlBase(r.row) || c.id >= tweakControlBase(r.row + 1) ) continue;
      EXPECT_EQ(c.y, top) << c.windowClass;
      // The lowest edge of the row becomes the expected top of the next one, so the rows must
      // follow each other without a gap or an overlap whatever their heights are.
      bottom = std::max(bottom, c.y + c.cy);
      if (c.windowClass == "CustEdit" && (c.style & WS_VISIBLE)) edits.push_back(c.x);
      if (c.windowClass == "CustButton") buttonX = c.x, buttonWidth = c.cx;
    }
    EXPECT_EQ(edits, r.editX);
    EXPECT_EQ(buttonX, r.buttonX);
    EXPECT_EQ(buttonWidth, r.buttonWidth);
    // Every slot control is in the template, inside or above the rollout.
    int slotControls = 0;
    for (const DLGITEMTEMPLATE& c : t->items)
      if (c.id >= tweakControlBase(r.row) && c.id <= tweakControlBase(r.row) + 27) slotControls++;
    // The sum is 27 controls, counted over a range of 28 ids, and it is the same for each kind of
    // tweak. A slot thus keeps its full set of controls, and those its kind does not use are
    // hidden or placed above the rollout.
    EXPECT_EQ(slotControls, 1 + 8 * 3 + 1 + 1);
    top = bottom;
  }
  DlgTemplateConstructor::ReleaseDlgTemplate(t);
}

TEST(TweakTemplate, LeftOutAndCutEntries) {
  DebugCapture debug;
  struct Case {
    const char* what;
    int entries;       // float tweaks with variable ids 0, 1, ...
    std::vector<int> excluded;
    int maxTweaks;
    int rows;          // rows inside the rollout
    // The debug line is expected when the limit drops entries, not when the exclusion list does.
    // Three excluded entries give no row and no line; thirty entries against a limit of 24 give 24
    // rows and one line.
    bool cutLine;
  } cases[] = {
      {"only built-ins", 3, {0, 1, 2}, kTweakSlotsGLSL, 0, false},
      {"no tweaks allowed", 2, {}, 0, 0, true},
      {"thirty in a GLSL block", 30, {}, kTweakSlotsGLSL, 24, true},
      {"first one left out", 2, {0}, kTweakSlotsGLSL, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The captured text is shared by all cases, so it is emptied before each one; otherwise the
    // line from an earlier case would be counted again.
    DebugCapture::text().clear();
    TweakGroup g;
    g.name = "grp";
    for (int i = 0; i < c.entries; i++) g.entries.push_back(tweak("v", kTweakFloat, i));
    DlgTemplateConstructor b;
    DLGTEMPLATE* t = buildTweakTemplate(b, g, c.maxTweaks, c.excluded);
    EXPECT_EQ(t->title, "grp");
    int rows = 0, firstTop = -1;
    for (const DLGITEMTEMPLATE& c2 : inside(*t))
      if (c2.windowClass == "CustEdit" && (c2.style & WS_VISIBLE)) rows++, firstTop = firstTop < 0 ? c2.y : firstTop;
    EXPECT_EQ(rows, c.rows);
    if (std::string(c.what) == "first one left out") EXPECT_EQ(firstTop, 0);  // no gap for a later first row
    // The line reports the size of the whole group, not the number of rows shown, as in "Node grp
    // has 30 parameters at the maximum allowed 24".
    EXPECT_EQ(DebugCapture::count("Node grp has " + std::to_string(c.entries) + " parameters at the maximum allowed " +
                                  std::to_string(c.maxTweaks) + "\n"),
              c.cutLine ? 1 : 0);
    DlgTemplateConstructor::ReleaseDlgTemplate(t);
  }
}

TEST(TweakTemplate, BuiltInVariablesOfTheShownObject) {
  Owned<TeskGLSLTex> tex;
  tex->mainBlock->SetValue(glsl_shader_file, 0, kTweaksShader.c_str());
  ASSERT_TRUE(tex->isReady());
  const std::vector<int> ids = builtInVarIds(tex.obj);
  // The list keeps a fixed length with -1 in place of a variable the shader does not have, so a
  // position always refers to the same variable. Without an object the list is empty.
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0], -1);  // no animation_time
  EXPECT_EQ(ids[1], tex->refractedIorId);
  EXPECT_NE(ids[1], -1);
  EXPECT_EQ(ids[2], -1);
  EXPECT_TRUE(builtInVarIds(nullptr).empty());
}

}  // namespace

namespace {

// The library's dialog opened on the headless editor in process.
struct OpenDialog {
  HostMtlEditor editor;
  ParamDlg* dlg;
  // The editor is declared first, so its window exists when the dialog is created. Messages posted
  // during creation are pumped here, so a test starts with the rollouts settled.
  explicit OpenDialog(MtlBase* obj) : dlg(obj->CreateParamDlg(editor.window(), &editor)) { hostPumpMessages(); }
  ~OpenDialog() {
    if (dlg) dlg->DeleteThis();
  }
  std::vector<std::string> titles() const {
    std::vector<std::string> v;
    for (const HostMtlEditor::Rollout& r : editor.rollouts()) v.push_back(r.title);
    return v;
  }
};

TEST(ParamDialog, RolloutsFollowTheShownObject) {
  Owned<TeskGLSLTex> tex;
  tex->mainBlock->SetValue(glsl_shader_file, 0, kTweaksShader.c_str());
  ASSERT_TRUE(tex->isReady());
  OpenDialog open(tex.obj);
  // Objects share one dialog instance instead of getting their own, so a test can have only one
  // object open in it at a time.
  ASSERT_EQ(open.dlg, &getSkelTexParamDlg());
  EXPECT_EQ(open.titles(), (std::vector<std::string>{"TeskGLSL Parameters", "Shader parameters"}));
  // A failed load shows its message and leaves no tweak rollout; a good one brings them back.
  tex->mainBlock->SetValue(glsl_shader_file, 0, "/no/such/shader.frag");
  // Nothing but the parameter is changed: setting the file is itself enough to rebuild the
  // rollouts. Windows taken from the second rollout are therefore looked up again after each load.
  EXPECT_EQ(open.titles(), (std::vector<std::string>{"TeskGLSL Parameters", "Messages"}));
  char text[512] = {};
  GetWindowTextA(GetDlgItem(open.editor.rollouts()[1].window, 1001), text, int(sizeof text));
  EXPECT_STREQ(text, tex->messages.data());
  EXPECT_NE(std::string(text), "");
  tex->mainBlock->SetValue(glsl_shader_file, 0, kTweaksShader.c_str());
  EXPECT_EQ(open.titles(), (std::vector<std::string>{"TeskGLSL Parameters", "Shader parameters"}));

  // Releasing a texmap button names its group's block; pressing alone does not.
  DebugCapture debug;
  HWND button = GetDlgItem(open.editor.rollouts()[1].window, tweakControlBase(4) + 27);  // "pattern"
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(GetPropA(button, "glsl_ParamBlockIndex"), 0);
  // -1 marks that no button has been released yet. It cannot be 0, because 0 is the block index
  // the release is expected to store.
  tex->pressedBlock = -1;
  // This sends the press notification alone, with the control id in the low word and the
  // notification code in the high word. The full click further down adds the release, and just
  // that one may set the index and write the debug line.
  SendMessageA(open.editor.rollouts()[1].window, WM_COMMAND, WPARAM(GetDlgCtrlID(button)) | (WPARAM(BN_BUTTONDOWN) << 16), 0);
  EXPECT_EQ(tex->pressedBlock, -1);
  hostMouseClick(button, false, 2, 2);
  hostPumpMessages();
  EXPECT_EQ(tex->pressedBlock, 0);
  EXPECT_EQ(DebugCapture::count("--------0\n"), 1);

  // Another object in the same dialog: every rollout over its blocks. It is
  // deleted while shown (before the dialog closes), which leaves the dialog idle.
  Owned<TeskGLSLTex> other;
  other->mainBlock->SetValue(glsl_shader_file, 0, "/no/such/other.frag");
  open.dlg->SetThing(other.obj);
  EXPECT_EQ(open.titles(), (std::vector<std::string>{"TeskGLSL Parameters", "Messages"}));
  // Switching objects moves the map pointer along with the dialog: the new object gets the map of
  // the first rollout, and the old one is left with none.
  EXPECT_EQ(other->mainMap, GetParamMapOfRollout(open.editor.rollouts()[0].window));
  EXPECT_EQ(tex->mainMap, nullptr);
}

// The user's changes in the dialog reach the controls they govern: the
// "clamp shader result" switch enables "clamping limit", and a texture map
// set in a tweak's button shows its full name there ("None" without one).
TEST(ParamDialog, TheClampSwitchAndTheTexmapButtonsShowTheirValues) {
  Owned<TeskGLSLTex> tex;
  tex->mainBlock->SetValue(glsl_shader_file, 0, kTweaksShader.c_str());
  OpenDialog open(tex.obj);
  IParamMap2* main = GetParamMapOfRollout(open.editor.rollouts()[0].window);
  ASSERT_NE(main, nullptr);
  auto control = [&](int param) -> HWND {
    for (int c = 9000; c < 10100; c++) {
      int element = -1;
      if (main->BoundParam(c, element) == ParamID(param))
        if (HWND w = GetDlgItem(main->GetHWnd(), c)) return w;
    }
    return nullptr;
  };
  HWND clampSwitch = control(glsl_clamp_result), limit = control(glsl_clamping_limit);
  ASSERT_TRUE(clampSwitch && limit);
  // The switch starts off, so the first click turns it on and the second turns it off, which is
  // the order the loop relies on.
  EXPECT_FALSE(IsWindowEnabled(limit));
  for (bool on : {true, false}) {
    SCOPED_TRACE(on ? "switched on" : "switched off");
    hostMouseClick(clampSwitch, false, 2, 2);
    hostPumpMessages();
    ASSERT_EQ(tex->mainBlock->GetInt(glsl_clamp_result) != 0, on);
    EXPECT_EQ(IsWindowEnabled(limit) != 0, on);
  }

  // The texts the button is given, in order (the stand-in's map shows its
  // own label for the reference after the object has named the map).
  HWND button = GetDlgItem(open.editor.rollouts()[1].window, tweakControlBase(4) + 27);  // "pattern"
  ASSERT_NE(button, nullptr);
  // The lambda installed below is converted to a plain window procedure and so cannot capture
  // anything. The recorded texts and the previous procedure are static for that reason, and the
  // texts are cleared in case the test runs more than once in one process.
  static std::vector<std::string> texts;
  static WNDPROC buttonProc = nullptr;
  texts.clear();
  buttonProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
      button, GWLP_WNDPROC, LONG_PTR(+[](HWND w, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (msg == WM_SETTEXT) texts.push_back(reinterpret_cast<const char*>(lParam));
        return CallWindowProcA(buttonProc, w, msg, wParam, lParam);
      })));
  auto* rings = new TeskGLSLTex;  // the block's reference owns it: dropping it deletes the map
  rings->SetName("Rings");
  const ParamID pattern = ParamID(tweakParamId(4, kSlotTexmap));
  const struct {
    const char* label;
    Texmap* map;
    std::string text;
  } cases[] = {{"a map", rings, rings->GetFullName().data()}, {"no map", nullptr, "None"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    texts.clear();
    tex->tweakBlocks[0]->SetValue(pattern, 0, c.map);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front(), c.text);
  }
  // The button's own procedure is put back before the dialog closes, so the recording one does not
  // run while the window is being destroyed.
  SetWindowLongPtrA(button, GWLP_WNDPROC, LONG_PTR(buttonProc));
}

// The menu opens on a right release only over the control the last right
// press was on; the buttons keep their own procedures under the menu's.
TEST(ParamDialog, RightClickOpensTheMenuOnTheSameButton) {
  Owned<TeskGLSLTex> tex;
  tex->mainBlock->SetValue(glsl_shader_file, 0, kTweaksShader.c_str());
  OpenDialog open(tex.obj);
  HWND main = open.editor.rollouts()[0].window;
  HWND file = GetDlgItem(main, kShaderFileControl), material = GetDlgItem(main, kMaterialControl);
  ASSERT_TRUE(file && material);
  auto menus = [] {
    int n = 0;
    for (const std::string& line : hostUiRecorder().log) n += line.rfind("popup menu", 0) == 0;
    return n;
  };
  hostUiRecorder().clear();
  // The press lands on one button and the release on the other, so no menu may open. The click
  // that follows does both on the file button and must open exactly one.
  SendMessageA(material, WM_RBUTTONDOWN, 0, 0);
  SendMessageA(file, WM_RBUTTONUP, 0, 0);
  EXPECT_EQ(menus(), 0);
  hostMouseClick(file, true, 3, 3);
  hostPumpMessages();
  EXPECT_EQ(menus(), 1);
  // The button's own procedure still runs under the menu's: a new label
  // (WM_SETTEXT) reaches it.
  tex->mainBlock->SetValue(glsl_shader_file, 0, "/no/such/again.frag");
  char text[64] = {};
  GetWindowTextA(file, text, int(sizeof text));
  EXPECT_STREQ(text, "again.frag");
}

TEST(ParamDialog, CloseAndReopenOnAnotherObject) {
  Owned<TeskGLSLTex> first, second;
  first->mainBlock->SetValue(glsl_shader_file, 0, kTweaksShader.c_str());
  second->mainBlock->SetValue(glsl_shader_file, 0, kTweaksShader.c_str());
  HostMtlEditor editor;
  ParamDlg* dlg = first->CreateParamDlg(editor.window(), &editor);
  ASSERT_EQ(editor.rollouts().size(), 2u);
  HWND oldButton = GetDlgItem(editor.rollouts()[1].window, tweakControlBase(4) + 27);
  ASSERT_NE(oldButton, nullptr);
  // Closing removes the rollouts, destroys their windows and clears the object's map pointer, but
  // the dialog instance itself survives. That is why the same pointer is expected when the second
  // object opens it.
  dlg->DeleteThis();
  EXPECT_TRUE(editor.rollouts().empty());
  EXPECT_FALSE(IsWindow(oldButton));
  EXPECT_EQ(first->mainMap, nullptr);
  ASSERT_EQ(second->CreateParamDlg(editor.window(), &editor), dlg);
  ASSERT_EQ(editor.rollouts().size(), 2u);
  EXPECT_EQ(dlg->GetThing(), second.obj);
  IParamMap2* tweaks = GetParamMapOfRollout(editor.rollouts()[1].window);
  ASSERT_NE(tweaks, nullptr);
  // Parameter blocks are numbered with the main block as 0, so the first tweak block is 1. The
  // property on the button counts tweak blocks alone, so the same block is 0 there.
  EXPECT_EQ(tweaks->GetParamBlock(), second->GetParamBlock(1));
  EXPECT_EQ(GetPropA(GetDlgItem(editor.rollouts()[1].window, tweakControlBase(4) + 27), "glsl_ParamBlockIndex"), 0);
  dlg->DeleteThis();
}

TEST(ParamDialog, ForeignObjectGetsNoRollout) {
  HostMtlEditor editor;
  BitmapTex* bitmap = NewDefaultBitmapTex();
  ASSERT_NE(bitmap, nullptr);
  SkelTexParamDlg& dlg = getSkelTexParamDlg();
  // create takes an object of another class without failing: it remembers the object but adds no
  // rollout. DeleteThis makes the dialog forget it, and only then is the bitmap deleted.
  dlg.create(bitmap, editor.window(), &editor, "TeskGLSL Parameters", nullptr, nullptr, 0);
  EXPECT_EQ(dlg.GetThing(), bitmap);
  EXPECT_TRUE(editor.rollouts().empty());
  dlg.DeleteThis();
  EXPECT_EQ(dlg.GetThing(), nullptr);
  bitmap->DeleteMe();
}

// The dialog as a host user drives it: hostprobe on teskglsl2011.so.
TEST(ParamDialog, ShaderMenuAndExportThroughHostprobe) {
  TUtils::TempFolder dir;
  const std::string out = dir.file("x.pfrag");
  // The script queues its answers first: "menu none" before the right press that opens the menu,
  // and "save" before the press that asks for a file. The "-> 0" expected in the output is the
  // menu closing without a choice.
  const std::string script = dir.write("a.script", "menu none\nrpress 9001\nsave " + out + "\npress 9004\n");
  int status = 0;
  const std::string text =
      runHostprobe("TeskGLSLTex -set shader_file=" + kTweaksShader + " -dialog -script " + script, status);
  EXPECT_EQ(status, 0) << text;
  EXPECT_NE(text.find("> rpress 9001\n  recorded: popup menu at "), std::string::npos) << text;
  EXPECT_NE(text.find("owner \"TeskGLSL Parameters\" | 40003 \"&Clear\" | 40002 \"&Reload\" | - | 40004 "
                      "\"Open Containing Folder\" -> 0"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("-> \"" + out + "\""), std::string::npos) << text;
  // Loading the exported file in this process shows that the scripted save produced a usable
  // archive and not just a matching line in the log.
  ShownTexmap back;
  back.load(out);
  EXPECT_TRUE(back.tex->isReady()) << back.tex->messages.data();
}

}  // namespace
