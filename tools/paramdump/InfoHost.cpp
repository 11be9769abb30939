/*
 * Prints a plug-in's name or its parameter lines at the moment its descriptor registers, so
 * nothing is collected for later. registerPluginDesc tests each parameter against the two type
 * filters, gathers the results in a two-bit mask and prints only when both bits are set. The lines
 * themselves come from printParameter, which takes the default text from formatDefault and sends
 * text supplied by plug-ins through printText.
 */
#include "tools/paramdump/InfoHost.h"

#include "framework/base/MemoryDiagnostics.h"
#include "framework/base/Table.h"
#include "framework/base/TeskPlugin.h"
#include "platform/core/TeskParameterListDesc.h"

using namespace TUtils;

const char* parameterTypeName(int type) {
  switch (type) {
    case PARAM_INT: return "integer";
    case PARAM_FLOAT: return "float";
    case PARAM_DOUBLE: return "double";
    case PARAM_BOOL: return "bool";
    case PARAM_VECTOR: return "vector";
    case PARAM_COLOR: return "color";
    case PARAM_ACOLOR: return "acolor";
    case PARAM_MATRIX: return "matrix";
    case PARAM_TRANSFORM: return "transform";
    case PARAM_STRING: return "string";
    case PARAM_PLUGIN: return "plugin";
    case PARAM_TEXTURE: return "acolor texture";
    case PARAM_LIST: return "list";
    case PARAM_TEXTURE_FLOAT: return "float texture";
    case PARAM_TEXTURE_INT: return "integer texture";
    case PARAM_TEXTURE_VECTOR: return "vector texture";
    case PARAM_TEXTURE_MATRIX: return "matrix texture";
    case PARAM_TEXTURE_TRANSFORM: return "transform texture";
    case PARAM_OUTPUT_TEXTURE: return "output acolor texture";
    case PARAM_OUTPUT_TEXTURE_FLOAT: return "output float texture";
    case PARAM_OUTPUT_TEXTURE_INT: return "output integer texture";
    case PARAM_OUTPUT_TEXTURE_VECTOR: return "output vector texture";
    case PARAM_OUTPUT_TEXTURE_MATRIX: return "output matrix texture";
    case PARAM_OUTPUT_TEXTURE_TRANSFORM: return "output transform texture";
    default: return "unknown";
  }
}

namespace {

// The default text of a single value; empty for types without one.
void formatDefault(char* buf, int size, const TeskParameterDescRecord& p) {
  // Emptied first, so the early return and the types without a case below leave a valid empty
  // string for the caller to print.
  buf[0] = 0;
  bool texture = isTextureParameterType(p.type);
  // hasDefault is consulted for texture types only; a plain value prints its default whatever that
  // flag says.
  if (texture && !p.hasDefault) return;
  switch (p.type) {
    case PARAM_INT:
    case PARAM_TEXTURE_INT: formatBuffer(buf, size, " = %i", p.intDefault); break;
    case PARAM_FLOAT:
    case PARAM_TEXTURE_FLOAT: formatBuffer(buf, size, " = %g", double(p.floatDefault)); break;
    case PARAM_DOUBLE: formatBuffer(buf, size, " = %g", p.doubleDefault); break;
    // A bool has its default read from intDefault, where any nonzero value prints as true.
    case PARAM_BOOL: formatBuffer(buf, size, " = %s", p.intDefault ? "true" : "false"); break;
    case PARAM_VECTOR:
    case PARAM_TEXTURE_VECTOR:
      formatBuffer(buf, size, " = Vector(%g, %g, %g)", double(p.vectorDefault[0]), double(p.vectorDefault[1]),
                   double(p.vectorDefault[2]));
      break;
    case PARAM_COLOR:
      formatBuffer(buf, size, " = Color(%g, %g, %g)", double(p.colorDefault[0]), double(p.colorDefault[1]),
                   double(p.colorDefault[2]));
      break;
    case PARAM_ACOLOR:
    case PARAM_TEXTURE:
      formatBuffer(buf, size, " = AColor(%g, %g, %g, %g)", double(p.acolorDefault[0]), double(p.acolorDefault[1]),
                   double(p.acolorDefault[2]), double(p.acolorDefault[3]));
      break;
    case PARAM_STRING:
      // A string without default text prints as the empty string.
      formatBuffer(buf, size, " = \"%s\"", p.stringDefault ? p.stringDefault : "");
      break;
    // Matrices, transforms, plug-ins, lists and output textures end here and show no default.
    default: break;
  }
}

// The description as the lister reads it: count at offset 0, records at offset 16.
const TeskParameterListDesc* descriptionOf(PluginDesc* desc) {
  // The cast is not checked at run time, so each descriptor registered with this host must really
  // be a TeskPluginDesc. The result may be null, which registerPluginDesc handles.
  return static_cast<TeskPluginDesc*>(desc)->paramListDesc;
}

}  // namespace

