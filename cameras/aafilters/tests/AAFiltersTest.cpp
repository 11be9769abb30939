// The filter settings plug-ins through the built library: the library and
// its classes, the kernel each hands on (its values at the edge cases, its
// integral over the plane against the closed form, by quadrature), repeated
// set-ups, and sizes that give no usable kernel.
#include "cameras/aafilters/FilterGaussian.h"
#include "platform/testing/LoadedLibrary.h"
#include "platform/core/ImageFilter.h"
#include "platform/core/RecordingProgress.h"
#include "platform/core/TeskParamValue.h"
#include "platform/core/TeskPluginParameter.h"
#include "platform/core/TeskSequenceData.h"
#include "platform/testing/Quadrature.h"
#include "raycast/settingsbase/TeskRenderSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

// The function-local static is built on the first call, so the tests share one loaded library and
// the descriptors found in it.
LoadedLibrary& filterLibrary() {
  static LoadedLibrary lib(std::string(TESK_PLUGIN_DIR) + "/tesk_AAFilters.so");
  return lib;
}

// Parameter names with their values; an empty list leaves the plug-in on its declared defaults.
typedef std::vector<std::pair<const char*, double>> Params;

// One filter plug-in made by its descriptor, with the given parameters,
// and the sequence data it sets up.
class Filter {
public:
  // An unknown type leaves plugin null instead of failing here, so a test has to check ok() before
  // it calls setUp, which uses plugin unchecked.
  explicit Filter(const char* type, const Params& params = {}, const char* name = "aa")
      : desc(filterLibrary().find(type)) {
    if (!desc) return;
    plugin = desc->newPlugin(nullptr);
    plugin->setPluginName(name);
    auto* tesk = static_cast<TeskPluginInterface*>(plugin->getInterface(EXT_TESK_PLUGIN));
    // The values go in before any set-up, because it is setupSequenceData that evaluates the
    // parameters.
    for (const auto& p : params) tesk->setParameter(new TeskPluginParameter(p.first, TeskParamValue::ofFloat(p.second)));
    // The plug-in gets only the sequence data when it reports a warning, so this link is what lets
    // warnings() find the message.
    sdata.progress = &progress;
  }
  // The descriptor that made the plug-in also deletes it. This body runs before the members are
  // destroyed, so the recorder and the sequence data still exist while the plug-in goes.
  ~Filter() {
    if (plugin) desc->deletePlugin(plugin);
  }
  // A copy would delete the same plug-in a second time, and its sdata.progress would still point
  // at the recorder of the object copied from.
  Filter(const Filter&) = delete;
  Filter& operator=(const Filter&) = delete;

  bool ok() const { return plugin != nullptr; }
  // setupSequenceData; the kernel it handed on (null: none).
  ImageFilter* setUp() {
    // Cleared first, so that a set-up that stores nothing shows as null and not as the kernel of
    // the set-up before.
    sdata.imageFilter = nullptr;
    static_cast<RenderSettingsInterface*>(plugin->getInterface(EXT_RENDER_SETTINGS))->setupSequenceData(sdata);
    return sdata.imageFilter;
  }
  // Picks the warning lines out of the recording and keeps their order. The recorder is not
  // emptied between set-ups, so the result covers all of them since construction.
  std::vector<std::string> warnings() const {
    std::vector<std::string> out;
    for (const auto& e : progress.entries())
      if (e.entry == RecordingProgress::entryLine && e.kind == ProgressCallback::lineWarning) out.push_back(e.text);
    return out;
  }

  // Null when the library has no class of the type asked for; plugin then stays null too.
  PluginDesc* desc;
  Plugin* plugin = nullptr;
  RecordingProgress progress;
  TeskSequenceData sdata;
};

const char* const classes[] = {"FilterArea",     "FilterBox",      "FilterTriangle",     "FilterLanczos", "FilterCatmullRom",
                               "FilterSinc",     "FilterGaussian", "FilterCookVariable", "FilterMitNet"};

