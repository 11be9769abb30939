// paramdump as users run it: the built program on the built test libraries.
#include "tools/paramdump/tests/ParamdumpRun.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A folder holding only the test library with a parameter of every type, so
// that other test libraries of the build do not change the listings.
const PluginFolder folder{std::string(TESK_TEST_PLUGIN_DIR) + "/tesk_TestAllTypes.so"};
// Initialised after folder, since objects at namespace scope in one file are set up in the order
// they are defined. The folder is removed only when the program ends, so the tests can share it.
const std::string plugins = folder.path;

// Compared byte for byte with the program's output, so any change to the help text, even to its
// spacing, has to be made here as well.
const char* usage =
    "Displays the parameters of Tesk plugins.\n\nUsage:\n  paramdump [options] -list\n"
    "    Lists all Tesk plugins in the current folder(s).\nor\n  paramdump [options] <plugin name>\n"
    "    Displays the parameters, their types and default values for the plugin with\n"
    "    the specified name, in the format\n    <parameter name>: <type> = <default value>\n\nOptions:\n"
    "  -plugindir <plugin directory>  - the directory with the plugins.\n"
    "    If not specified, the directory /plugins inside the current directory is\n"
    "    used. More than one directory can be specified, separated by ';' (on Windows)\n"
    "    or ':' (on Linux). The environment variable TESK_PLUGINS_x64\n"
    "    can be used to specify additional plugin paths.\n"
    "  -input <param type> - Display input parameters with a given type\n"
    "    If plugin is not specified, all plugins with such parameter type will be displayed\n"
    "    Valid input types are: integer, bool, float, double, vector, matrix, transform\n"
    "    string, list, plugin, color, acolor, acolor texture, float texture, integer texture\n"
    "    matrix texture, transform texture, vector texture\n"
    "  -output <param type> - Display output parameters with a given type\n"
    "    If plugin is not specified, all plugins with such parameter type will be displayed\n"
    "    Valid output types are: acolor texture, float texture, integer texture, matrix texture,\n"
    "    transform texture, vector texture\n"
    "\n"
    "Bytes outside ASCII (0x80 to 0xFF) in names, defaults and descriptions are\n"
    "printed as \\x and two lower-case hex digits (for example \\x92).\n";

// The usage text counts as a normal result with status 0, both with no arguments at all and when a
// plug-in folder is given but neither a listing nor a class is asked for.
TEST(Paramdump, UsageWithoutArgumentsOrWork) {
  RunResult none = runParamdump({}, "/nonexistent");
  EXPECT_EQ(none.out, usage);
  EXPECT_EQ(none.exitCode, 0);
  // A second hold on the length: if the constant and the program are changed together, this count
  // still fails until it is changed too.
  int lines = 0;
  for (char c : none.out) lines += c == '\n';
  EXPECT_EQ(lines, 29);
  RunResult dirOnly = runParamdump({"-plugindir", plugins});  // loads, then has nothing to do
  EXPECT_EQ(dirOnly.out, usage);
  EXPECT_EQ(dirOnly.exitCode, 0);
}

TEST(Paramdump, ListsEveryDescriptor) {
  // A class name after -list does not narrow the listing: all four classes are still expected.
  // Their order is part of the check, and it is not alphabetical.
  RunResult run = runParamdump({"-plugindir", plugins, "-list", "IgnoredName"});
  EXPECT_EQ(run.out,
            "Plugin: 'TestGeomSource'\nPlugin: 'TestFloatTexture'\nPlugin: 'TestNoParams'\nPlugin: 'TestAllTypes'\n");
  EXPECT_EQ(run.exitCode, 0);
}

TEST(Paramdump, PrintsEveryParameterOfOnePlugin) {
  RunResult run = runParamdump({"-plugindir", plugins, "TestAllTypes"});
  EXPECT_EQ(run.exitCode, 0);
  // A line is the name, the type, then " = default" where one is printed, then the description
  // after a comma. Matrix, transform and plugin parameters show no default here, and out_int shows
  // that a missing description leaves no trailing comma. The count follows the type: "unlimited
  // list" for vectors, "list of 4 elements" for four_ints.
  EXPECT_EQ(run.out,
            "Parameters for plugin 'TestAllTypes'\n"
            "  int_value: integer = 7, An integer\n"
            "  float_value: float = 0.5, A float\n"
            "  double_value: double = 2.25, A double\n"
            "  bool_value: bool = true, A bool\n"
            "  vector_value: vector = Vector(1, 2, 3), A vector\n"
            "  color_value: color = Color(0.25, 0.5, 0.75), A colour\n"
            "  acolor_value: acolor = AColor(0.1, 0.2, 0.3, 0.4), A colour with alpha\n"
            "  matrix_value: matrix, A matrix\n"
            "  transform_value: transform, A transform\n"
            "  string_value: string = \"text\", A string\n"
            "  plugin_value: plugin, A plug-in\n"
            "  texture_value: acolor texture = AColor(1, 1, 1, 1), A texture\n"
            "  list_value: list, unlimited list, A list of any length\n"
            "  float_texture: float texture, A float texture without default\n"
            "  float_texture_default: float texture = 0.5, A float texture with default\n"
            "  int_texture: integer texture = 3, An integer texture\n"
            "  vector_texture: vector texture, A vector texture\n"
            "  matrix_texture: matrix texture, A matrix texture\n"
            "  transform_texture: transform texture, A transform texture\n"
            "  vectors: vector, unlimited list, A list of vectors\n"
            "  four_ints: integer, list of 4 elements, Exactly four integers\n"
            "  out_color: output acolor texture, The colour output\n"
            "  out_float: output float texture, The float output\n"
            "  out_int: output integer texture\n"
            "  out_vector: output vector texture\n"
            "  out_matrix: output matrix texture\n"
            "  out_transform: output transform texture\n");
  // A class without parameters still gets its heading, and nothing after it.
  RunResult bare = runParamdump({"-plugindir", plugins, "TestNoParams"});
  EXPECT_EQ(bare.out, "Parameters for plugin 'TestNoParams'\n");
}

