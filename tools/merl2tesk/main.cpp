// merl2tesk: converts a measured BRDF of the MERL binary layout into the
// tiled OpenEXR bitmap the measured BRDF plug-in reads, and prints the
// angular sample counts to give the plug-in.
//   merl2tesk <input.binary> <output.exr>
#include "framework/base/ProgramMain.h"
#include "tools/merl2tesk/MerlFile.h"

#include <cstdio>

namespace {

// The program's work; `subject` names the file or object worked on.
int run(int argc, char** argv, std::string& subject) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: merl2tesk <input.binary> <output.exr>\n");
    return 2;
  }
  subject = argv[1];
  TUtils::MerlBRDF brdf;
  std::string error;
  if (!TUtils::readMerl(argv[1], brdf, error) || !TUtils::writeEXR(argv[2], TUtils::merlToTiles(brdf), error)) {
    std::fprintf(stderr, "merl2tesk: %s\n", error.c_str());
    return 1;
  }
  std::printf("brdf_nsamples_d_theta %d brdf_nsamples_d_phi %d\n", brdf.diffThetaCells, brdf.diffPhiCells);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string subject;
  return TUtils::runProgramMain("merl2tesk", subject, [&] { return run(argc, argv, subject); });
}
