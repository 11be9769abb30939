// sh-trsh-seeds <folder>: writes the round-trip test's transfer files into
// the folder, the seeds of fuzz_trsh.
#include "sh/tests/TrshFixtures.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sh-trsh-seeds <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::string failure;
  TUtils::Testing::TrshFixture all;
  TUtils::Testing::OneObjectTrshFixture one;
  if (all.file.write((folder + "/all-objects.trsh").c_str(), failure) != 0 ||
      one.file.write((folder + "/one-object.trsh").c_str(), failure) != 0) {
    std::fprintf(stderr, "sh-trsh-seeds: %s\n", failure.c_str());
    return 1;
  }
  return 0;
}
