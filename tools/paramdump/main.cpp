// paramdump: loads the renderer plug-in libraries of its folders and prints the
// plug-in classes and their parameters.
#include "framework/base/ProgramMain.h"
#include "framework/base/CharString.h"
#include "tools/paramdump/InfoHost.h"
#include "tools/paramdump/ParamTypeNames.h"
#include "tools/paramdump/OnDemandPluginManager.h"
#include "tools/paramdump/StderrLog.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const char* usageText =
    "Displays the parameters of Tesk plugins.\n"
    "\n"
    "Usage:\n"
    "  paramdump [options] -list\n"
    "    Lists all Tesk plugins in the current folder(s).\n"
    "or\n"
    "  paramdump [options] <plugin name>\n"
    "    Displays the parameters, their types and default values for the plugin with\n"
    "    the specified name, in the format\n"
    "    <parameter name>: <type> = <default value>\n"
    "\n"
    "Options:\n"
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

// Longer plug-in names on the command line are cut to this many characters before the lookup.
const int maxPluginNameLength = 255;

// Both start at anyParameterType, which here means that the option was not given; readTypeFilter()
// sets them through the references in Direction.
int inputFilter = anyParameterType;
int outputFilter = anyParameterType;

// Lists names when no filter is set, else the plug-ins that pass the filters.
struct EnumDescs : EnumPluginDescCallback {
  // Handed to InfoHost unchanged; run() passes 0 for -list and 1 for a filter without a plug-in
  // name.
  int mode;
  explicit EnumDescs(int mode) : mode(mode) {}
  int onDesc(PluginDesc* desc) override {
    if (inputFilter == anyParameterType && outputFilter == anyParameterType) {
      std::printf("Plugin: '");
      printText(stdout, desc->getName());
      std::printf("'\n");
    } else {
      // Each plug-in gets its own host for one register and unregister pair. No separate call
      // prints the parameters: the output comes from handing the host to the descriptor.
      InfoHost host(inputFilter, outputFilter, mode);
      desc->registerDesc(&host);
      desc->unregisterDesc(&host);
    }
    return 1;
  }
};

// One option's view of the two filters: filter is the one it sets, other the opposite one. run()
// builds two with the references swapped, so the same reading code serves -input and -output.
struct Direction {
  int& filter;
  int& other;
  // Gives anyParameterType for a name it does not know.
  int (*lookUp)(const char*);
  const char* expected;
  const char* incorrect;
};

// Reads the type after -input or -output at argv[i]; false after an error message.
bool readTypeFilter(const Direction& d, int argc, char** argv, int& i) {
  if (i + 1 >= argc) {
    // An option that ends the command line can still take its type from the other filter, when
    // counterpartType() has one for it; i stays, as there is no word to consume.
    int counterpart = counterpartType(d.other);
    if (counterpart == anyParameterType) {
      std::printf("%s", d.expected);
      return false;
    }
    d.filter = counterpart;
    return true;
  }
  const char* next = argv[i + 1];
  // A type is one argument, so a name with a blank such as "float texture" has to be quoted.
  int code = d.lookUp(next);
  if (code != anyParameterType) {
    d.filter = code;
    i++;
    // Marks the untouched other side as needing no type. A later option for that side overwrites
    // the mark, and a type already chosen there stays.
    if (d.other == anyParameterType) d.other = noTypeRequirement;
    return true;
  }
  int counterpart = counterpartType(d.other);
  if (next[0] == '-' && counterpart != anyParameterType) {
    d.filter = counterpart;  // the next argument is read as the following option
    return true;
  }
  std::printf(d.incorrect, next);
  return false;
}

}  // namespace

namespace {

// The program's work; `subject` names the file or object worked on.
int run(int argc, char** argv, std::string& subject) {
  // Exit codes: 0 for a finished run or the usage text, 1 when no library or no plug-in of that
  // name is found, 2 for a faulty command line.
  if (argc < 2) {
    std::printf("%s", usageText);
    return 0;
  }
  TUtils::CharString folders("./plugins");
  bool listMode = false;
  std::string pluginName;
  Direction input{inputFilter, outputFilter, inputTypeCode, "Expected input parameter type after -input\n",
                  "Incorrect input parameter type '%s'. Run paramdump without paramers for a help\n"};
  Direction output{outputFilter, inputFilter, outputTypeCode, "Expected output parameter type after -output\n",
                   "Incorrect output parameter type '%s'. Run paramdump without paramers for a help\n"};
  for (int i = 1; i < argc; i++) {
    const char* arg = argv[i];
    if (std::strcmp(arg, "-list") == 0) {
      listMode = true;
    } else if (std::strcmp(arg, "-plugindir") == 0) {
      if (i + 1 >= argc) {
        std::printf("Expected directory name after -plugindir\n");
        return 2;
      }
      // Replaces the default and an earlier -plugindir; several folders go into one argument.
      folders = argv[++i];
    } else if (std::strcmp(arg, "-input") == 0) {
      if (!readTypeFilter(input, argc, argv, i)) return 2;
    } else if (std::strcmp(arg, "-output") == 0) {
      if (!readTypeFilter(output, argc, argv, i)) return 2;
    } else {
      // A word that is no known option counts as the plug-in name, and the last one wins.
      pluginName = std::string(arg).substr(0, maxPluginNameLength);
    }
  }
  if (const char* extra = std::getenv("TESK_PLUGINS_x64")) {
    // No ';' before the first folder: PathCollection takes an empty first item as the end of the
    // list.
    if (!folders.isEmpty()) folders.append(";");
    folders.append(extra);
  }

  // A class asked for by name loads only its own library when the class
  // cache knows where it is; listings load them all.
  auto* manager = new OnDemandPluginManager;
  StderrLog log("paramdump");
  subject = folders.ptr() ? folders.ptr() : "";
  manager->openFolders(folders.ptr() ? folders.ptr() : "", "/tesk_*.so", nullptr, &log);
  // Prints a loading error that is still waiting for its reason.
  log.close();
  // DefaultPluginManager counts its built-in library too, so a count of 1 means that there is no
  // other.
  if (manager->enumLibraries(nullptr) <= 1) {
    std::printf("No plugins found; use -plugindir option to specify plugin directory.\n");
    manager->release();
    return 1;
  }

  int status = 0;
  // -list goes before a plug-in name; EnumDescs still applies the filters.
  if (listMode) {
    EnumDescs listing(0);
    manager->enumPluginDescs(&listing);
  } else if (!pluginName.empty()) {
    PluginDesc* desc = manager->findPluginDescByName(pluginName.c_str());
    if (!desc) {
      std::printf("Cannot find plugin '%s'\n", pluginName.c_str());
      status = 1;
    } else {
      InfoHost host(inputFilter, outputFilter, InfoHost::printParameters | InfoHost::printHeader);
      desc->registerDesc(&host);
      desc->unregisterDesc(&host);
    }
  } else if (inputFilter == anyParameterType && outputFilter == anyParameterType) {
    std::printf("%s", usageText);
  } else {
    EnumDescs filtering(1);
    manager->enumPluginDescs(&filtering);
  }
  manager->unloadAll(nullptr);
  manager->release();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // Lives out here because run() fills it in while runProgramMain() is given it as well.
  std::string subject;
  return TUtils::runProgramMain("paramdump", subject, [&] { return run(argc, argv, subject); });
}
