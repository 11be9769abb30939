// The IES light's profile: files found through the host's path map as
// photometric assets, the real luminaires (their flux as power against
// their headers), damaged copies said once on the debug output, the
// power-from-flux rule, unresolvable paths, the shape accessors and the
// override, the base name, the post-load callback and the asset accessor.
#include "host/lights/ies/tests/TeskIESFixture.h"
#include "lights/iesprofile/tests/IESFixture.h"
#include "platform/host/HostObjectFile.h"
#include "platform/host/sdk/IFileResolutionManager.h"
#include "platform/testing/TempFolder.h"
#include "platform/testing/TestData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using MaxSDK::AssetManagement::kPhotometricAsset;


// Binary mode keeps the line ends as they are in the file, so the damaged copies differ from the
// original only where the test changes them. A file that does not open gives an empty string.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Lamps times lumens per lamp of the file's header (the two numbers after the TILT line).
double headerLumens(const std::string& text) {
  // The numbers are read from just after the line end that follows TILT=. Without TILT= both
  // searches give npos, and npos + 1 wraps to 0, so reading would start at the top of the text.
  const size_t tilt = text.find("TILT=");
  std::istringstream in(text.substr(text.find('\n', tilt) + 1));
  // A header with 1 lamp of -1 lumens gives the product -1, which the caller tells from a real
  // flux by its sign.
  double lamps = 0, lumens = 0;
  in >> lamps >> lumens;
  return lamps * lumens;
}

int count(const std::string& text, const std::string& part) {
  int n = 0;
  // Moves on by one character after a match, so overlapping matches count too: "aa" is found twice
  // in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// The tests here look at the light straight after this call, with no update between, so setting
// the parameter has to be enough to make the light read the file.
void setFile(Light& l, const std::string& name) { l.pb()->SetValue(ies_ies_file, 0, name.c_str()); }

}  // namespace

TEST(TeskIESProfile, RealFilesLoadThroughThePathMapAndDamagedCopiesAreSaidOnce) {
  TESK_REQUIRE_TEST_DATA();
  const double measured[] = {9217.18, 5834.2, 13359.57, 5821.76, 753.8};  // by an independent tool
  TUtils::TempFolder dir;
  PathMap map;
  for (int n = 1; n <= 5; n++) {
    const std::string real = TUtils::iesDataPath(n);
    SCOPED_TRACE(real);
    const std::string name = "lamp" + std::to_string(n) + ".ies";
    map.add(name, real);
    // A new light for each file: the flux becomes the power for the first file a light is given,
    // and no earlier name can interfere.
    Light l;
    DebugCapture said;
    setFile(l, name);
    EXPECT_TRUE(l.light->profileLoaded());
    EXPECT_FALSE(l.light->profileFailed());
    EXPECT_EQ(said.text(), "");
    EXPECT_TRUE(l.light->iesProfile().hasCandelas());
    EXPECT_STREQ(l.light->fileName(), name.c_str());
    const std::string text = readAll(real);
    const double product = headerLumens(text);
    const float power = l.pb()->GetFloat(ies_power, 0);
    // Only a positive product is a usable flux. Otherwise the power must equal what a direct
    // reading of the same file integrates, and that in turn must lie within half a percent of the
    // measured value.
    if (product > 0) {
      EXPECT_FLOAT_EQ(power, float(product));
    } else {
      // No lumens in the header (absolute photometry): the flux is the table's integral.
      TUtils::IESProfile direct;
      TUtils::ErrorReport* r = direct.load(real.c_str());
      ASSERT_EQ(r, nullptr);
      EXPECT_EQ(power, direct.getTotalFlux());
      EXPECT_NEAR(power, measured[n - 1], 0.005 * measured[n - 1]);
    }

    struct Damage {
      const char* label;
      // The first copy ends halfway through the text; the second is whole up to its last space and
      // has a word in place of what followed, so the reader meets the damage only at the very end.
      std::string text;
    } damaged[] = {
        {"truncated", text.substr(0, text.size() / 2)},
        {"a word in the candela table", text.substr(0, text.rfind(' ')) + " oops\n"},
    };
    for (const Damage& d : damaged) {
      SCOPED_TRACE(d.label);
      const std::string broken = dir.write("broken" + std::to_string(n) + ".ies", d.text);
      map.add("broken.ies", broken);
      Light b;
      // Set before the file so that finding 10 afterwards shows the failed reading left the power
      // alone.
      b.pb()->SetValue(ies_power, 0, 10.0f);
      // Captures share one static text and one sink. Making this one clears the text, and its end
      // switches the sink off, so the outer capture has to be checked before this loop starts.
      DebugCapture said;
      setFile(b, "broken.ies");
      // Loaded and failed are true together for a damaged file: it was found and read, but its
      // contents were refused. A name that does not resolve leaves both false.
      EXPECT_TRUE(b.light->profileLoaded());
      EXPECT_TRUE(b.light->profileFailed());
      EXPECT_FALSE(b.light->iesProfile().hasCandelas());
      EXPECT_EQ(b.pb()->GetFloat(ies_power, 0), 10.0f);
      for (int k = 0; k < 3; k++) EXPECT_EQ(b.light->fileDimensions()[k], 0);
      // Each message ends in a line break, so a single one means the fault was said once.
      EXPECT_EQ(count(said.text(), "\n"), 1) << said.text();
      EXPECT_NE(said.text().find("TeskIES"), std::string::npos) << said.text();
      // The message has to give the path the map resolved to, not the short name set on the light.
      EXPECT_NE(said.text().find(broken), std::string::npos) << said.text();
    }
  }
}