// Checks what the built library says about itself and its classes, without setting up a kernel.
TEST(AAFilters, LibraryAndClasses) {
  ASSERT_TRUE(filterLibrary().ok());
  PluginLibDesc* lib = filterLibrary().libDesc();
  ASSERT_NE(lib, nullptr);
  EXPECT_STREQ(lib->getName(), "Filters");
  EXPECT_STREQ(lib->getDescription(), "AA filters for Tesk");
  // The null argument asks for no descriptors back: only the returned count matters here. It has
  // to match the table below, or a class added to the library would go unchecked.
  EXPECT_EQ(lib->enumPluginDescs(nullptr), 9);
  // Names and IDs are written out again here, so that a changed ID in the library fails the test
  // instead of being compared with itself.
  const struct {
    const char* name;
    int id;
  } ids[] = {{"FilterArea", 2005052601},      {"FilterBox", 2005052602},          {"FilterTriangle", 2005052603},
             {"FilterLanczos", 2005052604},   {"FilterCatmullRom", 2005052605},   {"FilterSinc", 2005052606},
             {"FilterGaussian", 2007020101},  {"FilterCookVariable", 2010051101}, {"FilterMitNet", 2010092707}};
  for (const auto& c : ids) {
    SCOPED_TRACE(c.name);
    Filter f(c.name);
    ASSERT_TRUE(f.ok());
    auto* desc = static_cast<TeskPluginDesc*>(f.desc);
    EXPECT_EQ(desc->getPluginID(), c.id);
    EXPECT_EQ(desc->supportsInterface(EXT_RENDER_SETTINGS), 1);
    EXPECT_EQ(desc->supportsInterface(EXT_TESK_PLUGIN), 1);
    // EXT_RENDER_VIEW stands for an interface these classes lack: without it, a descriptor that
    // answered 1 to everything would pass. The plug-in itself is asked the same further down and
    // has to answer null.
    EXPECT_EQ(desc->supportsInterface(EXT_RENDER_VIEW), 0);
    PluginInterface* settings = f.plugin->getInterface(EXT_RENDER_SETTINGS);
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getId(), EXT_RENDER_SETTINGS);
    EXPECT_EQ(settings->getName(), nullptr);
    ASSERT_NE(f.plugin->getInterface(EXT_TESK_PLUGIN), nullptr);
    EXPECT_EQ(f.plugin->getInterface(EXT_TESK_PLUGIN)->getId(), EXT_TESK_PLUGIN);
    EXPECT_EQ(f.plugin->getInterface(EXT_RENDER_VIEW), nullptr);
  }
}

// A kernel's weight at one offset.
struct Weight {
  // Shown through SCOPED_TRACE, as a failing row would otherwise not be told from the others in
  // the loop.
  const char* label;
  const char* type;
  Params params;
  double dx, dy;
  double expected;
  // The largest difference allowed. 0 asks for the exact value, which suits the constant weights
  // of box and disc and the hard 0 beyond a radius; the other rows leave room for float rounding.
  double tolerance;
};

