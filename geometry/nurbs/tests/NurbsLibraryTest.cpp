// The built library as paramdump loads it: its four classes listed, and each
// class's parameters printed in registration order with their types,
// defaults and descriptions as the classes' tables give them.
#include "framework/base/TeskPlugin.h"
#include "geometry/nurbs/NurbsInterfaces.h"
#include "geometry/nurbs/tests/NurbsTestKit.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs the tool through the shell and returns what it wrote to stdout. Neither a failed start nor
// the exit status is reported: the text then comes back empty or short, and the comparison in the
// calling test fails.
std::string runParamdump(const std::string& args) {
  // A folder of its own holding only this library.
  static const TUtils::TempFolder folder;
  // A static initialiser runs once per process. A second call to create_symlink would throw,
  // because the link already exists. The folder is declared first, so it exists by the time the
  // link is made.
  static const bool linked = [] {
    std::filesystem::create_symlink(TESK_PLUGIN_DIR "/tesk_GeomStaticNurbs.so", folder.path / "tesk_GeomStaticNurbs.so");
    return true;
  }();
  (void)linked;
  // The quotes keep paths with spaces together, while args stays unquoted and may hold several
  // words. Messages on stderr are dropped so that they cannot mix with the listing.
  const std::string command = "'" PARAMDUMP_PATH "' -plugindir '" + folder.path.string() + "' " + args + " 2>/dev/null";
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  // fread returns 0 at the end of the output as well as on an error, and either ends the loop; a
  // short read in between is appended with its true length.
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), pipe)) > 0) out.append(buf, n);
  // Waits for the tool to finish before its output is used.
  pclose(pipe);
  return out;
}