// A filter alone prints the matching parameters of each class that has some; together with -list,
// before or after it, only the class names are printed. An option takes the next argument as its
// type even if that looks like an option, so "-input -list" complains about the type '-list'. A
// last -input without a type is an error on its own, but after "-output float texture" it is
// accepted and adds the inputs of that same type.
TEST(Paramdump, TypeFilters) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    // 0 for a listing, 2 for a type that is missing or not accepted.
    int exitCode;
  } cases[] = {
      {{"-output", "float texture"},
       "Parameters for plugin 'TestFloatTexture'\n  out_value: output float texture, A float texture output\n"
       "Parameters for plugin 'TestAllTypes'\n  out_float: output float texture, The float output\n",
       0},
      {{"-output", "float texture", "-input"},
       "Parameters for plugin 'TestFloatTexture'\n  input: float texture, A float texture input\n"
       "  out_value: output float texture, A float texture output\n"
       "Parameters for plugin 'TestAllTypes'\n"
       "  float_texture: float texture, A float texture without default\n"
       "  float_texture_default: float texture = 0.5, A float texture with default\n"
       "  out_float: output float texture, The float output\n",
       0},
      {{"-list", "-input", "color"}, "Plugin: 'TestAllTypes'\n", 0},
      {{"-input", "float texture", "-list"}, "Plugin: 'TestFloatTexture'\nPlugin: 'TestAllTypes'\n", 0},
      {{"-input", "list"}, "Incorrect input parameter type 'list'. Run paramdump without paramers for a help\n", 2},
      {{"-input", "-list"}, "Incorrect input parameter type '-list'. Run paramdump without paramers for a help\n", 2},
      {{"-input"}, "Expected input parameter type after -input\n", 2},
      {{"-output", "color"}, "Incorrect output parameter type 'color'. Run paramdump without paramers for a help\n", 2},
      {{"-output"}, "Expected output parameter type after -output\n", 2},
  };
  for (const Case& c : cases) {
    // Every case runs as a process of its own, with the folder option put first. Types such as
    // "float texture" reach the program as one argument because runParamdump quotes each of them.
    std::vector<std::string> args = {"-plugindir", plugins};
    args.insert(args.end(), c.args.begin(), c.args.end());
    RunResult run = runParamdump(args);
    // The arguments are printed on failure because the loop sets no trace to tell the cases apart.
    EXPECT_EQ(run.out, c.out) << ::testing::PrintToString(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << ::testing::PrintToString(c.args);
  }
}

// The helper drops standard error, so finding these messages in out also shows that the program
// writes them to standard output.
TEST(Paramdump, ErrorsEndWithNonZeroStatus) {
  // The missing folder name is reported even though a complete -list comes before it.
  RunResult missingDir = runParamdump({"-list", "-plugindir"});
  EXPECT_EQ(missingDir.out, "Expected directory name after -plugindir\n");
  EXPECT_NE(missingDir.exitCode, 0);

  // Unlike the run without arguments, this one has work to do, so finding no plug-ins is a failure
  // and not a reason to print the usage.
  RunResult nothing = runParamdump({"-plugindir", "/nonexistent-folder", "-list"});
  EXPECT_EQ(nothing.out, "No plugins found; use -plugindir option to specify plugin directory.\n");
  EXPECT_NE(nothing.exitCode, 0);

  // The message repeats at most 255 characters of the name: of the 300 given here, the last 45 are
  // cut off.
  std::string longName(300, 'n');
  RunResult unknown = runParamdump({"-plugindir", plugins, longName});
  EXPECT_EQ(unknown.out, "Cannot find plugin '" + std::string(255, 'n') + "'\n");
  EXPECT_NE(unknown.exitCode, 0);
}

TEST(Paramdump, EnvironmentFoldersAreAppended) {
  // With an empty -plugindir the classes can only come from the environment folder. Searching
  // backwards from position 0 can match only at the start, so this asks whether the output begins
  // with that line.
  RunResult envOnly = runParamdump({"-plugindir", "", "-list"}, plugins.c_str());
  EXPECT_EQ(envOnly.out.rfind("Plugin: 'TestGeomSource'\n", 0), 0u) << envOnly.out;
  // A missing folder on the command line must not keep the environment folder from being searched.
  RunResult both = runParamdump({"-plugindir", "/nonexistent-folder", "TestNoParams"}, plugins.c_str());
  EXPECT_EQ(both.out, "Parameters for plugin 'TestNoParams'\n");
  // A variable that is set but empty must not disturb the folder given by option; this differs
  // from the other runs, where it is unset.
  RunResult emptyEnv = runParamdump({"-plugindir", plugins, "TestNoParams"}, "");
  EXPECT_EQ(emptyEnv.out, "Parameters for plugin 'TestNoParams'\n");
}

}  // namespace