// Compares single weights with values worked out by hand, mostly where a kernel changes branch,
// reaches 0 or has its centre.
TEST(AAFilters, KernelValues) {
  // The default of both "blur" and "ringing". With B = 1/3 the centre is 6 - 2/3 = 5.3333, so this
  // kernel's weights are not scaled to 1 at the centre.
  const double third = 1.0 / 3.0;
  // The offsets combine to a distance: (0.3, 0.4) is d = 0.5, half of the triangle's radius 1,
  // hence 0.5; (0.9, 1.2) is d = 1.5. For the disc, (0.54, 0.54) gives d^2 = 0.5832, above 0.75^2
  // = 0.5625, though each coordinate lies inside. The box takes (0.74, -0.74), since it tests the
  // coordinates separately. The Cook centre is 1 - e^-2.25 = 0.89460, the Gaussian's 1 / 3.5343 =
  // 0.28294.
  const Weight rows[] = {
      {"box of the default size: radius 0.75, the right edge open", "FilterBox", {}, 0.75, 0, 0, 0},
      {"box: the left edge closed", "FilterBox", {}, -0.75, 0, 1, 0},
      {"box: the lower edge open", "FilterBox", {}, 0, 0.75, 0, 0},
      {"box: the upper edge closed", "FilterBox", {}, 0, -0.75, 1, 0},
      {"box: a corner of the square, beyond the radius", "FilterBox", {}, 0.74, -0.74, 1, 0},
      {"disc of the default size: the rim closed", "FilterArea", {}, 0.75, 0, 1, 0},
      {"disc: just beyond the rim", "FilterArea", {}, 0.7501, 0, 0, 0},
      {"disc: a diagonal beyond the rim", "FilterArea", {}, 0.54, 0.54, 0, 0},
      {"triangle of radius 1: the centre", "FilterTriangle", {{"size", 2}}, 0, 0, 1, 1e-7},
      {"triangle: at the radius", "FilterTriangle", {{"size", 2}}, 1, 0, 0, 1e-7},
      {"triangle: half way", "FilterTriangle", {{"size", 2}}, 0.3, 0.4, 0.5, 1e-6},
      {"Lanczos: the centre", "FilterLanczos", {}, 0, 0, 1, 1e-7},
      {"Lanczos: at the radius", "FilterLanczos", {}, 0.75, 0, 0, 1e-6},
      {"Lanczos: half the radius, 2 / pi", "FilterLanczos", {}, 0, 0.375, 2 / M_PI, 1e-6},
      {"sinc of radius 2: the centre", "FilterSinc", {}, 0, 0, 1, 1e-7},
      {"sinc: the first zero at 1", "FilterSinc", {}, 1, 0, 0, 1e-6},
      {"sinc: the negative lobe at 1.5", "FilterSinc", {}, 0, 1.5,
       std::sin(1.5 * M_PI) / (1.5 * M_PI) * std::sin(0.75 * M_PI) / (0.75 * M_PI), 1e-6},
      {"sinc: beyond the radius", "FilterSinc", {}, 2.01, 0, 0, 0},
      {"Mitchell-Netravali: the centre, 6 - 2B", "FilterMitNet", {}, 0, 0, 6 - 2 * third, 1e-4},
      {"Mitchell-Netravali: d = 1 on the outer branch", "FilterMitNet", {}, 1, 0, third, 1e-4},
      {"Mitchell-Netravali: d = 1 from the inner branch", "FilterMitNet", {}, 0.9999999, 0, third, 1e-4},
      {"Mitchell-Netravali: d = 1 just outside", "FilterMitNet", {}, 0, 1.0000001, third, 1e-4},
      {"Mitchell-Netravali: at the radius", "FilterMitNet", {}, 2, 0, 0, 1e-6},
      {"Mitchell-Netravali of radius 4: the centre", "FilterMitNet", {{"size", 8}}, 0, 0, 6 - 2 * third, 1e-4},
      {"Mitchell-Netravali of radius 4: d = 2", "FilterMitNet", {{"size", 8}}, 2, 0, third, 1e-4},
      {"Mitchell-Netravali of radius 4: d = 2 from inside", "FilterMitNet", {{"size", 8}}, 0, 1.9999999, third, 1e-4},
      {"Mitchell-Netravali of radius 4: at the radius", "FilterMitNet", {{"size", 8}}, 0, 4, 0, 1e-6},
      {"Mitchell-Netravali B = 1, C = 0 (the cubic B-spline): the centre", "FilterMitNet",
       {{"blur", 1}, {"ringing", 0}}, 0, 0, 4, 1e-6},
      {"Catmull-Rom: the centre", "FilterCatmullRom", {}, 0, 0, 1, 1e-7},
      {"Catmull-Rom: the zero at 1", "FilterCatmullRom", {}, 1, 0, 0, 1e-6},
      {"Catmull-Rom: the zero at 2", "FilterCatmullRom", {}, 0, 2, 0, 1e-6},
      {"Catmull-Rom: the negative lobe at 1.5", "FilterCatmullRom", {}, 0.9, 1.2, -0.0625, 1e-6},
      {"Catmull-Rom: beyond 2", "FilterCatmullRom", {}, 2.5, 0, 0, 0},
      {"Gaussian of size 3: the centre", "FilterGaussian", {{"size", 3}}, 0, 0, 0.28294, 1e-5},
      {"Gaussian: one sigma out", "FilterGaussian", {}, 0.75, 0, std::exp(-0.5) / (1.125 * M_PI), 1e-6},
      {"Cook of size 3: the centre", "FilterCookVariable", {{"size", 3}}, 0, 0, 0.89460, 1e-5},
      {"Cook: at the radius", "FilterCookVariable", {}, 1.5, 0, 0, 1e-7},
      {"Cook: at d = 1", "FilterCookVariable", {}, 0, 1, std::exp(-1.0) - std::exp(-2.25), 1e-6},
      {"Cook: beyond the radius", "FilterCookVariable", {}, 1.6, 0, 0, 0},
  };
  for (const Weight& w : rows) {
    SCOPED_TRACE(w.label);
    // A new plug-in for each row, so that no parameter or set-up carries over from the row before.
    Filter f(w.type, w.params);
    ASSERT_TRUE(f.ok());
    const ImageFilter* kernel = f.setUp();
    ASSERT_NE(kernel, nullptr);
    EXPECT_NEAR(kernel->evaluate(w.dx, w.dy), w.expected, w.tolerance);
  }
}