TEST(TeskIESProfile, PowerFollowsTheFirstFileAndANewBaseNameOnly) {
  TUtils::TempFolder dir;
  PathMap map;
  TUtils::IESFixture f;
  f.lumens = "2000";
  map.add("a/lamp.ies", dir.write("a.ies", f.text()));
  f.lumens = "3000";
  map.add("b/lamp.ies", dir.write("b.ies", f.text()));
  // f still has 3000 lumens, the same as b/lamp.ies. When the power later goes from 2000 to 3000,
  // the cause is therefore the new base name and not a different flux.
  map.add("other.ies", dir.write("other.ies", f.text()));
  Light l;
  setFile(l, "a/lamp.ies");
  EXPECT_EQ(l.pb()->GetFloat(ies_power, 0), 2000);
  EXPECT_STREQ(l.light->fileName(), "lamp.ies");
  setFile(l, "b/lamp.ies");  // the same base name: power stays, the profile is the new one
  EXPECT_EQ(l.pb()->GetFloat(ies_power, 0), 2000);
  // The profile already reports 3000 while the power parameter stays at 2000, so the two may
  // disagree after a switch between files of one base name.
  EXPECT_EQ(l.light->iesProfile().getTotalFlux(), 3000);
  setFile(l, "other.ies");
  EXPECT_EQ(l.pb()->GetFloat(ies_power, 0), 3000);
  // A backslash separates too.
  setFile(l, "C:\\lights\\other.ies");
  EXPECT_STREQ(l.light->fileName(), "other.ies");
}

TEST(TeskIESProfile, UnresolvablePathsLoadNothingAndSayNothing) {
  TUtils::TempFolder dir;
  PathMap map;
  TUtils::IESFixture f;
  // A width other than 0 is needed to see the dimensions being cleared by the unresolved name
  // below.
  f.width = 0.5f;
  map.add("known.ies", dir.write("known.ies", f.text()));
  Light l;
  setFile(l, "known.ies");
  ASSERT_TRUE(l.light->iesProfile().hasCandelas());
  EXPECT_EQ(l.light->fileDimensions()[0], 0.5f);
  DebugCapture said;
  setFile(l, "unknown.ies");
  EXPECT_FALSE(l.light->profileLoaded());
  EXPECT_FALSE(l.light->profileFailed());
  EXPECT_TRUE(l.light->iesProfile().hasCandelas()) << "the tables of the file before stay";
  // The dimensions are cleared although the candela table of known.ies stays, so hasCandelas
  // cannot tell whether the current name resolved; profileLoaded does.
  EXPECT_EQ(l.light->fileDimensions()[0], 0);
  EXPECT_EQ(said.text(), "");
  // An empty file name loads nothing either, and the dimensions stay.
  setFile(l, "");
  EXPECT_FALSE(l.light->profileLoaded());
  EXPECT_STREQ(l.light->fileName(), "");
}