// getline removes the line break and adds no empty entry for the last one: "a\nb\n" gives "a" and
// "b". An empty line in the middle would be kept and would fail a comparison.
std::vector<std::string> lines(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The tool prints the classes in the order in which the library enumerates them, the newest first.
TEST(NurbsLibrary, ParamdumpListsTheFourClasses) {
  EXPECT_EQ(lines(runParamdump("-list")),
            (std::vector<std::string>{"Plugin: 'TrimmingRegion'", "Plugin: 'TrimmingRegionsComplex'",
                                      "Plugin: 'NURBSCurve'", "Plugin: 'GeomStaticNURBS'"}));
}

TEST(NurbsLibrary, ParamdumpPrintsEveryParameterAsTheTablesGiveIt) {
  struct Class {
    const char* name;
    // The lines in the order of registration, each indented by two spaces. Single numbers and
    // flags show their default after "="; lists, plugins and the transform show none, which is why
    // the last test reads those from the records.
    std::vector<std::string> params;
  } classes[] = {
      {"GeomStaticNURBS",
       {
           "  cvs: vector, unlimited list, List of lists with the CVs of the NURBS.",
           "  weights: float, unlimited list, List of lists with the weights for the NURBS's CVs.",
           "  trims: plugin, unlimited list, List of TrimmingRegion objects. The orientation is used to determine whether the trim will generate geometry inside of it or outside of it",
           "  listTrimCurves: plugin, unlimited list, List of NURBSCurve objects - the trimming curves",
           "  trimsComplex: plugin, A single plug-in containing all the trim information.",
           "  uKnots: float, unlimited list, U direction knot values",
           "  vKnots: float, unlimited list, V direction knot values",
           "  maxSubdivDepth: integer = 5",
           "  flatnessCoef: float = 0.01",
           "  regularSubdiv: bool = false",
           "  regularUSteps: integer = 20",
           "  regularVSteps: integer = 20",
           "  uDirectionType: integer = 0",
           "  vDirectionType: integer = 0",
           "  uDegree: integer = 3",
           "  vDegree: integer = 3",
           "  flipNormals: bool = false",
           "  generateStatic: bool = false",
           "  primary_visibility: bool = true",
           "  reference_nurbs: plugin, The reference nurbs object which is used to calculate the uvw coordinates when a 3d placement is used.",
           "  reference_transform: transform, The transform of the reference nurbs object.",
       }},
      {"NURBSCurve",
       {
           "  degree: integer = 3, Degree of the curve",
           "  cvs: vector, unlimited list, The control vertices of the curve",
           "  knotVector: float, unlimited list, The knots vector for the curve",
           "  boundary: bool, unlimited list, Mark curve as island or hole",
       }},
      {"TrimmingRegionsComplex",
       {
           "  count: integer, unlimited list, List containing information about the number of regions, number of boundaries within them, number of curves for a boundary, the curves' number of cvs, knots and degree",
           "  cvs: float, unlimited list, List containg pairs of (u, v) coordinates of control vertices for all the curves",
           "  knots: float, unlimited list, List containing the knot values for all the curves",
       }},
      {"TrimmingRegion",
       {
           "  innerCurves: plugin, unlimited list, List of NURBSCurve objects - the inner curves for the trimming region",
           "  outerCurve: plugin, A NURBSCurve object - the outer curve for the trimming region",
       }},
  };
  for (const Class& c : classes) {
    SCOPED_TRACE(c.name);
    // The heading goes in front, and the whole output is compared at once, so a parameter that is
    // added, lost, renamed or moved fails as surely as a changed default.
    std::vector<std::string> expected{std::string("Parameters for plugin '") + c.name + "'"};
    expected.insert(expected.end(), c.params.begin(), c.params.end());
    EXPECT_EQ(lines(runParamdump(c.name)), expected);
  }
}

// What the listing leaves out: the defaults of the lists, the interfaces a
// reference must answer, the transform's flag.
TEST(NurbsLibrary, DefaultsAndInterfacesOfTheRecords) {
  using namespace TUtils;
  // An unknown class, a class without a parameter table and an unknown parameter all end as null,
  // so the caller needs one check only. The pointer leads into the descriptor's own table and must
  // not outlive it.
  auto record = [](const char* type, const char* name) -> const TeskParameterDescRecord* {
    auto* desc = static_cast<TeskPluginDesc*>(Testing::nurbsDesc(type));
    const int i = desc && desc->paramListDesc ? desc->paramListDesc->findParam(name) : -1;
    return i < 0 ? nullptr : &desc->paramListDesc->getParamRecord(i);
  };
  struct Case {
    const char* type;
    const char* name;
    int count;  // 0: a list of any length, -1: one value
    // Zero means that the record demands no interface. That holds for plugin parameters too: trims
    // and outerCurve have 0, while trimsComplex and reference_nurbs name the one they need.
    PluginInterfaceId iface;
    // One float serves all types; the values used here are 0 and 1, which convert to int exactly.
    float number;  // the int, bool or float default; every component of a vector
  } cases[] = {
      {"GeomStaticNURBS", "cvs", 0, 0, 0},
      {"GeomStaticNURBS", "weights", 0, 0, 0},
      {"GeomStaticNURBS", "trims", 0, 0, 0},
      {"GeomStaticNURBS", "listTrimCurves", 0, 0, 0},
      {"GeomStaticNURBS", "trimsComplex", -1, NURBS_TRIMS_COMPLEX_INTERFACE, 0},
      {"GeomStaticNURBS", "uKnots", 0, 0, 0},
      {"GeomStaticNURBS", "reference_nurbs", -1, EXT_STATIC_GEOM_SOURCE, 0},
      {"NURBSCurve", "cvs", 0, 0, 0},
      {"NURBSCurve", "knotVector", 0, 0, 0},
      {"NURBSCurve", "boundary", 0, 0, 1},
      {"TrimmingRegionsComplex", "count", 0, 0, 0},
      {"TrimmingRegion", "innerCurves", 0, 0, 0},
      {"TrimmingRegion", "outerCurve", -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + "." + c.name);
    const TeskParameterDescRecord* r = record(c.type, c.name);
    // Stops at the first name that is not found, as the record is dereferenced right below.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->count, c.count);
    EXPECT_EQ(r->interfaceId, c.iface);
    // The type decides which default field of the record is meaningful. Plugin parameters have no
    // default to compare and fall through all the branches.
    if (r->type == PARAM_VECTOR) {
      for (float v : r->vectorDefault) EXPECT_EQ(v, c.number);
    } else if (r->type == PARAM_FLOAT) {
      EXPECT_EQ(r->floatDefault, c.number);
    } else if (r->type != PARAM_PLUGIN) {
      // Integers and bools share this field, so the default of 1 for boundary is found here.
      EXPECT_EQ(r->intDefault, int(c.number));
    }
  }
  // The transform is checked apart from the table, as a single number cannot describe its default.
  const TeskParameterDescRecord* tm = record("GeomStaticNURBS", "reference_transform");
  ASSERT_NE(tm, nullptr);
  EXPECT_EQ(tm->transformFlag, 1);
  // Nine floats for the identity matrix, with the ones at indices 0, 4 and 8, followed by a zero
  // offset of three.
  const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  for (int i = 0; i < 12; i++) EXPECT_EQ(tm->transformDefault[i], identity[i]);
}

}  // namespace