// Sets each filter up twice and expects the same kernel object, radius and weight. A set-up that
// worked from its own earlier results, halving the radius again for instance, would fail on the
// second pass.
TEST(AAFilters, RadiiAndRepeatedSetUp) {
  const struct {
    const char* type;
    Params params;
    float radius;
  } rows[] = {{"FilterArea", {}, 0.75f},         {"FilterBox", {}, 0.75f},         {"FilterBox", {{"size", 1}}, 0.5f},
              {"FilterTriangle", {}, 0.75f},     {"FilterLanczos", {}, 0.75f},     {"FilterCatmullRom", {}, 2},
              {"FilterSinc", {}, 2},             {"FilterGaussian", {}, 1.5f},     {"FilterCookVariable", {}, 1.5f},
              {"FilterMitNet", {}, 2},           {"FilterMitNet", {{"size", 8}}, 4}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.type + std::string(r.params.empty() ? " default" : " sized"));
    Filter f(r.type, r.params);
    ASSERT_TRUE(f.ok());
    ImageFilter* first = f.setUp();
    ASSERT_NE(first, nullptr);
    // Exact comparison holds because halving these sizes gives values a float represents exactly,
    // such as 1.5 * 0.5 = 0.75.
    EXPECT_EQ(first->getRadius(), r.radius);
    // The offset has d of about 0.36, inside the smallest radius of 0.5, so the weight kept for
    // comparison is not merely the 0 from outside a kernel.
    const float w = first->evaluate(0.3, 0.2);
    // The second set-up hands on the same kernel, unchanged.
    EXPECT_EQ(f.setUp(), first);
    EXPECT_EQ(first->getRadius(), r.radius);
    EXPECT_EQ(first->evaluate(0.3, 0.2), w);
    // Covers both set-ups: a usable size, default or given, must not be reported.
    EXPECT_TRUE(f.warnings().empty());
  }
  // The Gaussian also has derived constants in public fields, so these are read directly.
  Filter gaussian("FilterGaussian", {{"size", 3}});
  for (int i = 0; i < 2; i++) {
    SCOPED_TRACE(i);
    // The cast from ImageFilter is valid because FilterGaussian is its own kernel and handed on
    // its own address, unlike the SizedFilter classes, which hand on a member.
    auto* g = static_cast<FilterGaussian*>(gaussian.setUp());
    EXPECT_EQ(g->getRadius(), 1.5f);
    EXPECT_EQ(g->twoSigmaSquared, 1.125f);
    // The float result of 1.125 pi, compared exactly, so a change in the precision or order of the
    // arithmetic in the set-up may show here.
    EXPECT_EQ(g->normaliser, 3.5342917f);
  }
}

// The kernel's integral over the plane, against its closed form.
struct Integral {
  const char* label;
  const char* type;
  Params params;
  // The box reaches into the corners, up to r * sqrt(2) from the centre; over the disc its
  // integral would come out as pi r^2 instead of 4 r^2.
  bool square;  // integrate over the square of the radius; else over its disc
  // Takes the radius the kernel reports. A plain function pointer is enough, as the lambdas in the
  // table capture nothing.
  double (*closedForm)(double r);
};

