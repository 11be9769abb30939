// The host paramdump registers a descriptor with: when the descriptor announces
// itself, it reads the descriptor's parameter description directly and prints
// the plug-in's name or its parameters, filtered by parameter type.
#pragma once
#include "platform/core/TeskPluginHost.h"

#include <cstdio>

namespace TUtils {
struct TeskParameterDescRecord;
}

// Filter values besides the type codes.
constexpr int anyParameterType = 10000;
constexpr int noTypeRequirement = 10001;

class InfoHost : public TUtils::TeskPluginHost {
public:
  enum Mode { printParameters = 1, printHeader = 2 };

  InfoHost(int inputFilter, int outputFilter, int mode, FILE* out = stdout)
      : mode(mode), inputFilter(inputFilter), outputFilter(outputFilter), out(out) {}
  int registerPluginDesc(PluginDesc* desc) override;
  int unregisterPluginDesc(PluginDesc* desc) override { return 1; }
  int parametersRegistered(PluginDesc* desc, TUtils::TeskParameterListDesc* params) override { return 1; }

  // One parameter line: name, type, default or list size, description.
  static void printParameter(FILE* out, const TUtils::TeskParameterDescRecord& param);

private:
  int mode;
  int inputFilter;
  int outputFilter;
  FILE* out;
};

// Writes `text` to `out` with every byte outside ASCII (0x80 to 0xFF) as
// \x and two lower-case hex digits, so that descriptions in any code page
// print the same everywhere; nothing for null.
void printText(FILE* out, const char* text);

// The name paramdump prints for a parameter type code ("unknown" outside the table).
const char* parameterTypeName(int type);
