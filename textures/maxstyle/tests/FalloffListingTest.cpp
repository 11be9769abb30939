// The parameter listing paramdump prints for TexFalloff: the common block,
// the colours, then its own table of names, types, defaults and
// descriptions.
#include "textures/framework/tests/CommonTextureListing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds the expected text as one vector, 13 shared lines followed by 12 for this texture, and
// hands it with the plug-in's name to the shared listing check.
TEST(FalloffListing, ParamdumpPrintsTheTable) {
  // A copy, because the shared list is const and the loop below appends to it.
  std::vector<std::string> lines = textest::commonLines;
  // Adjacent literals with no comma between them join into one entry, so the two halves of "type"
  // make a single line; a stray comma there would add an entry. An entry without a description,
  // like use_blend_input, ends right after its default.
  for (const char* line :
       {"color1: acolor texture = AColor(1, 1, 1, 1), First color",
        "color2: acolor texture = AColor(0, 0, 0, 0), Second color",
        "type: integer = 0, Type (0 - towards/away, 1 - perpendicular/parallel, 2 - Fresnel, 3 - shadow/light, 4 - "
        "distance blend)",
        "direction_type: integer = 0, Direction type (0 - viewZ, 1 - viewX, 2 - viewY, 3 - explicit, 4 - localX, 5 - "
        "localY, 6 - localZ, 7 - worldX, 8 - worldY, 9 - worldZ)",
        "fresnel_ior: float = 1.6, IOR for the Fresnel falloff type",
        "dist_extrapolate: bool = false, Extrapolate for the distance blend falloff type",
        "dist_near: float = 0, Near distance for the distance blend falloff type",
        "dist_far: float = 100, Far distance for the distance blend falloff type",
        "explicit_dir: vector = Vector(0, 0, 1), Direction for the explicit direction type",
        "blend_output: output float texture, The blending amount, based on the parameters",
        "use_blend_input: bool = false",
        "blend_input: float texture = 0.5, If specified and use_blend_input is true, the final blending amount will be "
        "taken from this texture"})
    lines.push_back(line);
  textest::expectParamdumpListing("TexFalloff", lines);
}

}  // namespace