// Checks the whole shape of each kernel, where KernelValues looks at single points: an error
// between those points changes the integral.
TEST(AAFilters, IntegralsOverThePlane) {
  // Two sizes of a filter show how the integral grows with r. The Gaussian's does not: its radius
  // is 2 sigma at any size, so the disc holds 1 - e^-2 = 0.8647 of it. Cook has a fixed spread and
  // does depend on r: for r = 1.5 it is pi * (1 - 0.1054 * 3.25), about 2.065.
  const Integral rows[] = {
      {"box, 4 r^2", "FilterBox", {}, true, [](double r) { return 4 * r * r; }},
      {"box of size 3", "FilterBox", {{"size", 3}}, true, [](double r) { return 4 * r * r; }},
      {"disc, pi r^2", "FilterArea", {}, false, [](double r) { return M_PI * r * r; }},
      {"disc of size 5", "FilterArea", {{"size", 5}}, false, [](double r) { return M_PI * r * r; }},
      {"triangle, pi r^2 / 3", "FilterTriangle", {}, false, [](double r) { return M_PI * r * r / 3; }},
      {"triangle of size 4", "FilterTriangle", {{"size", 4}}, false, [](double r) { return M_PI * r * r / 3; }},
      {"Lanczos, 4 r^2 / pi", "FilterLanczos", {}, false, [](double r) { return 4 * r * r / M_PI; }},
      {"Lanczos of size 4", "FilterLanczos", {{"size", 4}}, false, [](double r) { return 4 * r * r / M_PI; }},
      {"Mitchell-Netravali, 7 pi r^2 / 15", "FilterMitNet", {}, false, [](double r) { return 7 * M_PI * r * r / 15; }},
      {"Mitchell-Netravali of size 6", "FilterMitNet", {{"size", 6}}, false,
       [](double r) { return 7 * M_PI * r * r / 15; }},
      {"Catmull-Rom, 7 pi / 30", "FilterCatmullRom", {}, false, [](double) { return 7 * M_PI / 30; }},
      {"Gaussian inside its radius, 1 - e^-2", "FilterGaussian", {}, false, [](double) { return 1 - std::exp(-2.0); }},
      {"Gaussian of size 5", "FilterGaussian", {{"size", 5}}, false, [](double) { return 1 - std::exp(-2.0); }},
      {"Cook, pi (1 - e^-r^2 (1 + r^2))", "FilterCookVariable", {}, false,
       [](double r) { return M_PI * (1 - std::exp(-r * r) * (1 + r * r)); }},
      {"Cook of size 4", "FilterCookVariable", {{"size", 4}}, false,
       [](double r) { return M_PI * (1 - std::exp(-r * r) * (1 + r * r)); }},
  };
  for (const Integral& row : rows) {
    SCOPED_TRACE(row.label);
    Filter f(row.type, row.params);
    ASSERT_TRUE(f.ok());
    const ImageFilter* k = f.setUp();
    ASSERT_NE(k, nullptr);
    // Both the region and the closed form use this radius, so a wrong radius could still agree
    // with itself; RadiiAndRepeatedSetUp is the test that pins the radii down.
    const double r = k->getRadius();
    auto w = [k](double x, double y) { return double(k->evaluate(x, y)); };
    const double integral = row.square ? Quadrature::rectangle(w, -r, r, -r, r) : Quadrature::disc(w, r);
    const double expected = row.closedForm(r);
    // The tolerance is relative, as the integrals differ in size: 2.25 for the default box allows
    // 0.000225. It relies on the closed forms being positive.
    EXPECT_NEAR(integral, expected, 1e-4 * expected);
  }
}

// Gives sizes that usableSize turns down and expects a working kernel of the default size together
// with one warning.
TEST(AAFilters, SizesThatGiveNoKernelFallBackToTheDefault) {
  const double inf = std::numeric_limits<double>::infinity();
  // Zero, negative, infinite and NaN sizes all occur, spread over the filters. FilterCatmullRom is
  // absent because it has no "size" parameter.
  const struct {
    const char* type;
    double size;
    float radius;  // from the default size
  } rows[] = {{"FilterArea", 0, 0.75f},       {"FilterBox", -1, 0.75f},          {"FilterTriangle", 0, 0.75f},
              {"FilterLanczos", -1, 0.75f},   {"FilterSinc", 0, 2},              {"FilterSinc", inf, 2},
              {"FilterGaussian", 0, 1.5f},    {"FilterCookVariable", -1, 1.5f},  {"FilterMitNet", 0, 2},
              {"FilterMitNet", -inf, 2},      {"FilterMitNet", std::nan(""), 2}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.type) + " size " + std::to_string(r.size));
    // The name differs from the helper's default "aa", so finding it in the warning proves that
    // the plug-in's own name was used.
    Filter f(r.type, {{"size", r.size}}, "edge");
    ASSERT_TRUE(f.ok());
    const ImageFilter* k = f.setUp();
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(k->getRadius(), r.radius);
    // A radius of 0 could show up here as a NaN or an infinite weight. The offsets run from near
    // the centre to d of about 2.02, just beyond the largest default radius of 2.
    for (double d : {0.0, 0.5, 1.0, 1.5, 2.0}) EXPECT_TRUE(std::isfinite(k->evaluate(d, 0.25))) << d;
    f.setUp();  // reported once, not at every set-up
    const std::vector<std::string> warnings = f.warnings();
    // An assertion, not an expectation, because the checks below index the first warning and must
    // not run on an empty list.
    ASSERT_EQ(warnings.size(), 1u);
    // Only the class, plug-in and parameter names are looked for, so the rest of the message can
    // be reworded without breaking the test.
    EXPECT_NE(warnings[0].find(r.type), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("\"edge\""), std::string::npos) << warnings[0];
    EXPECT_NE(warnings[0].find("\"size\""), std::string::npos) << warnings[0];
  }
}

}  // namespace