TEST(TeskIESProfile, ShapesFromTheFileAndTheOverride) {
  TUtils::TempFolder dir;
  PathMap map;
  TUtils::IESFixture feet;
  // Units 1 means feet: 1 ft is 0.3048 m and 2 ft are 0.6096 m, the values getShape must return.
  feet.units = 1, feet.width = 1, feet.length = 2, feet.height = 0;
  map.add("feet.ies", dir.write("feet.ies", feet.text()));
  TUtils::IESFixture circle;
  circle.width = -1, circle.length = -1;
  map.add("circle.ies", dir.write("circle.ies", circle.text()));

  struct Case {
    const char* label;
    double metres;
    const char* file;
    std::vector<std::pair<ParamID, float>> sets;
    // Override values are in system units: with a unit of 0.01 m a width of 50 becomes 0.5. The
    // signs belong to the shape's coding: kind 4 returns its diameter 10 as width -10, and kind 10
    // returns length 20 and height 10 as -0.2 and -0.1.
    float w, l, h;  // getShape, metres
    int kind;
  } cases[] = {
      {"a 1 ft x 2 ft rectangle", 1, "feet.ies", {}, 0.3048f, 0.6096f, 0, 1},
      {"both dimensions negative: a point", 1, "circle.ies", {}, -1, -1, 0, 0},
      {"override: vertical cylinder D 10, H 20 in metres", 1, "feet.ies",
       {{ies_diameter, 10}, {ies_height, 20}, {ies_shape, 4}, {ies_override_shape, 1}}, -10, 0, 20, 4},
      {"override in centimetres", 0.01, "circle.ies",
       {{ies_width, 50}, {ies_length, 20}, {ies_height, 10}, {ies_shape, 10}, {ies_override_shape, 1}}, 0.5f, -0.2f,
       -0.1f, 10},
      {"override off again: the file's shape", 1, "feet.ies",
       {{ies_shape, 3}, {ies_diameter, 2}, {ies_override_shape, 1}, {ies_override_shape, 0}}, 0.3048f, 0.6096f, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The scene is handed to nothing and works by being alive. Declared before the light, it is
    // also destroyed after it.
    UnitScene scene(c.metres);
    Light l;
    setFile(l, c.file);
    // The values are set after the file and in the order listed, which matters to the last case:
    // it turns the override on and then off again.
    for (auto [id, v] : c.sets) {
      // The table holds floats, but these two parameters are integers, and the argument's type
      // picks the SetValue overload, so they need the cast.
      if (id == ies_shape || id == ies_override_shape) l.pb()->SetValue(id, 0, int(v));
      else l.pb()->SetValue(id, 0, v);
    }
    // No case expects 9, so an output that getShape failed to write would show.
    float w = 9, len = 9, h = 9;
    EXPECT_EQ(l.light->iesProfile().getShape(w, len, h), c.kind);
    EXPECT_NEAR(w, c.w, 1e-6f);
    EXPECT_NEAR(len, c.l, 1e-6f);
    EXPECT_NEAR(h, c.h, 1e-6f);
  }
  // Writing the feet rectangle back in metres stores the file's numbers.
  Light l;
  setFile(l, "feet.ies");
  // setShape is the inverse of getShape: it takes metres and divides by the file's unit, so 0.6096
  // is stored as 2.
  l.light->iesProfile().setShape(0.3048f, 0.6096f, 0);
  EXPECT_NEAR(l.light->iesProfile().width, 1, 1e-6f);
  EXPECT_NEAR(l.light->iesProfile().length, 2, 1e-6f);
  EXPECT_EQ(l.light->iesProfile().height, 0);
}

TEST(TeskIESProfile, LongPathsAreCutToTheNameBuffer) {
  Light l;
  // Must stay longer than kNameBuffer, or substr would return the whole name and nothing would be
  // cut.
  const std::string name(1500, 'n');
  setFile(l, "dir/" + name);
  // One place of the buffer goes to the terminating zero. The folder has to come off before the
  // cut; cutting the full path to the same length first would lose four more letters to "dir/".
  EXPECT_EQ(std::string(l.light->fileName()), name.substr(0, TeskIES::kNameBuffer - 1));
}

TEST(TeskIESProfile, PostLoadReadsTheFileAgainAndKeepsPower) {
  TUtils::TempFolder dir;
  PathMap map;
  TUtils::IESFixture f;
  map.add("lamp.ies", dir.write("lamp.ies", f.text()));
  Light l;
  setFile(l, "lamp.ies");
  // Set after the file, so it replaces the power taken from the flux. Finding 5 in the loaded copy
  // shows that reading the file again did not take the flux a second time.
  l.pb()->SetValue(ies_power, 0, 5.0f);
  l.light->storedWord = 3;
  std::string why;
  const std::vector<unsigned char> bytes = saveObjectBytes(l.light, why);
  ASSERT_FALSE(bytes.empty()) << why;
  // The loader needs the library's registry to find the class of the saved object and create it.
  ReferenceTarget* loaded = loadObjectBytes(bytes, "light.thost", iesLibrary().registry(), why);
  ASSERT_NE(loaded, nullptr) << why;
  auto* light = static_cast<TeskIES*>(static_cast<GenLight*>(loaded));
  EXPECT_TRUE(light->profileLoaded());
  EXPECT_TRUE(light->iesProfile().hasCandelas());
  EXPECT_EQ(light->pblock->GetFloat(ies_power, 0), 5.0f);
  EXPECT_STREQ(light->fileName(), "lamp.ies");
  EXPECT_EQ(light->storedWord, 3u);
  // No Light fixture holds the loaded copy, so it has to be deleted here. The checks above are
  // EXPECTs, which let a failing test still reach this line.
  loaded->DeleteMe();
}

namespace {
struct Declared : IEnumAuxAssetsCallback {
  void RecordAsset(const MaxSDK::AssetManagement::AssetUser& a) override { recorded.push_back(a.GetFileName()); }
  void DeclareAsset(MaxSDK::AssetManagement::IAssetAccessor& accessor) override {
    types.push_back(accessor.GetAssetType());
    names.push_back(accessor.GetAsset().GetFileName());
    // The name is noted before the asset is replaced, so names holds the old file even when the
    // light has already moved to the new one.
    if (retarget) accessor.SetAsset(MaxSDK::AssetManagement::assetOf(retarget, kPhotometricAsset));
  }
  std::vector<std::string> recorded, names;
  std::vector<int> types;
  // Null leaves the asset as it is. The pointer is only borrowed, so the text must outlive the
  // enumeration.
  const char* retarget = nullptr;
};
}  // namespace

TEST(TeskIESProfile, TheFileIsAPhotometricAssetTheHostCanRetarget) {
  Light l;
  Declared none;
  l.light->EnumAuxFiles(none, FILE_ENUM_ACCESSOR_INTERFACE);
  EXPECT_TRUE(none.names.empty()) << "no file, no asset";
  setFile(l, "old.ies");
  Declared d;
  d.retarget = "new.ies";
  l.light->EnumAuxFiles(d, FILE_ENUM_ACCESSOR_INTERFACE);
  EXPECT_EQ(d.names, std::vector<std::string>{"old.ies"});
  EXPECT_EQ(d.types, std::vector<int>{3});
  EXPECT_STREQ(l.pb()->GetStr(ies_ies_file, 0), "new.ies");
  // Replacing the asset through the accessor has to reach the light's own name as well as the
  // parameter, just as setting the parameter does.
  EXPECT_STREQ(l.light->fileName(), "new.ies");
  // Without accessors the host records the asset.
  Declared plain;
  // Without the accessor flag the light must use RecordAsset alone; names stays empty because
  // DeclareAsset is not called.
  l.light->EnumAuxFiles(plain, 0);
  EXPECT_EQ(plain.recorded, std::vector<std::string>{"new.ies"});
  EXPECT_TRUE(plain.names.empty());
}

// The object and its profile through hostprobe: files named through the
// host's file resolution (-resolve), power from the flux, a failed file said.
TEST(TeskIESProfile, ThroughHostprobe) {
  TESK_REQUIRE_TEST_DATA();
  TUtils::TempFolder dir;
  TUtils::IESFixture f;
  f.lumens = "2000";
  const std::string a = dir.write("a.ies", f.text());
  f.lumens = "3000";
  const std::string b = dir.write("b.ies", f.text());
  const std::string real = TUtils::iesDataPath(3);
  const std::string broken = dir.write("broken.ies", readAll(real).substr(0, 900));
  TUtils::IESProfile direct;
  ASSERT_EQ(direct.load(real.c_str()), nullptr);
  char flux[32];
  // The flux is compared as text, so it must be formatted as the dump prints it: %g keeps six
  // significant digits.
  std::snprintf(flux, sizeof flux, "%g", direct.getTotalFlux());
  struct Case {
    const char* label;
    std::string args;
    // 1700 is what the dump shows when no file has supplied a flux, so it stands for an untouched
    // power in the cases that fail to load.
    std::string power;  // as -dump prints it
    std::string said;   // on the debug output (empty: nothing)
  } cases[] = {
      {"a real file: its flux", "-resolve lamp.ies=" + real + " -set ies_file=lamp.ies", flux, ""},
      {"another path of the same base name keeps power",
       "-resolve a/lamp.ies=" + a + " -resolve b/lamp.ies=" + b + " -set ies_file=a/lamp.ies -set ies_file=b/lamp.ies",
       "2000", ""},
      {"a new base name takes its flux",
       "-resolve a/lamp.ies=" + a + " -resolve b.ies=" + b + " -set ies_file=a/lamp.ies -set ies_file=b.ies", "3000",
       ""},
      {"a name the host cannot resolve: nothing", "-set ies_file=missing.ies", "1700", ""},
      {"a damaged file: said once, power kept", "-resolve bad.ies=" + broken + " -set ies_file=bad.ies", "1700",
       "TeskIES \"TeskIES\": Error in IES profile format \"" + broken + "\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    int status = 0;
    const std::string out = hostprobe("TeskIES " + c.args + " -dump", status);
    ASSERT_EQ(status, 0) << out;
    // The line break closes the number; without it an expected 2000 would also match 20001.
    EXPECT_NE(out.find("\"power\" float = " + c.power + "\n"), std::string::npos) << out;
    if (c.said.empty()) {
      EXPECT_EQ(out.find("IES profile"), std::string::npos) << out;
    } else {
      EXPECT_EQ(count(out, c.said), 1) << out;
    }
  }
}

TEST(TeskIESProfile, APathToAFileThatIsThereResolvesWithoutTheMap) {
  TUtils::TempFolder dir;
  TUtils::IESFixture f;
  const std::string file = dir.write("there.ies", f.text());
  // Relative to the working folder of the test process, so it holds only while that folder does
  // not change.
  const std::string relative = std::filesystem::relative(file).string();
  struct Case {
    const char* label;
    std::string name;
    bool loads;
  };
  const Case cases[] = {
      {"a full path", file, true},
      {"a path from the working folder", relative, true},
      {"a full path to nothing", dir.file("absent.ies"), false},
      {"a folder", dir.path.string(), false},
      {"a bare name the map lacks", "there.ies", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A new light for each case, since a name that fails to resolve keeps the tables of the file
    // before and hasCandelas would then be true in the failing cases.
    Light l;
    DebugCapture said;
    setFile(l, c.name);
    EXPECT_EQ(l.light->profileLoaded(), c.loads);
    EXPECT_EQ(l.light->iesProfile().hasCandelas(), c.loads);
    // Holds for the failing cases too: a path to nothing, a folder and an unknown bare name are
    // passed over silently, unlike a file with damaged contents.
    EXPECT_EQ(said.text(), "");
  }
}
