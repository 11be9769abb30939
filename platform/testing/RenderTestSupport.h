// Runs the built tesk-render on scenes written into a temporary folder.
#pragma once
#include "platform/imagefile/ImageFile.h"
#include "platform/testing/TempFolder.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace TUtils {

struct RunResult {
  int exitCode = -1;  // the program's exit status; 128 + n when signal n ended it
  std::string errors; // what it wrote on standard error
};

// A shell command line (stopped after five minutes); its standard output
// into `output` when given.
RunResult runProgram(const std::string& command, std::string* output = nullptr);

// tesk-render with the build's plug-in folder and the given arguments (a
// later -plugindir replaces it); its standard error without the hair
// loader's lines of every host scene (HairLoaderLines.h).
RunResult runRender(const std::string& arguments);

// The path of the Stanford bunny of the shared data.
std::string bunnyPath();

// A scene of the bunny (untransformed) on a ground plane at its foot, seen
// from the front, slightly above, written as `name` with the given render
// size, samples and output; without `ground` the bunny stands alone.
std::string writeBunnyScene(const TempFolder& dir, const std::string& name, int width, int height, int samples,
                            const std::string& output, bool bunny = true, bool ground = true);

Image readImage(const std::string& path);

// The text of the file `path` with each (from, to) of `edits` replaced at
// its first place, in order (a scene of scenes/ made small for a test);
// empty when the file cannot be read or a `from` is not in the text.
std::string editedText(const std::string& path, const std::vector<std::pair<std::string, std::string>>& edits);

// tesk-render of `scene` (whose output is `first`) with the build's and the
// test plug-ins on 1 thread, and on 8 into `second`; both images read.
// False (a test failure) when a render fails.
bool renderOnOneAndEight(const std::string& scene, const std::string& first, const std::string& second, Image& one,
                         Image& eight);
// How many channel values differ between two images of one size (all of
// them when the sizes differ).
int differingValues(const Image& a, const Image& b);

}  // namespace TUtils
