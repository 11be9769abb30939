/*
 * Writes baked coefficients as XML text: a header that describes the bake, then a body with one
 * element per point. writeShXml checks the mode, opens the file and lays out the objects, while
 * putPoints prints the values of one object. The mode decides whether the body holds a single
 * object or a list of nodes, and whether a coefficient is one f element or an r, g, b triple.
 * Print results are not tested one by one, since the stream remembers a failure until it is
 * closed.
 */
#include "sh/ShExport.h"
#include "sh/ShTextFile.h"

#include <cstdio>

namespace TUtils {

namespace {

// Indexed by the header's mode, so writeShXml must refuse values outside 0 to 3 before it looks
// here.
const char* const modeNames[4] = {
    "One object occlusion spherical harmonics",
    "All objects occlusion spherical harmonics",
    "One object interreflected spherical harmonics",
    "All objects interreflected spherical harmonics",
};

// A node name as XML text: the markup characters as entities.
void putEscaped(FILE* f, const char* text) {
  for (const char* c = text ? text : ""; *c; c++) switch (*c) {
      case '&': std::fputs("&amp;", f); break;
      case '<': std::fputs("&lt;", f); break;
      case '>': std::fputs("&gt;", f); break;
      default: std::fputc(*c, f);
    }
}

// One object's points: `tabs` the indentation of a point element.
void putPoints(FILE* f, const ShFileHeader& h, const ShXmlObject& o, const char* tabs, const char* pointName) {
  const bool rgb = shModeIsInterreflected(h.mode);
  // The value lines: five tabs in the one-object occlusion file, six in the
  // other three (in the one-object interreflected file that is two deeper
  // than its <values>), as the format has always had them.
  const char* valueTabs = h.mode == shOneObjectOcclusion ? "\t\t\t\t\t" : "\t\t\t\t\t\t";
  const int k = h.numCoeffs, channels = h.numChannels;
  for (int i = 0; i < o.numFunctions; i++) {
    std::fprintf(f, "%s<%s>\n%s\t<index>%d</index>\n%s\t<values>\n", tabs, pointName, tabs, i, tabs);
    // Values run point by point, then coefficient by coefficient, then by channel: with k = 16 and
    // 3 channels, point 2 starts at float 96. The size_t factors keep the product from overflowing
    // an int.
    const float* v = o.values + size_t(i) * size_t(k) * size_t(channels);
    for (int c = 0; c < k; c++) {
      // The triple reads channels 0 to 2 of a coefficient, so an interreflected header needs at
      // least 3 channels; the occlusion branch prints channel 0 alone.
      if (rgb)
        std::fprintf(f, "%s<r>%f</r>\n%s<g>%f</g>\n%s<b>%f</b>\n", valueTabs, double(v[c * channels]), valueTabs,
                     double(v[c * channels + 1]), valueTabs, double(v[c * channels + 2]));
      else
        std::fprintf(f, "%s<f>%f</f>\n", valueTabs, double(v[c * channels]));
    }
    std::fprintf(f, "%s\t</values>\n%s</%s>\n", tabs, tabs, pointName);
  }
}

}  // namespace

bool writeShXml(const char* path, const ShFileHeader& h, const ShXmlObject* objects, int count,
                std::string& failure) {
  // Refused before the file is opened, because opening for writing would already have emptied an
  // existing one.
  if (h.mode < 0 || h.mode > 3) {
    failure = "\"" + std::string(path ? path : "") + "\" not written: mode " + std::to_string(h.mode) + " is none of 0 to 3";
    return false;
  }
  ShTextFile out(path);
  if (!out.isOpen()) return out.failed(failure);
  FILE* f = out.stream();
  const bool oneObject = shModeIsOneObject(h.mode), rgb = shModeIsInterreflected(h.mode);
  const char* pointName = h.distribution == 1 ? "normal" : "vertex";
  std::fprintf(f, "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<TeskSphericalHarmonics>\n\t<header>\n");
  std::fprintf(f, "\t\t<version>%.3f</version>\n", 1.0);
  std::fprintf(f, "\t\t<mode>%s</mode>\n", modeNames[h.mode]);
  std::fprintf(f, "\t\t<distribution>%s</distribution>\n", h.distribution == 1 ? "per normal" : "per vertex");
  if (oneObject)
    std::fprintf(f, "\t\t<space>%s</space>\n", h.space == 1 ? "object" : "world");
  else
    std::fprintf(f, "\t\t<numObjects>%d</numObjects>\n", count);
  std::fprintf(f, "\t\t<bands>%d</bands>\n\t\t<subdivs>%d</subdivs>\n", h.bands, h.subdivs);
  if (rgb) std::fprintf(f, "\t\t<bounces>%d</bounces>\n", h.bounces);
  std::fprintf(f, "\t\t<numChannels>%d</numChannels>\n", h.numChannels);
  // The element holds floats per point, not coefficients per channel: 16 coefficients in 3
  // channels print 48.
  std::fprintf(f, "\t\t<numCoeffs>%lld</numCoeffs>\n", (long long)h.numCoeffs * h.numChannels);
  std::fprintf(f, "\t</header>\n\t<body>\n");
  if (oneObject) {
    // Just the first object is written here; with count 0 the body stays empty and the file is
    // still closed as usual.
    if (count > 0) {
      std::fprintf(f, "\t\t<name>");
      putEscaped(f, objects[0].name);
      std::fprintf(f, "</name>\n\t\t<numFunctions>%d</numFunctions>\n\t\t<floatCoeffs>\n", objects[0].numFunctions);
      putPoints(f, h, objects[0], "\t\t\t", pointName);
      std::fprintf(f, "\t\t</floatCoeffs>\n");
    }
  } else {
    for (int i = 0; i < count; i++) {
      std::fprintf(f, "\t\t<node>\n\t\t\t<objectIdx>%d</objectIdx>\n\t\t\t<name>", i);
      putEscaped(f, objects[i].name);
      std::fprintf(f, "</name>\n\t\t\t<numFunctions>%d</numFunctions>\n\t\t\t<floatCoeffs>\n", objects[i].numFunctions);
      putPoints(f, h, objects[i], "\t\t\t\t", pointName);
      std::fprintf(f, "\t\t\t</floatCoeffs>\n\t\t</node>\n");
    }
  }
  std::fprintf(f, "\t</body>\n</TeskSphericalHarmonics>");
  return out.close(failure);
}

}  // namespace TUtils