void printText(FILE* out, const char* text) {
  if (!text) return;
  // Read as unsigned bytes: where char is signed, 0xE9 would be negative, pass the ASCII test and
  // be written raw instead of as \xe9.
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; c++) {
    if (*c < 0x80)
      std::fputc(*c, out);
    else
      std::fprintf(out, "\\x%02x", unsigned(*c));
  }
}

void InfoHost::printParameter(FILE* out, const TeskParameterDescRecord& param) {
  char typeName[512], defaultText[512];
  formatBuffer(typeName, sizeof(typeName), "%s", parameterTypeName(param.type));
  defaultText[0] = 0;
  // A count of -1 marks a single value, the only case that shows a default. Zero means a list
  // without a limit, and another number is the list's size: 4 gives ", list of 4 elements".
  if (param.count == -1)
    formatDefault(defaultText, sizeof(defaultText), param);
  else if (param.count == 0)
    formatBuffer(defaultText, sizeof(defaultText), ", unlimited list");
  else
    formatBuffer(defaultText, sizeof(defaultText), ", list of %i elements", param.count);
  std::fprintf(out, "  ");
  printText(out, param.name);
  std::fprintf(out, ": %s", typeName);
  // The default goes through printText as well, because a string default can hold bytes outside
  // ASCII.
  printText(out, defaultText);
  if (param.description) {
    std::fprintf(out, ", ");
    printText(out, param.description);
  }
  std::fprintf(out, "\n");
}

// Returns 0 only for a null descriptor. A plug-in that the filters reject still returns 1, so
// filtering affects the output and not the registration result.
int InfoHost::registerPluginDesc(PluginDesc* desc) {
  if (!desc) return 0;
  // Bit 1 stands for the input filter and bit 2 for the output filter; 3 means both are met. A
  // filter of noTypeRequirement has its bit set from the start, while anyParameterType still needs
  // at least one parameter to set it.
  int satisfied = (inputFilter == noTypeRequirement ? 1 : 0) | (outputFilter == noTypeRequirement ? 2 : 0);
  // The two bits may come from different parameters. With filters 13 and 1001, a parameter of type
  // 13 gives 1, another of type 1001 gives 2, and together they make 3. A noTypeRequirement filter
  // matches no parameter here, so it never selects one for printing.
  auto matches = [&](const TeskParameterDescRecord& p) {
    return (inputFilter == anyParameterType || inputFilter == p.type ? 1 : 0) |
           (outputFilter == anyParameterType || outputFilter == p.type ? 2 : 0);
  };
  const TeskParameterListDesc* params = descriptionOf(desc);
  int count = params ? params->numParams : 0;

  // Without printParameters only the name is printed. A plug-in without a description counts as
  // having no parameters, so it is named only if both filters are noTypeRequirement.
  if (!(mode & printParameters)) {
    for (int i = 0; i < count; i++) satisfied |= matches(params->params[i]);
    if (satisfied == 3) {
      std::fprintf(out, "Plugin: '");
      printText(out, desc->getName());
      std::fprintf(out, "'\n");
    }
    return 1;
  }
  auto header = [&] {
    std::fprintf(out, "Parameters for plugin '");
    printText(out, desc->getName());
    std::fprintf(out, "'\n");
  };
  // With printHeader the heading comes before the filter test, so it also appears for plug-ins
  // that are then rejected or have no description.
  if (mode & printHeader) header();
  if (!params) return 1;
  // Indices are held back until all parameters have been seen, since a later parameter may be the
  // one that meets the second filter.
  Table<int> selected(100);
  for (int i = 0; i < count; i++) {
    int m = matches(params->params[i]);
    satisfied |= m;
    if (m) selected.append(i);
  }
  if (satisfied != 3) return 1;
  // Without printHeader the heading waits until the filters are met, so a rejected plug-in leaves
  // no output at all.
  if (!(mode & printHeader)) header();
  for (int i = 0; i < selected.count(); i++) printParameter(out, params->params[selected[i]]);
  return 1;
}
