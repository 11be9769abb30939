// The standard material's parameters as a user sees them: paramdump's listing
// of the built library, line for line against the material's table (name,
// type, default, description in registration order, every one single-valued),
// and the registered hints and plug-in interface of the description records.
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskParameterListDesc.h"
#include "platform/testing/LoadedLibrary.h"
#include "shading/brdflib/testmtl/tests/MtlRenderSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using namespace TUtils;

namespace {

// The test compares by position and character for character, so a new parameter goes where the
// material registers it, and spelling and brackets have to equal the material's own texts. Long
// entries are split into adjacent literals, which the compiler joins; a lost comma would join two
// parameters the same way and make the count one short. Entries without "= value" have no default
// printed, and the last twelve end after the default because they have no description.
const char* const expectedListing[] = {
    "opacity: float texture = 1, The opacity of the material",
    "diffuse: acolor texture = AColor(0.5, 0.5, 0.5, 1), The diffuse color of the material",
    "roughness: float texture = 0, The roughness of the diffuse part of the material",
    "self_illumination: acolor texture = AColor(0, 0, 0, 1), The self-illumination color of the material",
    "self_illumination_gi: bool = true, true if the self-illumination should affect GI",
    "brdf_type: integer = 1, The BRDF type (0 - Phong, 1 - Blinn, 2 - Ward)",
    "reflect: acolor texture = AColor(0, 0, 0, 1), The reflection color of the material",
    "reflect_glossiness: float texture = 1, The glossiness of the reflections",
    "hilight_glossiness: float texture = 1, The glossiness of the hilights",
    "hilight_glossiness_lock: bool = true, true to use the reflection glossiness also for hilights "
    "(hilight_glossiness is ignored)",
    "fresnel: bool = false, true to enable fresnel reflections",
    "fresnel_ior: float texture = 1.6, The ior for calculating the Fresnel term",
    "fresnel_ior_lock: bool = true, true to use the refraction ior also for the Fresnel term (fresnel_ior is "
    "ignored)",
    "reflect_subdivs: integer = 8, Subdivs for glossy reflectons",
    "reflect_trace: bool = true, true to trace reflections and false to only do hilights",
    "reflect_depth: integer = 5, The maximum depth for reflections",
    "reflect_exit_color: color = Color(0, 0, 0), The color to use when the maximum depth is reached",
    "hilight_soften: float = 0, How much to soften hilights and reflections at grazing light angles",
    "reflect_dim_distance: float = 1e+18, How much to dim reflection as length of rays increases",
    "reflect_dim_distance_on: bool = false, True to enable dim distance",
    "reflect_dim_distance_falloff: float = 0, Fall off for the dim distance",
    "reflect_affect_alpha: integer = 0, Determines how reflections affect the alpha channel (0 - opaque alpha; 1 - "
    "alpha is taken from refractions; 2 - all channels are propagated",
    "anisotropy: float texture = 0, The anisotropy for glossy reflections, from -1 to 1 (0.0 is isotropic "
    "reflections)",
    "anisotropy_rotation: float texture = 0, The rotation of the anisotropy axes, from 0.0 to 1.0",
    "anisotropy_derivation: integer = 0, What method to use for deriving anisotropy axes (0 - local object axis; 1 - "
    "a specified uvw generator)",
    "anisotropy_axis: integer = 2, Which local object axis to use when anisotropy_derivation is 0",
    "anisotropy_uvwgen: plugin, The uvw generator to use for anisotropy when anisotropy_derivation is 1",
    "refract: acolor texture = AColor(0, 0, 0, 1), The refraction color of the material",
    "refract_ior: float texture = 1.6, The IOR for refractions",
    "refract_glossiness: float texture = 1, Glossiness for refractions",
    "refract_subdivs: integer = 8, Subdivs for glossy refractions",
    "refract_trace: bool = true, 1 to trace refractions; 0 to disable them",
    "refract_depth: integer = 5, The maximum depth for refractions",
    "refract_exit_color: color = Color(0, 0, 0), The color to use when maximum depth is reached when "
    "refract_exit_color_on is true",
    "refract_exit_color_on: bool = false, If false, when the maximum refraction depth is reached, the material is "
    "assumed transparent, instead of terminating the ray",
    "refract_affect_alpha: integer = 0, Determines how refractions affect the alpha channel (0 - opaque alpha; 1 - "
    "alpha is taken from refractions; 2 - all channels are propagated",
    "refract_affect_shadows: bool = false, true to enable the refraction to affect the shadows cast by the material "
    "(as transparent shadows)",
    "dispersion_on: bool = false, true to enable dispersion",
    "dispersion: float = 50, abbe value",
    "fog_color: color = Color(1, 1, 1), The absorption (fog) color",
    "fog_color_tex: acolor texture, The absorption (fog) color texture",
    "fog_mult: float = 1, Multiplier for the absorption",
    "fog_bias: float = 0, Bias for the absorption",
    "fog_unit_scale_on: bool = true, Enable unit scale multiplication, when calculating absorption",
    "translucency: integer = 0, Translucency mode (0 - none)",
    "translucency_color: acolor texture = AColor(1, 1, 1, 1), Filter color for the translucency effect",
    "translucency_light_mult: float = 1, A multiplier for the calculated lighting for the translucency effect",
    "translucency_scatter_dir: float = 0.5, Scatter direction (0.0f is backward, 1.0f is forward)",
    "translucency_scatter_coeff: float = 0, Scattering cone (0.0f - no scattering, 1.0f - full scattering",
    "translucency_thickness: float = 1e+18, Maximum distance to trace inside the object",
    "option_double_sided: bool = true, true if the material is double-sided",
    "option_reflect_on_back: bool = false, true to compute reflections for back sides of objects",
    "option_glossy_rays_as_gi: integer = 1, Specifies when to treat GI rays as glossy rays (0 - never; 1 - only for "
    "rays that are already GI rays; 2 - always",
    "option_cutoff: float = 0.001, Specifies a cutoff threshold for tracing reflections/refractions",
    "option_use_irradiance_map: bool = true, false to perform local brute-force GI calculatons and true to use the "
    "current GI engine",
    "option_energy_mode: integer = 0, Energy preservation mode for reflections and refractions (0 - color, 1 - "
    "monochrome)",
    "option_fix_dark_edges: integer = 1, true to fix dark edges for glossy reflections with low samples; only set "
    "this to false for compatibility with older versions",
    "environment_override: acolor texture, Environment override texture",
    "environment_priority: integer = 0, Environment override priority (used when several materials override it "
    "along a ray path)",
    "refl_interpolation_on: integer = 0",
    "refl_imap_min_rate: integer = -1",
    "refl_imap_max_rate: integer = 1",
    "refl_imap_color_thresh: float = 0.25",
    "refl_imap_norm_thresh: float = 0.4",
    "refl_imap_samples: integer = 20",
    "refr_interpolation_on: integer = 0",
    "refr_imap_min_rate: integer = -1",
    "refr_imap_max_rate: integer = 1",
    "refr_imap_color_thresh: float = 0.25",
    "refr_imap_norm_thresh: float = 0.4",
    "refr_imap_samples: integer = 20",
};

// TESK_PLUGIN_DIR is also what paramdump gets as -plugindir, so both tests look at the library in
// the same directory.
std::string materialLibrary() { return std::string(TESK_PLUGIN_DIR) + "/tesk_BRDFTeskMtl.so"; }

// Runs paramdump as a separate program, first to find the plug-in among all those in the
// directory, then to print this one's parameters. The output is taken apart by lines: one heading,
// then one line for each parameter.
TEST(StdMtlParamsTest, ParamdumpListsTheSeventyOneParametersInOrder) {
  const ProgramRun list = runProgram("paramdump", std::string("-plugindir ") + TESK_PLUGIN_DIR + " -list");
  EXPECT_NE(list.out.find("Plugin: 'BRDFTeskMtl'\n"), std::string::npos) << list.out;
  const ProgramRun r = runProgram("paramdump", std::string("-plugindir ") + TESK_PLUGIN_DIR + " BRDFTeskMtl");
  // Stops here on failure, since comparing the lines of a failed run would only bury the program's
  // own error text, which is printed instead.
  ASSERT_EQ(r.exitCode, 0) << r.errors;
  std::istringstream lines(r.out);
  std::string line;
  // Takes the heading off first, so that index 0 of the collected lines is the first parameter.
  ASSERT_TRUE(std::getline(lines, line));
  EXPECT_EQ(line, "Parameters for plugin 'BRDFTeskMtl'");
  // Everything after the heading is kept, so a stray message or blank line in the output also
  // upsets the count. The line break that ends the last line adds no empty entry.
  std::vector<std::string> printed;
  while (std::getline(lines, line)) printed.push_back(line);
  // This has to be an assertion that stops the test: the loop runs over the printed lines and uses
  // the same index in the table, so extra lines would read past the table's end.
  ASSERT_EQ(printed.size(), std::size(expectedListing)) << r.out;
  for (size_t i = 0; i < printed.size(); i++) {
    // Numbered from 1, so "parameter 6" is brdf_type, the sixth entry of the table.
    SCOPED_TRACE("parameter " + std::to_string(i + 1));
    // The program indents each parameter by two spaces; the table leaves them out and they are
    // added here.
    EXPECT_EQ(printed[i], std::string("  ") + expectedListing[i]);
  }
}

// Loads the library into the test's own process and reads the description records directly, for
// what the printed listing does not show: the user interface hints, the plug-in type a parameter
// accepts and the exact float defaults.
TEST(StdMtlParamsTest, RecordsCarryTheHintsAndTheUVWGeneratorType) {
  LoadedLibrary lib(materialLibrary());
  // Prints the dynamic loader's own message, which names the reason, such as an unresolved symbol.
  ASSERT_TRUE(lib.ok()) << dlerror();
  PluginDesc* desc = lib.find("BRDFTeskMtl");
  ASSERT_NE(desc, nullptr);
  EXPECT_EQ(desc->getPluginID(), 2009042303);
  EXPECT_TRUE(desc->supportsInterface(EXT_BSDF));
  EXPECT_TRUE(desc->supportsInterface(EXT_TESK_PLUGIN));
  // The description announces a BSDF and not a material, so a search for EXT_MATERIAL must not
  // find this plug-in.
  EXPECT_FALSE(desc->supportsInterface(EXT_MATERIAL));
  ASSERT_NE(lib.libDesc(), nullptr);
  EXPECT_STREQ(lib.libDesc()->getName(), "BRDFTeskMtl");
  EXPECT_STREQ(lib.libDesc()->getDescription(), "The BRDF of the TeskMtl");
  // paramListDesc belongs to TeskPluginDesc, not to the general PluginDesc that find() returns,
  // hence the cast.
  const TeskParameterListDesc* params = static_cast<TeskPluginDesc*>(desc)->paramListDesc;
  ASSERT_NE(params, nullptr);
  const char* affectHint = "enum=(0:Color only;1:Color+alpha;2:All channels)";
  // The checks below choose records by name. The names themselves are pinned by the listing test,
  // so a renamed parameter fails there even though it would pass by its special check here.
  for (int i = 0; i < params->numParams; i++) {
    const TeskParameterDescRecord& p = params->params[i];
    SCOPED_TRACE(p.name);
    // A single value is marked by -1 in these records, not by 1.
    EXPECT_EQ(p.count, -1);
    // As a std::string, the comparisons below look at the text; comparing the char pointers would
    // look at addresses.
    const std::string name = p.name;
    // Three parameters have a hint; the other 68 get null, which means that none is expected.
    const char* hint = name == "brdf_type"                                               ? "enum=(0:Phong;1:Blinn;2:Ward)"
                       : name == "reflect_affect_alpha" || name == "refract_affect_alpha" ? affectHint
                                                                                           : nullptr;
    if (hint) {
      EXPECT_STREQ(p.uiHint, hint);
    } else {
      // No hint has to be a null pointer; an empty string would fail.
      EXPECT_EQ(p.uiHint, nullptr);
    }
    // The listing says just "plugin" for this parameter; the interface id is what narrows it to
    // uvw generators.
    if (name == "anisotropy_uvwgen") {
      EXPECT_EQ(p.interfaceId, EXT_UVWGEN);
    }
    // The other acolor textures print a default colour. These two must be marked as having none,
    // which is different from a default of black.
    if (name == "fog_color_tex" || name == "environment_override") {
      EXPECT_FALSE(p.hasDefault);
    }
    // The 1e18 defaults are the float nearest to 10^18.
    if (name == "reflect_dim_distance" || name == "translucency_thickness") {
      // Compared exactly, because the printed "1e+18" is rounded: the float meant is
      // 999999984306749440, and the next one up, 1000000053026226176, would round to the same six
      // digits.
      EXPECT_EQ(p.floatDefault, 1e18f);
    }
  }
}

}  // namespace
