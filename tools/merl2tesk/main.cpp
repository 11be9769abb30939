// merl2tesk: converts a measured BRDF of the MERL binary layout into the
// tiled OpenEXR bitmap the measured BRDF plug-in reads, and prints the
// angular sample counts to give the plug-in.
//   merl2tesk <input.binary> <output.exr>
#include "tools/merl2tesk/MerlFile.h"

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: merl2tesk <input.binary> <output.exr>\n");
    return 2;
  }
  TUtils::MerlBRDF brdf;
  std::string error;
  if (!TUtils::readMerl(argv[1], brdf, error) || !TUtils::writeEXR(argv[2], TUtils::merlToTiles(brdf), error)) {
    std::fprintf(stderr, "merl2tesk: %s\n", error.c_str());
    return 1;
  }
  std::printf("brdf_nsamples_d_theta %d brdf_nsamples_d_phi %d\n", brdf.diffThetaCells, brdf.diffPhiCells);
  return 0;
}
