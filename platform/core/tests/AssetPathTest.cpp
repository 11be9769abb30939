// checkAssetPath: where a relative name is found, and what the buffer holds.
#include "platform/core/AssetPath.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace TUtils {
namespace {

// What one look-up answered: the return value, and the buffer's text afterwards, since
// checkAssetPath writes the path it found into the caller's buffer.
struct Resolved {
  bool found;
  std::string path;
};

// The vector starts zeroed and strncpy copies at most size - 1 characters, so the name is
// terminated even when it is cut. A length of 10 still holds the 8 characters of "both.ies", but
// not the longer path beside the scene.
Resolved resolve(const std::string& name, int length = 512) {
  std::vector<char> buffer(size_t(std::max(length, 1)), 0);
  std::strncpy(buffer.data(), name.c_str(), buffer.size() - 1);
  const bool found = checkAssetPath(buffer.data(), length, nullptr);
  return {found, buffer.data()};
}

TEST(AssetPathTest, RelativeNamesBesideTheSceneThenInTheWorkingFolder) {
  TempFolder scene, work;
  const std::string besideScene = scene.write("lamp.ies", "x");
  scene.write("both.ies", "scene");
  work.write("both.ies", "work");
  work.write("here.ies", "x");
  // The working folder belongs to the whole process, so it is saved here and put back at the end
  // for the tests that follow.
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(work.path);
  setAssetFolder(scene.path.string());
  const std::string longName = std::string(600, 'a') + ".ies";
  struct Case {
    const char* label;
    std::string name;
    int length;
    bool found;
    std::string path;
  } cases[] = {
      {"found beside the scene", "lamp.ies", 512, true, besideScene},
      {"the scene's folder comes first", "both.ies", 512, true, scene.file("both.ies")},
      {"else in the working folder, as given", "here.ies", 512, true, "here.ies"},
      {"an absolute name stands", besideScene, 512, true, besideScene},
      {"a missing file: false, the buffer untouched", "none.ies", 512, false, "none.ies"},
      {"a folder is no file", ".", 512, false, "."},
      {"an empty name", "", 512, false, ""},
      {"the scene path does not fit: the working folder's name", "both.ies", 10, true, "both.ies"},
      {"a name longer than 511 characters is looked up whole", longName, 1024, false, longName},
  };
  // The checks are EXPECT, not ASSERT: a failing case doesn't leave the test before the working
  // folder is restored.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Resolved r = resolve(c.name, c.length);
    EXPECT_EQ(r.found, c.found);
    EXPECT_EQ(r.path, c.path);
  }
  // From here lamp.ies, which was written only beside the scene, is no longer found, while
  // here.ies still is.
  setAssetFolder("");
  EXPECT_TRUE(resolve("here.ies").found);
  EXPECT_FALSE(resolve("lamp.ies").found);
  std::filesystem::current_path(before);
}

TEST(AssetPathTest, BuffersWithoutATerminatorAreRefused) {
  // All four bytes are letters, so the length is the only thing that bounds a search for the
  // terminator.
  char buffer[4] = {'a', 'b', 'c', 'd'};
  EXPECT_FALSE(checkAssetPath(buffer, 4, nullptr));
  EXPECT_FALSE(checkAssetPath(nullptr, 4, nullptr));
  EXPECT_FALSE(checkAssetPath(buffer, 0, nullptr));
}

}  // namespace
}  // namespace TUtils
