// The generated helper definitions: the texts of the Part's cases (no state,
// one tangent, the target's IOR input, a user Bsdf_phong_main, the overload
// counts), and every helper compiled through the GLSL front end behind the
// prelude, as the generator will write them.
#include "metasl/backend/HelperDefinitions.h"
#include "metasl/backend/Prelude.h"

#include "platform/glslfront/ShaderLang.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace quarn;

namespace {

// Gives the write functions a CodeWriter that indents with tabs and returns what they wrote. The
// writer lives in an inner block, so it is gone before the text is read. The depth check runs for
// each text made here: a write function that indents without unindenting fails even where the
// caller only searches for a fragment.
template <class Write>
std::string textOf(Write write) {
  std::ostringstream out;
  {
    CodeWriter writer(out, "\t");
    write(writer);
    EXPECT_EQ(writer.getDepth(), 0);
  }
  return out.str();
}

// Counts occurrences that do not overlap, as the search goes on behind each match: "aa" in "aaaa"
// is found at 0 and 2, so the count is 2. The part must not be empty, because the search position
// would then never advance.
size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Shared by the two tests below, which differ in what may follow it. The leading newline is the
// empty line that separates a definition from the text before it.
const char* const kUpdate =
    "\nvoid updateDependentStateVariables()\n{\n\tvec3 tracedRay = state.position - state.origin;\n\tstate.ray_length = "
    "length(tracedRay);\n\tstate.direction = normalize(tracedRay);\n}\n";

// With an empty state set three of the writers still have something to say: the update function,
// the three setup assignments and the section headings. Only the uniforms come out as an empty
// text.
TEST(HelperDefinitions, NoStateStillUpdatesAndSetsUpTheState) {
  // A named set is needed here, since writeStateFunctions takes names out of the set it is given.
  NameSet used;
  EXPECT_EQ(textOf([&](CodeWriter& w) { writeStateFunctions(w, {}, used); }),
            std::string("\n//\n// Definitions of state functions\n//\n") + kUpdate);
  // The false says that glass_ior is not a float, so no refracted_ior line may appear among the
  // assignments. The normal is turned round on back faces, where gl_FrontFacing is false.
  EXPECT_EQ(textOf([&](CodeWriter& w) { writeStateSetup(w, {}, "glass_ior", false); }),
            "state.position = tr_Position;\nstate.direction = tr_Direction;\nstate.normal = (gl_FrontFacing) ? "
            "tr_Normal : -tr_Normal;\n\n");
  EXPECT_EQ(textOf([&](CodeWriter& w) { writeOutOfSpecFunctions(w, {}); }),
            "\n//\n// Definitions of the functions GLSL does not provide\n//\n");
  EXPECT_EQ(textOf([&](CodeWriter& w) { writeStateUniforms(w, {}); }), "");
}

// Only the v tangent is asked for, yet the helper computes a pair, so the setup call must fill
// geometry_tangent_u[0] as well.
TEST(HelperDefinitions, TangentsComeWithTheirHelperAndSetUp) {
  NameSet used;
  const std::string functions = textOf([&](CodeWriter& w) { writeStateFunctions(w, {"geometry_tangent_v"}, used); });
  // The search text joins the update function and the helper, so the helper must follow it
  // directly. The 1e-6 test in the helper covers a normal nearly parallel to the first fixed
  // vector: the cross product is then close to zero and cannot be normalized, so a second vector
  // is tried.
  EXPECT_NE(functions.find(std::string(kUpdate) +
                           "\nvoid computeTangentVectors(in vec3 normal, out vec3 tangent, out vec3 binormal)\n{\n\t"
                           "tangent = cross(normal, vec3(0.643782, 0.98432, 0.324632));\n\tif(length(tangent) < 1e-6)\n"
                           "\t{\n\t\ttangent = cross(normal, vec3(0.432902, 0.43223, 0.908953));\n\t}\n\ttangent = "
                           "normalize(tangent);\n\tbinormal = normalize(cross(normal, tangent));\n}\n"),
            std::string::npos)
      << functions;
  const std::string setup = textOf([&](CodeWriter& w) { writeStateSetup(w, {"geometry_tangent_v"}, "x_ior", false); });
  EXPECT_NE(setup.find("\ncomputeTangentVectors(tr_GeomNormal, state.geometry_tangent_u[0], "
                       "state.geometry_tangent_v[0]);\n\n"),
            std::string::npos);
}

// The flag says whether the target's input is a float. It is true in the first two rows, and the
// second shows that a mentioned refracted_ior wins: the state is then set from the uniform and not
// from glass_ior.
TEST(HelperDefinitions, TheTargetsIorInput) {
  const struct {
    const char* label;
    NameSet states;
    bool isFloat;
    const char* uniform;  // "" for none
    const char* setupLine;  // null for none
  } cases[] = {
      {"a float glass_ior, refracted_ior not mentioned", {}, true, "", "state.refracted_ior = glass_ior;"},
      {"refracted_ior mentioned", {"refracted_ior"}, true, "\nuniform float refracted_ior = 1.44;",
       "state.refracted_ior = refracted_ior;"},
      {"glass_ior not a float", {}, false, "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(textOf([&](CodeWriter& w) { writeStateUniforms(w, c.states); }), c.uniform);
    const std::string setup = textOf([&](CodeWriter& w) { writeStateSetup(w, c.states, "glass_ior", c.isFloat); });
    // Counting the name catches a setup that writes both assignments, which the search for the
    // expected line alone would let through.
    EXPECT_EQ(count(setup, "state.refracted_ior"), c.setupLine ? 1u : 0u);
    // The newlines on both sides make this a whole line without indentation, so a longer statement
    // that merely contains the text does not match.
    if (c.setupLine) EXPECT_NE(setup.find(std::string("\n") + c.setupLine + "\n"), std::string::npos) << setup;
  }
}

// The used set is both input and output. Writing the entry function removes its name, so f and
// main are left, and a second call with the same set writes no second definition.
TEST(HelperDefinitions, BsdfEntryWrittenOnceAndTakenFromTheUsedSet) {
  NameSet used = {"Bsdf_phong_main", "f", "main"};
  const std::string text = textOf([&](CodeWriter& w) { writeStateFunctions(w, {}, used); });
  EXPECT_EQ(count(text, "void Bsdf_phong_main("), 1u);
  // The Phong settings must be declared directly after the diffuse call, and the next check makes
  // sure no roughness is set for the diffuse part.
  EXPECT_NE(text.find("\ttr_brdf_diffuse(diffuseSettings);\n\ttr_GlossyBRDFSettings phongSettings;\n"), std::string::npos);
  EXPECT_EQ(text.find("diffuseSettings.roughness"), std::string::npos);
  EXPECT_EQ(used, (NameSet{"f", "main"}));
  EXPECT_EQ(count(textOf([&](CodeWriter& w) { writeStateFunctions(w, {}, used); }), "Bsdf_phong_main"), 0u);
}

// Each head is cut so that it matches definitions: " modf(" has the space after the return type in
// front, and " transpose(mat" goes on into the parameter type. A new overload in the generated
// text means a new count here.
TEST(HelperDefinitions, EveryOverloadOfAUsedHelper) {
  NameSet none;
  const struct {
    const char* label;
    NameSet states, used;
    const char* head;
    size_t overloads;
  } cases[] = {
      {"modf", {}, {"modf"}, " modf(", 4},
      {"sincos", {}, {"sincos"}, "void sincos(", 4},
      {"transpose", {}, {"transpose"}, " transpose(mat", 3},
      {"direct_light", {"direct_light"}, {}, "void direct_light(", 8},
      {"indirect_light", {"indirect_light"}, {}, "void indirect_light(", 4},
      {"trace", {"trace"}, {}, "bool trace(", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A copy, because the rows are const and writeStateFunctions may erase names. The second
    // writer then sees what the first one left, as in the generator's order.
    NameSet used = c.used;
    const std::string text = textOf([&](CodeWriter& w) {
      writeStateFunctions(w, c.states, used);
      writeOutOfSpecFunctions(w, used);
    });
    EXPECT_EQ(count(text, c.head), c.overloads);
  }
  NameSet used;
  const std::string direct = textOf([&](CodeWriter& w) { writeStateFunctions(w, {"direct_light"}, used); });
  EXPECT_EQ(count(direct, "}\n\n\n"), 2u);  // each group of four followed by one empty line
  const std::string transpose = textOf([&](CodeWriter& w) { writeOutOfSpecFunctions(w, {"transpose"}); });
  // The first three arguments of mat3 fill the result's first column, as GLSL matrices are stored
  // by column. Taking the x of each source column there is what makes this a transpose. The
  // comparison is exact, down to the blank after the last comma.
  EXPECT_NE(transpose.find("\treturn mat3(col0.x, col1.x, col2.x,\n\t            col0.y, col1.y, col2.y, \n"),
            std::string::npos);
}

// Every helper behind the prelude, in the generator's order, compiled as a
// fragment shader: GLSL 1.10 for all but the texts that need more (the
// ray-flag tests "&", the uniforms' initial values, the array constructors
// of the wavelengths), which are compiled under 1.30 on their own (without
// transpose, which 1.30 has built in).
TEST(HelperDefinitions, EveryHelperCompiles) {
  glslfront::ShSyncInitialize();
  // Returns an empty string for success and otherwise the log with the whole shader, so that
  // comparing with "" prints all that is needed to see what failed. The log is copied into a
  // string before ShDestruct, since it belongs to the compiler object.
  auto compile = [](const std::string& shader) {
    glslfront::ShHandle compiler = glslfront::ShConstructCompiler(glslfront::kShFragmentShader, 0);
    const char* text = shader.c_str();
    const bool ok = glslfront::ShSyncCompile(compiler, &text, 1, 1, nullptr, 0) != 0;
    const std::string log = glslfront::ShGetInfoLog(compiler);
    glslfront::ShDestruct(compiler);
    return ok ? std::string() : log + "\n--- shader:\n" + shader;
  };
  const NameSet laterGlsl = {"is_ray_dispersal_group", "wavelength_base", "wavelength_sample", "incident_ior",
                             "refracted_ior", "animation_time"};
  // These names and the members below go into the GLSL 1.10 shader. Names that need 1.30 belong in
  // laterGlsl instead, or the first compile fails.
  NameSet states = {"uniform_operator", "is_ray_history_group", "direct_light", "indirect_light", "trace",
                    "irradiance", "geometry_tangent_u", "origin"};
  const char* const members[] = {"ray_length", "geometry_normal", "motion", "raster", "parametric_uv",
                                 "texture_coordinate", "texture_tangent_u", "texture_tangent_v", "tangent_space",
                                 "texture_du", "texture_dv", "animation_frame", "shutter_time", "shutter_position",
                                 "shutter_open", "shutter_close", "shutter_duration", "backside", "inside", "ray_type",
                                 "importance", "orthographic", "focal_length", "aperture", "aspect_ratio", "near_clip",
                                 "far_clip", "camera_offset", "dof_radius", "dof_focus", "image_x_resolution",
                                 "image_y_resolution", "window_left", "window_right", "window_top", "window_bottom",
                                 "unit_spectrum_sample", "zero_spectrum_sample", "inside_ior", "outside_ior"};
  states.insert(std::begin(members), std::end(members));
  std::set<int32_t> codes;
  // The same range as the prelude's own test, -1 to 123, which makes 125 codes including those
  // without a block.
  for (int32_t c = -1; c <= 123; ++c) codes.insert(c);
  NameSet used = {"isnan", "isfinite", "modf", "sincos", "transpose", "Bsdf_lambert_main", "Bsdf_oren_nayar_main",
                  "Bsdf_phong_main", "Bsdf_ashikhmin_shirley_main"};
  // The set of functions comes in by reference because the state functions remove the names they
  // define before the second writer reads it. After the first compile the set named used may
  // therefore hold fewer names than it was given.
  auto shader = [&](const char* version, const std::set<int32_t>& typeCodes, const NameSet& stateNames, NameSet& fns) {
    return textOf([&](CodeWriter& w) {
      w.write("#version %s", version).newLine();
      writePrelude(w, typeCodes, stateNames);
      writeStateFunctions(w, stateNames, fns);
      writeOutOfSpecFunctions(w, fns);
      writeStateUniforms(w, stateNames);
      w.writeLine("void main()").writeLine("{").newLine().indent();
      // False keeps out the line that reads glass_ior, the target's own input, which this shader
      // does not declare itself.
      writeStateSetup(w, stateNames, "glass_ior", false);
      // The unindent has to match the indent after the opening brace, or the depth check in textOf
      // fails.
      w.write("gl_FragColor = vec4(state.position, 1.0);").newLine().unindent().write("}").newLine();
    });
  };
  EXPECT_EQ(compile(shader("110", codes, states, used)), "");
  NameSet none;
  EXPECT_EQ(compile(shader("130", {}, laterGlsl, none)), "");
  glslfront::ShSyncFinalize();
}

}  // namespace
