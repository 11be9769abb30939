// Malformed files: each fails once with a message that names the file and
// leaves the empty profile; random damage to the real files never crashes.
#include "lights/iesprofile/tests/IESFixture.h"
#include "platform/testing/TestData.h"

#include <sys/stat.h>

#include <fstream>
#include <random>
#include <sstream>

namespace TUtils {
namespace {

// The general report for a file that opens but does not parse; it must match the reader's wording
// to the letter.
std::string formatMessage(const std::string& path) { return "Error in IES profile format \"" + path + "\""; }

// Each text is loaded into a fresh profile, which must yield one report with the exact message and
// stay in the empty state.
TEST(IESMalformedTest, EachFaultGivesOneMessageNamingTheFile) {
  TempFolder dir;
  const std::string good = IESFixture().text();
  // What follows in a case is lamps, lumens, multiplier, vertical count, horizontal count, type,
  // units, width, length and height, then three ballast numbers, the angles and the candelas.
  const std::string header = "IESNA:LM-63-2002\nTILT=NONE\n";
  // Some cases isolate one rule. 100000 by 101 keeps each count within its limit, but the product
  // of 10100000 exceeds 10^7. The short ballast line with angles after it leaves nine numbers
  // where 3 + 3 + 1 + 3 = 10 are needed. The last text gives its length of 14, since a plain
  // literal would end at its first zero byte.
  struct Case {
    const char* label;
    std::string text;
    const char* message;  // %s: the path
  } cases[] = {
      {"no TILT line", "IESNA:LM-63-2002\n[TEST]x\n1 1000 1 3 1 1 2 0 0 0\n", "File \"%s\" does not contain photometric data"},
      {"nine header values", header + "1 1000 1 3 1 1 2 0 0\n", nullptr},
      {"a short ballast line at the end", header + "1 1000 1 3 1 1 2 0 0 0\n1 1\n", nullptr},
      {"a short ballast line, angles after it", header + "1 1000 1 3 1 1 2 0 0 0\n1 1\n0 90 180\n0\n1 2 3\n", nullptr},
      {"vertical count 0", header + "1 1000 1 0 1 1 2 0 0 0\n1 1 50\n0\n1\n", nullptr},
      {"horizontal count -1", header + "1 1000 1 3 -1 1 2 0 0 0\n1 1 50\n0 90 180\n0\n1 2 3\n", nullptr},
      {"vertical count 10^9", header + "1 1000 1 1000000000 1 1 2 0 0 0\n1 1 50\n0 90 180\n0\n1 2 3\n", nullptr},
      {"a table of more than 10^7 values", header + "1 1000 1 100000 101 1 2 0 0 0\n1 1 50\n0\n", nullptr},
      {"a count beyond an int", header + "1 1000 1 99999999999 1 1 2 0 0 0\n1 1 50\n", nullptr},
      {"fewer candela values than the counts", header + "1 1000 1 3 2 1 2 0 0 0\n1 1 50\n0 90 180\n0 90\n1 2 3 4 5\n",
       nullptr},
      {"fewer angles than the counts", header + "1 1000 1 3 1 1 2 0 0 0\n1 1 50\n0 90\n", nullptr},
      {"a word inside the table", header + "1 1000 1 3 1 1 2 0 0 0\n1 1 50\n0 90 180\n0\n1 two 3\n", nullptr},
      {"nan inside the table", header + "1 1000 1 3 1 1 2 0 0 0\n1 1 50\n0 90 180\n0\n1 nan 3\n", nullptr},
      {"inf among the angles", header + "1 1000 1 3 1 1 2 0 0 0\n1 1 50\n0 inf 180\n0\n1 2 3\n", nullptr},
      {"a value beyond a float", header + "1 1000 1 3 1 1 2 0 0 0\n1 1 50\n0 90 180\n0\n1 2 1e39\n", nullptr},
      {"a product beyond a float", header + "1 1000 1e30 3 1 1 2 0 0 0\n1 1 50\n0 90 180\n0\n1 2 1e10\n", nullptr},
      {"a real number for a count", header + "1 1000 1 3.5 1 1 2 0 0 0\n1 1 50\n0 90 180\n0\n1 2 3\n", nullptr},
      {"INCLUDE with a short tilt block", "IESNA:LM-63-2002\nTILT=INCLUDE\n1\n3\n", nullptr},
      {"INCLUDE whose block swallows the header", "IESNA:LM-63-2002\nTILT=INCLUDE\n1\n3\n0 45 90\n" +
                                                      good.substr(good.find("TILT=NONE\n") + 10),
       nullptr},
      {"an empty file", "", "File \"%s\" does not contain photometric data"},
      {"bytes that are no text", std::string("TILT=NONE\n\0\0\x01\xff", 14), nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string path = dir.write("bad" + std::to_string(n++) + ".ies", c.text);
    IESProfile p;
    ErrorReport* report = p.load(path.c_str());
    ASSERT_NE(report, nullptr);
    // Room for the message with its path; a longer one would be cut here and the comparison would
    // fail.
    char expected[600];
    // A null message in the table stands for the general format error.
    std::snprintf(expected, sizeof(expected), c.message ? c.message : "Error in IES profile format \"%s\"", path.c_str());
    EXPECT_STREQ(report->message, expected);
    EXPECT_EQ(report->code, -1);
    // The report stands alone, with no second one chained behind it.
    EXPECT_EQ(report->cause, nullptr);
    report->release();
    // Back to the empty profile: no table, intensity 1 in every direction and flux 0.
    EXPECT_FALSE(p.hasCandelas());
    EXPECT_EQ(p.getIntensity(Vector(0, 0, -1), iesSmooth, false), 1.0f);
    EXPECT_EQ(p.getTotalFlux(), 0.0f);
  }
}

TEST(IESMalformedTest, MissingAndUnopenablePaths) {
  TempFolder dir;
  IESProfile p;
  // A null path has a message of its own, as there is no name to quote.
  ErrorReport* none = p.load(nullptr);
  ASSERT_NE(none, nullptr);
  EXPECT_STREQ(none->message, "No IES profile specified");
  none->release();
  // Every file that is not regular (a folder, a FIFO, a device) is refused before it is read: a FIFO
  // would block the open, /dev/zero never ends.
  ASSERT_EQ(mkfifo(dir.file("pipe.ies").c_str(), 0600), 0);
  // The second member is the end of the message, after the quoted path and a colon.
  const struct {
    std::string path, why;
  } cases[] = {{dir.file("missing.ies"), "cannot be opened (No such file or directory)"},
               {dir.path.string(), "not a regular file"},
               {dir.file("pipe.ies"), "not a regular file"},
               {"/dev/zero", "not a regular file"},
               {"/dev/urandom", "not a regular file"},
               {"", "cannot be opened (no file name)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ErrorReport* r = p.load(c.path.c_str());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r->message), "Cannot open IES profile \"" + c.path + "\": " + c.why);
    r->release();
  }
}

// Loads a good file and then a bad one into the same profile, so that values left over from the
// first would show.
TEST(IESMalformedTest, AFailedLoadClearsTheProfileBefore) {
  TempFolder dir;
  IESProfile p;
  loadFixture(p, IESFixture());
  ASSERT_TRUE(p.hasCandelas());
  // Three header numbers where ten are needed.
  const std::string bad = dir.write("bad.ies", "TILT=NONE\n1 2 3\n");
  ErrorReport* r = p.load(bad.c_str());
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::string(r->message), formatMessage(bad));
  r->release();
  EXPECT_FALSE(p.hasCandelas());
  // The fixture's 100 candela would answer 100 / pi, about 31.8, so a 1 proves the old table is
  // gone.
  EXPECT_EQ(p.getIntensity(Vector(0, 0, -1), iesBilinear, false), 1.0f);
}

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
// which the damage test catches when it looks for the lumens.
std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The real file with lumens per lamp given (the files have -1, absolute
// photometry), so that a mutant that still loads does not integrate its flux:
// the integration is tested on its own, and the reader is the subject here.
std::string withLumens(std::string text) {
  // The search starts at the TILT line so that a -1 in the keyword lines stays untouched. Without
  // that line the second search finds nothing either, and the text comes back unchanged.
  const size_t tilt = text.find("TILT=NONE");
  const size_t minusOne = text.find(" -1 ", tilt);
  if (tilt != std::string::npos && minusOne != std::string::npos) text.replace(minusOne, 4, " 1000 ");
  return text;
}

// Makes 10000 mutants, 2000 from each of five files, with one to four edits each. Either outcome
// is accepted, but a refusal must name the file and leave no table.
TEST(IESMalformedTest, RandomDamageToTheRealFilesLoadsOrFailsCleanly) {
  TESK_REQUIRE_TEST_DATA();
  TempFolder dir;
  std::string originals[5];
  for (int k = 0; k < 5; k++) {
    originals[k] = withLumens(readAll(iesDataPath(k + 1)));
    // Without the lumens in place, mutants that load would each integrate their flux over 10^6
    // directions.
    ASSERT_NE(originals[k].find(" 1000 "), std::string::npos) << iesDataPath(k + 1);
  }
  // The fixed seed lets a failing mutant be found again by its number m, which the trace prints.
  std::mt19937 random(20240938);
  const std::string digits = "0123456789";
  int loaded = 0, failed = 0;
  for (int m = 0; m < 10000; m++) {
    std::string text = originals[m % 5];
    const int edits = 1 + int(random() % 4);
    // A cut at position 0 empties the text; going on would take a remainder by zero.
    for (int e = 0; e < edits && !text.empty(); e++) {
      const size_t at = random() % text.size();
      switch (random() % 4) {
        case 0: text[at] = char(random() % 256); break;                             // a byte changed
        case 1: text.resize(at); break;                                             // the file cut
        // One digit is repeated 1 to 12 times, which can blow up a count: three 9s inside 37 make
        // 39997.
        case 2: text.insert(at, 1 + random() % 12, digits[random() % 10]); break;  // digits inserted
        // An erase that reaches past the end just stops there.
        case 3: text.erase(at, 1 + random() % 40); break;                          // a stretch removed
      }
    }
    const std::string path = dir.write("mutant.ies", text);
    IESProfile p;
    ErrorReport* r = p.load(path.c_str());
    // Damage to a keyword line or to a single digit can leave a valid file, so a load without a
    // report is only counted and its values are not checked.
    if (!r) {
      loaded++;
      continue;
    }
    failed++;
    SCOPED_TRACE(m);
    // Only the quoted path is looked for, because the damage decides which of the messages
    // appears.
    EXPECT_NE(std::string(r->message).find("\"" + path + "\""), std::string::npos) << r->message;
    r->release();
    EXPECT_FALSE(p.hasCandelas());
  }
  // Both outcomes occur, so neither path went untried.
  EXPECT_GT(loaded, 0);
  EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace TUtils
