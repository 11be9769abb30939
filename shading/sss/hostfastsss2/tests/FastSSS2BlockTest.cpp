// The TeskFastSSS2 block through the kit, in process: its listing beside
// one generated here from the block's reference table (ids, names, types,
// defaults, ranges, animation flags, labels, rollouts, controls and their
// identifiers), the templates the renderer for the host makes of its five
// rollouts, the texture slots and their reading, the unnamed parameters
// through a save and a load, and the presets.
#include "platform/host/HostClassRegistry.h"
#include "platform/host/HostObjectFile.h"
#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/HostResources.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/RenderElement.h"
#include "platform/host/trender/InitPBlockDesc.h"
#include "platform/host/trender/Pb2TemplateGenerator.h"
#include "platform/host/trender/TeskRenderElement.h"
#include "shading/sss/hostfastsss2/FastSSS2ParamBlock.h"
#include "shading/sss/hostfastsss2/FastSSS2Presets.h"
#include "shading/sss/hostfastsss2/FastSSS2Slots.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The block as its reference table gives it, one row per parameter in
// declaration order: id, name, type, default, range, animatable, label,
// rollout, control.
const char* const kParamTable = R"table(
| 61 | preset | int | 0 | 0 to 11 | no | - | 0 | list: "Custom", "Skin (brown)", "Skin (pink)", "Skin (yellow)", "Milk (skimmed)", "Milk (whole)", "Marble (white)", "Ketchup", "Cream", "Potato", "Spectralon", "Water (clear)" |
| 23 | prepass_rate | int | -1 | -100 to 100 | no | "prepass_rate" | 0 | integer spinner, scale 1 |
| 72 | prepass_id | int | 0 | 0 to 100 | no | "prepass_id" | 0 | integer spinner, scale 1 |
| 22 | scale | float | 1.0 | 0.0001 to 10000 | yes | "scale" | 0 | float spinner, scale 0.1 |
| 31 | IOR | float | 1.3 | 0 to 100 | yes | "IOR" | 0 | float spinner, scale 1 |
| 57 | overall_color | colour | (1, 1, 1) | - | yes | "overall_color" | 1 | colour swatch |
| 26 | diffuse_color | colour | (0.5, 0.5, 0.5) | - | yes | "diffuse_color" | 1 | colour swatch |
| 36 | diffuse_amount | float | 0.0 | 0 to 1 | yes | "diffuse_amount" | 1 | float spinner, scale 0.1 |
| 2 | sub_surface_color | colour | (0.5, 0.5, 0.5) | - | yes | "sub_surface_color" | 1 | colour swatch |
| 16 | scatter_color | colour | (0.5, 0.5, 0.5) | - | yes | "scatter_color" | 1 | colour swatch |
| 0 | scatter_radius | float | 1.0 | 0 to 1e9 | yes | "scatter_radius" | 1 | float spinner, auto scale, identifiers 1001/1002 |
| 62 | phase_function | float | 0.0 | -1 to 1 | yes | "phase_function" | 1 | float spinner, scale 0.1 |
| 40 | specular_color | colour | (1, 1, 1) | - | yes | "specular_color" | 2 | colour swatch |
| 44 | specular_amount | float | 1.0 | 0 to 1 | yes | "specular_amount" | 2 | float spinner, scale 0.1 |
| 51 | specular_glossiness | float | 0.6 | 0 to 1 | yes | "specular_glossiness" | 2 | float spinner, scale 0.1 |
| 55 | specular_subdivs | int | 8 | 1 to 1000 | no | "specular_subdivs" | 2 | integer spinner, auto scale |
| 56 | trace_reflections | bool | 0 | - | no | "trace_reflections" | 2 | check box |
| 65 | reflection_depth | int | 5 | 1 to 100 | no | "reflection_depth" | 2 | integer spinner, scale 1 |
| 32 | single_scatter | int | 1 | 0 to 3 | no | "single_scatter" | 3 | list: "None", "Simple", "Raytraced (solid)", "Raytraced (refractive)" |
| 1 | single_scatter_subdivs | int | 8 | 1 to 1000000 | no | "single_scatter_subdivs" | 3 | integer spinner, scale 1 |
| 66 | refraction_depth | int | 5 | 0 to 1000 | no | "refraction_depth" | 3 | integer spinner, scale 1 |
| 33 | front_lighting | bool | 1 | - | no | "front_lighting" | 3 | check box |
| 34 | back_lighting | bool | 1 | - | no | "back_lighting" | 3 | check box |
| 35 | scatter_gi | bool | 0 | - | no | "scatter_gi" | 3 | check box |
| 63 | prepass_LOD_threshold | float | 4.0 | 0 to 100 | no | "prepass_LOD_threshold" | - | none |
| 67 | interpolation_accuracy | float | 1.0 | 0.1 to 100 | no | "interpolation_accuracy" | - | none |
| 64 | prepass_blur | float | 1.2 | 0 to 100 | no | "prepass_blur" | 3 | float spinner, scale 1 |
| 68 | cutoff_threshold | float | 0.01 | 0 to 1e9 | no | "cutoff_threshold" | 3 | float spinner, auto scale |
| 73 | prepass_mode | int | 0 | 0 to 2 | no | "prepass_mode" | 3 | list: "Single frame", "Single frame (autosave)", "From file" |
| 74 | prepass_fileName | file name | none | - | no | "prepass_fileName" | 3 | edit field, identifier 1002; host asset type 7 |
| 30 | (unnamed) | int | 128 | 1 to 1000 | no | - | - | none |
| 24 | (unnamed) | world distance | 0.0 | 0 to 1e6 | no | - | - | none |
| 25 | (unnamed) | world distance | 10.0 | 0 to 1e9 | no | - | - | none |
| 11 | (unnamed) | float | 1.0 | 1e-6 to 1e6 | no | - | - | none |
| 17 | (unnamed) | float | 1.0 | 1e-6 to 1e6 | no | - | - | none |
| 7 | (unnamed) | float | 0.0 | -1e9 to 1e9 | no | - | - | none |
| 6 | (unnamed) | float | 1.0 | 0 to 1e9 | no | - | - | none |
| 21 | (unnamed) | int | 0 | 0 to 2 | no | - | - | none |
| 12 | (unnamed) | float | 1.84 | 0 to 1e9 | no | - | - | none |
| 13 | (unnamed) | float | 1.04 | 0 to 1e9 | no | - | - | none |
| 14 | (unnamed) | float | 0.35 | 0 to 1e9 | no | - | - | none |
| 15 | (unnamed) | world distance | 10.0 | 0 to 1e9 | no | - | - | none |
| 3 | texmap_bump | texture map | none | - | no | - | 4 | map button |
| 4 | texmap_bump_on | bool | 1 | - | no | - | 4 | check box |
| 5 | texmap_bump_multiplier | float | 30.0 | 0 to 100 | yes | - | 4 | float spinner, scale 1 |
| 58 | texmap_overall_color | texture map | none | - | no | - | 4 | map button |
| 59 | texmap_overall_color_on | bool | 1 | - | no | - | 4 | check box |
| 60 | texmap_overall_color_multiplier | float | 100.0 | 0 to 100 | yes | - | 4 | float spinner, scale 1 |
| 27 | texmap_diffuse_color | texture map | none | - | no | - | 4 | map button |
| 28 | texmap_diffuse_color_on | bool | 1 | - | no | - | 4 | check box |
| 29 | texmap_diffuse_color_multiplier | float | 100.0 | 0 to 100 | yes | - | 4 | float spinner, scale 1 |
| 37 | texmap_diffuse_amount | texture map | none | - | no | - | 4 | map button |
| 38 | texmap_diffuse_amount_on | bool | 1 | - | no | - | 4 | check box |
| 39 | texmap_diffuse_amount_multiplier | float | 100.0 | 0 to 100 | yes | - | 4 | float spinner, scale 1 |
| 41 | texmap_specular_color | texture map | none | - | no | - | 4 | map button |
| 42 | texmap_specular_color_on | bool | 1 | - | no | - | 4 | check box |
| 43 | texmap_specular_color_multiplier | float | 100.0 | 0 to 100 | yes | - | 4 | float spinner, scale 1 |
| 45 | texmap_specular_amount | texture map | none | - | no | - | 4 | map button |
| 46 | texmap_specular_amount_on | bool | 1 | - | no | - | 4 | check box |
| 47 | texmap_specular_amount_multiplier | float | 100.0 | 0 to 100 | yes | - | 4 | float spinner, scale 1 |
| 52 | texmap_specular_glossiness | texture map | none | - | no | - | 4 | map button |
| 53 | texmap_specular_glossiness_on | bool | 1 | - | no | - | 4 | check box |
| 54 | texmap_specular_glossiness_multiplier | float | 100.0 | 0 to 100 | yes | - | 4 | float spinner, scale 1 |
| 8 | texmap_sss_color | texture map | none | - | no | - | 4 | map button |
| 9 | texmap_sss_color_on | bool | 1 | - | no | - | 4 | check box |
| 10 | texmap_sss_color_multiplier | float | 100.0 | 0 to 100 | yes | - | 4 | float spinner, scale 1 |
| 18 | texmap_scatter_color | texture map | none | - | no | - | 4 | map button |
| 19 | texmap_scatter_color_on | bool | 1 | - | no | - | 4 | check box |
| 20 | texmap_scatter_color_multiplier | float | 100.0 | 0 to 100 | yes | - | 4 | float spinner, scale 1 |
| 48 | texmap_scatter_radius | texture map | none | - | no | - | 4 | map button |
| 49 | texmap_scatter_radius_on | bool | 1 | - | no | - | 4 | check box |
| 50 | texmap_scatter_radius_multiplier | float | 100.0 | 0 to 100 | yes | - | 4 | float spinner, scale 1 |
| 69 | texmap_displacement | texture map | none | - | no | - | 4 | map button |
| 70 | texmap_displacement_on | bool | 1 | - | no | - | 4 | check box |
| 71 | texmap_displacement_multiplier | float | 100.0 | 0 to 100 | yes | - | 4 | float spinner, scale 1 |
)table";

// The texture slots: slot, name, texture parameter (id), switch, multiplier.
const char* const kSlotTable = R"table(
| 0 | "bump_texture" | texmap_bump (3) | texmap_bump_on (4) | texmap_bump_multiplier (5) |
| 1 | "sss_color_texture" | texmap_sss_color (8) | 9 | 10 |
| 2 | "scatter_color_texture" | texmap_scatter_color (18) | 19 | 20 |
| 3 | "scatter_radius_texture" | texmap_scatter_radius (48) | 49 | 50 |
| 4 | "diffuse_color_texture" | texmap_diffuse_color (27) | 28 | 29 |
| 5 | "diffuse_amount_texture" | texmap_diffuse_amount (37) | 38 | 39 |
| 6 | "specular_color_texture" | texmap_specular_color (41) | 42 | 43 |
| 7 | "specular_amount_texture" | texmap_specular_amount (45) | 46 | 47 |
| 8 | "glossiness_texture" | texmap_specular_glossiness (52) | 53 | 54 |
| 9 | "overall_color_texture" | texmap_overall_color (58) | 59 | 60 |
| 10 | "displacement_texture" | texmap_displacement (69) | 70 | 71 |
)table";

// The presets: value, name, diffuse amount, IOR, sub-surface colour,
// scatter colour, scatter radius, specular amount, glossiness, phase function.
const char* const kPresetTable = R"table(
| 1 | Skin (brown) | 0 | 1.3 | (0.44, 0.23, 0.13) | (0.36732, 0.13665, 0.06827) | 1 | 1 | 0.5 | 0.8 |
| 2 | Skin (pink) | 0 | 1.3 | (0.63, 0.44, 0.34) | (0.48214, 0.16936, 0.109) | 1 | 1 | 0.5 | 0.8 |
| 3 | Skin (yellow) | 0 | 1.3 | (0.64, 0.42, 0.27) | (0.48214, 0.16936, 0.109) | 1 | 1 | 0.5 | 0.8 |
| 4 | Milk (skimmed) | 0 | 1.3 | (0.81, 0.81, 0.68) | (0.921215, 0.522175, 0.17509) | 2 | 1 | 0.8 | 0.8 |
| 5 | Milk (whole) | 0 | 1.3 | (0.9, 0.88, 0.76) | (0.54494, 0.32877, 0.12542) | 2 | 1 | 0.8 | 0.9 |
| 6 | Marble (white) | 0 | 1.5 | (0.87, 0.83, 0.8) | (0.85094, 0.55661, 0.39513) | 1 | 1 | 0.7 | -0.25 |
| 7 | Ketchup | 0 | 1.3 | (0.16, 0.01, 0) | (0.47617, 0.05748, 0.03941) | 1 | 1 | 0.7 | 0.9 |
| 8 | Cream | 0 | 1.3 | (0.98, 0.9, 0.73) | (0.75138, 0.233195, 0.127065) | 2 | 1 | 0.6 | 0.8 |
| 9 | Potato | 0 | 1.3 | (0.77, 0.62, 0.21) | (0.71332, 0.36138, 0.10181) | 2 | 1 | 0.5 | 0.8 |
| 10 | Spectralon | 1 | 1.5 | (1, 1, 1) | (0, 0, 0) | 0 | 0 | 0 | 0 |
| 11 | Water (clear) | 0 | 1.3 | (0, 0, 0) | (1, 1, 1) | 300 | 1 | 1 | 0.95 |
)table";

// Strips spaces and double quotes from both ends, so the slot table's quoted names compare equal
// to the bare names in the slot definitions. An input of nothing but those characters becomes
// empty.
std::string trim(std::string s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '"')) s.erase(s.begin());
  while (!s.empty() && (s.back() == ' ' || s.back() == '"')) s.pop_back();
  // Quotes and spaces inside the text are kept; just the two ends are touched.
  return s;
}

// The cells of each row of a table.
std::vector<std::vector<std::string>> rows(const char* table) {
  // A row such as `| 23 | prepass_rate | int |` becomes the cells "23", "prepass_rate" and "int",
  // so column numbers used by the tests count from 0 at the first cell.
  std::vector<std::vector<std::string>> out;
  std::istringstream in(table);
  for (std::string line; std::getline(in, line);) {
    // Each raw string begins with a line break, which yields an empty first line; that line, and
    // any that does not start with a bar, is skipped.
    if (line.empty() || line[0] != '|') continue;
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    // Starts past the opening bar, which would otherwise produce an empty first cell and shift
    // every column by one. A cell is stored when its closing bar is met, so text after the last
    // bar is dropped.
    for (size_t i = 1; i < line.size(); i++) {
      // A bar inside quotes belongs to the cell's text. The quote character itself is also kept,
      // because the listing prints labels and list items with their quotes.
      if (line[i] == '"') quoted = !quoted;
      if (line[i] == '|' && !quoted) {
        cells.push_back(cell);
        cell.clear();
      } else {
        cell += line[i];
      }
    }
    // Removes the padding spaces but not the quotes, unlike trim().
    for (std::string& c : cells) {
      while (!c.empty() && c.front() == ' ') c.erase(c.begin());
      while (!c.empty() && c.back() == ' ') c.pop_back();
    }
    out.push_back(cells);
  }
  return out;
}

// Both sides of a comparison are printed with six significant digits, so they can be compared as
// text. An upper limit written as 1000000 in the table and the descriptor's own value both come
// out as 1e+06.
std::string number(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}
// Goes through float before printing, because the block stores its defaults and values as float;
// the table's decimal text then gets the same rounding as the value it is compared with.
std::string floatNumber(const std::string& text) { return number(float(std::strtod(text.c_str(), nullptr))); }

// "(a, b, c)" with each number as a float.
std::string triple(const std::string& text) {
  // Components that sscanf cannot read stay 0. The result keeps the ", " separators that listed()
  // uses for a colour default; the preset test strips them where it needs the shorter form.
  float v[3] = {};
  std::sscanf(text.c_str(), "(%f, %f, %f)", &v[0], &v[1], &v[2]);
  return "(" + number(v[0]) + ", " + number(v[1]) + ", " + number(v[2]) + ")";
}

// Its address serves as the module handle under which the strings are registered and looked up.
// The character's value does not matter.
char moduleTag;
HINSTANCE module() { return &moduleTag; }

// A string that is not registered comes back as "?", so it shows up as a readable mismatch in the
// listing instead of stopping the test.
std::string loadString(int id) {
  char buf[256];
  return LoadStringA(module(), UINT(id), buf, sizeof buf) ? buf : "?";
}

// The words are those of the table's type column and must match them letter for letter. A type not
// handled here becomes "?", which no row contains.
const char* typeWord(int type) {
  switch (type) {
    case TYPE_INT: return "int";
    case TYPE_FLOAT: return "float";
    case TYPE_RGBA: return "colour";
    case TYPE_BOOL: return "bool";
    case TYPE_WORLD: return "world distance";
    case TYPE_FILENAME: return "file name";
    case TYPE_TEXMAP: return "texture map";
    default: return "?";
  }
}

// Gives 1001/1002 for two identifiers, the same form the table uses, and an empty string for a
// parameter without controls.
std::string joinIds(const std::vector<int>& ids) {
  std::string s;
  for (int id : ids) {
    if (!s.empty()) s += '/';
    s += std::to_string(id);
  }
  return s;
}

// One parameter of the descriptor as a line of the listing.
std::string listed(const ParamDef& p) {
  // The default is taken from the field that fits the type. Maps and file names normally have no
  // default string, which prints as "none" like the table's cell.
  std::string d;
  if (p.type == TYPE_RGBA) d = "(" + number(p.defColor.r) + ", " + number(p.defColor.g) + ", " + number(p.defColor.b) + ")";
  else if (ParamTypeTraits::isFloat(p.type)) d = number(p.defFloat);
  else if (ParamTypeTraits::isInt(p.type)) d = std::to_string(p.defInt);
  else d = p.defString.empty() ? "none" : p.defString;
  std::string control = "none";
  switch (p.ctrlType) {
    case TYPE_SPINNER:
      // The edit type decides between "integer" and "float", and the automatic step is a marker
      // value that has to be tested before the scale is printed as a number.
      control = std::string(p.editType == EDITTYPE_INT ? "integer" : "float") + " spinner, " +
                (p.scale == SPIN_AUTOSCALE ? std::string("auto scale") : "scale " + number(p.scale));
      break;
    case TYPE_INTLISTBOX:
      control = "list: ";
      // List items are held as string identifiers, so the comparison covers the registered text as
      // well as the order of the entries.
      for (size_t i = 0; i < p.listItems.size(); i++)
        control += (i ? ", \"" : "\"") + loadString(p.listItems[i]) + "\"";
      break;
    case TYPE_COLORSWATCH: control = "colour swatch"; break;
    case TYPE_SINGLECHEKBOX: control = "check box"; break;
    case TYPE_TEXMAPBUTTON: control = "map button"; break;
    case TYPE_EDITBOX: control = "edit field"; break;
    default: break;
  }
  // The layout must stay identical to the line expected() builds, since the two are compared as
  // whole strings. For `scale` it begins: 22 "scale" float default 1 range 0.0001 to 10000 anim
  // yes label "scale" map 0. A parameter without a control prints "-" as its map.
  return std::to_string(p.ID) + " \"" + p.int_name + "\" " + typeWord(p.type) + " default " + d + " range " +
         (p.hasRange ? number(p.rangeLow) + " to " + number(p.rangeHigh) : "-") + " anim " +
         ((p.flags & P_ANIMATABLE) ? "yes" : "no") + " label " +
         (p.local_name ? "\"" + loadString(p.local_name) + "\"" : "-") + " map " +
         (p.ctrlType >= 0 ? std::to_string(p.mapID) : "-") + " control " + control + " ids " + joinIds(p.ctrlIDs) +
         (p.assetType ? " asset " + std::to_string(p.assetType) : "");
}

// A table row as the listing line it asks for; `next` is the counter.
struct Expected {
  std::string line;
  // The rollout number, or -1 for a parameter shown in none.
  int map = -1;
  std::string name;
  // Identifiers in the order the controls take them: fixed ones from the row, otherwise numbers
  // drawn from the running counter.
  std::vector<int> ids;
};

// Cells 0 to 8 are id, name, type, default, range, animatable, label, rollout and control. `next`
// moves on with each row that has running identifiers, so rows must be passed in declaration
// order, starting from the first running number.
Expected expected(const std::vector<std::string>& c, int& next) {
  Expected e;
  const std::string name = c[1] == "(unnamed)" ? "" : c[1];
  std::string control = c[8], fixed;
  int asset = 0;
  if (size_t at = control.find("; host asset type "); at != std::string::npos) {
    // The 18 is the length of "; host asset type ". This part is read before the identifiers are
    // cut off, because that cut removes everything up to the end of the cell.
    asset = std::atoi(control.c_str() + at + 18);
    control.erase(at);
  }
  for (const char* tag : {", identifiers ", ", identifier "})
    if (size_t at = control.find(tag); at != std::string::npos) {
      // For "float spinner, auto scale, identifiers 1001/1002" this leaves "1001/1002" in `fixed`
      // and "float spinner, auto scale" in `control`, which is the wording listed() produces.
      fixed = control.substr(at + std::string(tag).size());
      control.erase(at);
    }
  if (!fixed.empty()) {
    // atoi stops at the slash, so 1001/1002 gives 1001, then `at` steps past the slash and the
    // second pass gives 1002. Rows with fixed identifiers leave `next` alone.
    for (size_t at = 0; at < fixed.size();) {
      e.ids.push_back(std::atoi(fixed.c_str() + at));
      const size_t slash = fixed.find('/', at);
      at = slash == std::string::npos ? fixed.size() : slash + 1;
    }
  } else if (control != "none") {
    // A spinner takes two numbers, one for its edit field and one for its arrows; other controls
    // take one. With the counter at N, the preset list gets N and prepass_rate gets N+1 and N+2.
    const int n = control.find("spinner") != std::string::npos ? 2 : 1;
    for (int k = 0; k < n; k++) e.ids.push_back(next++);
  }
  std::string d = c[3];
  // Colours and floats are printed in the same rounded form as the descriptor's values, so 1.0
  // becomes 1. Integers and switches are compared as written.
  if (c[2] == "colour") d = triple(d);
  else if (c[2] == "float" || c[2] == "world distance") d = floatNumber(d);
  std::string range = "-";
  // The 4 steps over " to ". A cell without that text, such as "-", means the parameter has no
  // range.
  if (size_t to = c[4].find(" to "); to != std::string::npos)
    range = number(std::strtod(c[4].c_str(), nullptr)) + " to " + number(std::strtod(c[4].c_str() + to + 4, nullptr));
  e.map = c[7] == "-" ? -1 : std::atoi(c[7].c_str());
  e.name = name;
  // Mirrors the string built in listed(); a change to the wording or spacing of one needs the same
  // change in the other.
  e.line = c[0] + " \"" + name + "\" " + c[2] + " default " + d + " range " + range + " anim " + c[5] + " label " +
           c[6] + " map " + (e.map < 0 ? "-" : c[7]) + " control " + control + " ids " + joinIds(e.ids) +
           (asset ? " asset " + std::to_string(asset) : "");
  return e;
}

// The block's owner: a material with the block as its reference 0, as the
// host's loader makes and saves it.
class BlockOwner;
// A minimal class descriptor that lets the block be owned, saved and loaded without the real
// material. Create() is defined further down because it needs the complete BlockOwner type.
class OwnerDesc : public ClassDesc2 {
public:
  int IsPublic() override { return 1; }
  Animatable* Create(BOOL) override;
  const MCHAR* ClassName() override { return "FastSSS2BlockOwner"; }
  SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }
  Class_ID ClassID() override { return Class_ID(0x7e57f552, 1); }
  const MCHAR* Category() override { return ""; }
};
// The order of these definitions matters: the block descriptor is given the class descriptor and
// draws its numbers from the counter while it is being constructed.
OwnerDesc ownerDesc;
constinit ControlIdCounter controlIds(kFastSSS2FirstRunningControlId);
FastSSS2ParamBlockDesc blockDesc(&ownerDesc, controlIds);
// Takes the first number the block left unused. Its distance from the starting number is therefore
// the count of identifiers the block consumed, and it has to be initialised after the block's
// descriptor.
const int afterBlock = controlIds.next();

class BlockOwner : public ReferenceTarget {
public:
  // Creates the block from the descriptor and installs it as reference 0. The null initialiser of
  // `block` has already run by then, so it does not overwrite the result.
  BlockOwner() { ownerDesc.MakeAutoParamBlocks(this); }
  SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }
  Class_ID ClassID() override { return ownerDesc.ClassID(); }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? block : nullptr; }
  // Indices other than 0 are ignored, in keeping with the single reference reported by NumRefs().
  void SetReference(int i, RefTargetHandle t) override {
    if (i == 0) block = static_cast<IParamBlock2*>(t);
  }
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int) override { return block; }
  IParamBlock2* block = nullptr;
};
Animatable* OwnerDesc::Create(BOOL) { return new BlockOwner; }

// Gives each test a fresh block with default values and releases the owner through DeleteMe() at
// the end of the scope, also when an ASSERT leaves the test early.
struct Owner {
  BlockOwner* obj = new BlockOwner;
  ~Owner() { obj->DeleteMe(); }
  IParamBlock2* pb() const { return obj->block; }
};

struct Strings {
  Strings() { registerFastSSS2Strings(module()); }
};
// Registers the strings during static initialisation, before any test runs, because loadString()
// depends on them.
const Strings strings;

TEST(FastSSS2Block, ItsListingIsTheReferenceTable) {
  ASSERT_EQ(blockDesc.problem(), "");
  // Compares the number of identifiers the block drew with the constant that other code relies on
  // when it continues the numbering.
  EXPECT_EQ(afterBlock - kFastSSS2FirstRunningControlId, kFastSSS2RunningControlIds);
  EXPECT_STREQ(blockDesc.int_name, "TeskFastSSS2 parameters");
  EXPECT_EQ(blockDesc.flags, P_AUTO_CONSTRUCT | P_AUTO_UI | P_MULTIMAP);
  // Stops the test here if the count differs, since the loop below indexes five rollouts.
  ASSERT_EQ(blockDesc.rollouts.size(), 5u);
  const char* titles[] = {"Basic parameters", "Diffuse and SSS", "Specular", "Options", "Textures"};
  for (int m = 0; m < 5; m++) EXPECT_EQ(loadString(blockDesc.rollouts[size_t(m)].title), titles[m]);
  const auto table = rows(kParamTable);
  // The 75 rows are 30 named parameters, 12 unnamed ones and 11 texture slots with three
  // parameters each.
  ASSERT_EQ(table.size(), 75u);
  ASSERT_EQ(blockDesc.Count(), 75);
  // One counter runs through all rows, so a control of the wrong kind shows up in its own line and
  // also shifts the running identifiers of the rows after it.
  int next = kFastSSS2FirstRunningControlId;
  for (int i = 0; i < blockDesc.Count(); i++) {
    const Expected e = expected(table[size_t(i)], next);
    EXPECT_EQ(listed(blockDesc.paramDef(i)), e.line);
  }
  // Confirms that the table as a whole accounts for exactly the numbers the descriptor used.
  EXPECT_EQ(next, afterBlock);
  std::string why;
  EXPECT_TRUE(initPBlockDesc(&blockDesc, &why)) << why;
}

// The rows of a template: "label <text>" for a static text, else the control's id.
std::vector<std::string> templateRows(const DLGTEMPLATE* t) {
  // Static texts all carry the identifier 0xFFFF, so they are told apart by their text, while
  // other controls are listed by number. The order of the template's items is kept and is part of
  // the comparison.
  std::vector<std::string> out;
  for (const DLGITEMTEMPLATE& item : t->items)
    out.push_back(item.id == 0xFFFF ? "label " + item.text : std::to_string(item.id));
  return out;
}

TEST(FastSSS2Block, TheTemplatesOfItsFiveRolloutsCarryTheLabelsAndIdentifiers) {
  Owner owner;
  const auto table = rows(kParamTable);
  int next = kFastSSS2FirstRunningControlId;
  // One list per rollout, filled in declaration order, which is also the order in which the
  // template is expected to place its rows.
  std::vector<std::vector<std::string>> want(5);
  for (const auto& row : table) {
    const Expected e = expected(row, next);
    // Parameters without a rollout contribute neither a label nor a control. They have no
    // identifiers either, so skipping them leaves the counter in step.
    if (e.map < 0) continue;
    // The template is expected to label each row with the parameter's internal name, even where
    // the table's label column is "-", as for `preset`.
    want[size_t(e.map)].push_back("label " + e.name);
    for (int id : e.ids) want[size_t(e.map)].push_back(std::to_string(id));
  }
  for (int m = 0; m < 5; m++) {
    SCOPED_TRACE(m);
    DLGTEMPLATE* t = Pb2TemplateGenerator::GenerateTemplate(owner.pb(), "rollout", 217, m);
    // Checked before use, since the template is dereferenced by the next comparison.
    ASSERT_TRUE(t);
    EXPECT_EQ(templateRows(t), want[size_t(m)]);
    Pb2TemplateGenerator::ReleaseDlgTemplate(t);
  }
}

// The library's blocks draw from one counter: an element's block after the
// material's. No rollout of the two has two controls of one identifier,
// and the counter hands out none of the fixed ones.
TEST(FastSSS2Block, NoTwoControlsOfOneDialogShareAnIdentifier) {
  // Only the element's block is needed, so the descriptor is hidden from the host and creates no
  // object.
  class ElementDesc : public ClassDesc2 {
  public:
    int IsPublic() override { return 0; }
    Animatable* Create(BOOL) override { return nullptr; }
    const MCHAR* ClassName() override { return "Element"; }
    SClass_ID SuperClassID() override { return RENDER_ELEMENT_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(0x7e57f553, 1); }
    const MCHAR* Category() override { return ""; }
  } elementDesc;
  // A separate counter from the one at file scope, so the numbering starts afresh. The material's
  // descriptor must be built before the element's, as in the library, for the numbers to come out
  // the same.
  ControlIdCounter ids(kFastSSS2FirstRunningControlId);
  FastSSS2ParamBlockDesc material(nullptr, ids);
  TUtils::TeskRenderElementParams element(&elementDesc, "Element parameters", ids);
  IParamBlock2* blocks[] = {CreateParameterBlock2(&material, nullptr), CreateParameterBlock2(&element, nullptr)};
  std::vector<DLGTEMPLATE*> dialogs;
  for (int m = 0; m < 5; m++) dialogs.push_back(Pb2TemplateGenerator::GenerateTemplate(blocks[0], "m", 217, m));
  // The sixth dialog is the element's; it has a single rollout, so no map number is given.
  dialogs.push_back(Pb2TemplateGenerator::GenerateTemplate(blocks[1], "e", 217));
  // The identifiers set by hand. They lie below the first running number, which keeps them out of
  // the counter's reach.
  const std::set<int> fixed = {kScatterRadiusEditId, kScatterRadiusSpinnerId, kPrepassFileButtonId, kScatterRadiusLabelId};
  for (size_t d = 0; d < dialogs.size(); d++) {
    SCOPED_TRACE(d);
    // Started anew for each dialog, because identifiers need to be unique only within one. The
    // table uses 1002 both for scatter_radius in rollout 1 and for prepass_fileName in rollout 3.
    std::set<int> seen;
    for (const DLGITEMTEMPLATE& item : dialogs[d]->items) {
      // Static texts share one identifier and would count as duplicates.
      if (item.id == 0xFFFF) continue;
      // insert() reports false when the number was already present in this dialog.
      EXPECT_TRUE(seen.insert(item.id).second) << item.id;
      // Anything below the running range has to be one of the known fixed identifiers.
      if (item.id < kFastSSS2FirstRunningControlId) {
        EXPECT_TRUE(fixed.count(item.id)) << item.id;
      }
    }
    Pb2TemplateGenerator::ReleaseDlgTemplate(dialogs[d]);
  }
  // The next number free must lie exactly past both blocks' shares, so neither took more or fewer
  // than its constant says.
  EXPECT_EQ(ids.next(), kFastSSS2FirstRunningControlId + kFastSSS2RunningControlIds +
                            TUtils::TeskRenderElementParams::kControlIds);
  for (IParamBlock2* b : blocks) b->DeleteMe();
}

// A texture map whose validity is the first 100 ticks.
class ShortLivedMap : public Texmap {
public:
  AColor EvalColor(ShadeContext&) override { return AColor(1, 1, 1, 1); }
  Point3 EvalNormalPerturb(ShadeContext&) override { return Point3(0, 0, 0); }
  // Counts its calls and limits the validity to ticks 0 to 100, which lets the slot test see both
  // that the map was updated and that its range reached the caller.
  void Update(TimeValue, Interval& valid) override {
    updates++;
    valid &= Interval(0, 100);
  }
  int updates = 0;
};

TEST(FastSSS2Block, ElevenSlotsReadTheirSwitchAndTheirMultiplierOverAHundred) {
  const auto table = rows(kSlotTable);
  ASSERT_EQ(table.size(), size_t(kFastSSS2Slots));
  for (int i = 0; i < kFastSSS2Slots; i++) {
    SCOPED_TRACE(i);
    const FastSSS2SlotDef& s = kFastSSS2SlotDefs[i];
    // The table writes the name in quotes, hence trim(). The definitions' order is compared here
    // too, as row i must describe slot i.
    EXPECT_EQ(trim(table[size_t(i)][1]), s.name);
    const std::string texmap = table[size_t(i)][2];
    const std::string name = texmap.substr(0, texmap.find(' '));
    // The cell has the form "texmap_bump (3)": the name runs up to the space and the identifier
    // follows the bracket.
    EXPECT_EQ(std::atoi(texmap.c_str() + texmap.find('(') + 1), s.texmap);
    const ParamDef* tex = blockDesc.GetParamDef(s.texmap);
    const ParamDef* on = blockDesc.GetParamDef(s.on);
    const ParamDef* mult = blockDesc.GetParamDef(s.multiplier);
    ASSERT_TRUE(tex && on && mult);
    EXPECT_EQ(tex->int_name, name);
    // The block's sub-texture number must equal the slot's index, so both ways of addressing a map
    // reach the same one.
    EXPECT_EQ(tex->subtexno, i);
    EXPECT_EQ(std::string(on->int_name), name + "_on");
    EXPECT_EQ(std::string(mult->int_name), name + "_multiplier");
    // Row 0 spells its switch as a name with the number in brackets; the other rows give the bare
    // number.
    EXPECT_EQ(std::atoi(table[size_t(i)][3].c_str() + (i == 0 ? table[size_t(i)][3].find('(') + 1 : 0)), s.on);
  }
  // `expectMultiplier` is the stored value over 100, and it is kept even when the switch is off. A
  // slot that is on but has no map still counts as on.
  struct Case {
    const char* label;
    int on;
    float multiplier;
    bool withMap, expectOn;
    float expectMultiplier;
  } cases[] = {
      {"on, 100", 1, 100, true, true, 1.0f},      {"on, 50 is half", 1, 50, true, true, 0.5f},
      {"on, 0 is off", 1, 0, true, false, 0.0f}, {"off", 0, 100, true, false, 1.0f},
      {"on without a map", 1, 100, false, true, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Owner owner;
    // Made for every case, also for the one that leaves it out of the block, so that its update
    // count can be checked to be 0.
    auto* map = new ShortLivedMap;
    const FastSSS2SlotDef& scatter = kFastSSS2SlotDefs[2];
    if (c.withMap) {
      ASSERT_TRUE(owner.pb()->SetValue(scatter.texmap, 0, static_cast<Texmap*>(map)));
    }
    // Slot 2 is the one under test; the other slots keep their defaults.
    owner.pb()->SetValue(scatter.on, 0, c.on);
    owner.pb()->SetValue(scatter.multiplier, 0, c.multiplier);
    FastSSS2Slot slots[kFastSSS2Slots];
    Interval valid = FOREVER;
    // Read at tick 10, which lies inside the map's validity of 0 to 100.
    readFastSSS2Slots(owner.pb(), 10, valid, slots);
    EXPECT_EQ(slots[2].on, c.expectOn);
    EXPECT_FLOAT_EQ(slots[2].multiplier, c.expectMultiplier);
    // A slot that is off reports no map even though the block holds one.
    EXPECT_EQ(slots[2].map, c.expectOn && c.withMap ? map : nullptr);
    EXPECT_EQ(map->updates, c.expectOn && c.withMap ? 1 : 0);
    // The range ends at 100 only if the map was updated. Otherwise nothing narrows it, since the
    // block's values are not animated here, and it still ends at infinity.
    EXPECT_EQ(valid.End(), c.expectOn && c.withMap ? 100 : TIME_PosInfinity);
    EXPECT_FLOAT_EQ(slots[0].multiplier, 0.3f);  // the bump slot's 30
    EXPECT_EQ(slots[0].map, nullptr);
    // Without a reference from the block nothing else would free the map; one placed in the block
    // is left to it.
    if (!c.withMap) delete map;
  }
}

TEST(FastSSS2Block, TheUnnamedParametersKeepStoredValuesThroughASaveAndALoad) {
  HostClassRegistry classes;
  std::string why;
  // The loader finds the class to create through this registry, so the owner's descriptor has to
  // be in it before the load.
  ASSERT_TRUE(classes.add(&ownerDesc, "test", why)) << why;
  Owner owner;
  std::vector<ParamID> unnamed;
  for (int i = 0; i < blockDesc.Count(); i++)
    if (!*blockDesc.paramDef(i).int_name) unnamed.push_back(blockDesc.paramDef(i).ID);
  // Guards the loops below: with an empty list they would pass without testing anything.
  ASSERT_EQ(unnamed.size(), 12u);
  // The chosen values lie inside each range and differ from each default, so a parameter lost on
  // the way would show. Parameter 30 gets 2 instead of 128, and parameter 14 gets 0.5 instead of
  // 0.35.
  for (ParamID id : unnamed) {
    const ParamDef* d = blockDesc.GetParamDef(id);
    if (d->type == TYPE_INT) owner.pb()->SetValue(id, 0, int(d->rangeLow) + 1);
    else owner.pb()->SetValue(id, 0, float(d->rangeLow) + 0.5f);
  }
  const std::vector<unsigned char> bytes = saveObjectBytes(owner.obj, why);
  ASSERT_FALSE(bytes.empty()) << why;
  ReferenceTarget* loaded = loadObjectBytes(bytes, "block.thost", classes, why);
  // Must hold before the block is fetched from the loaded object.
  ASSERT_TRUE(loaded) << why;
  IParamBlock2* pb = loaded->GetParamBlock(0);
  // Uses the same formula as the writing loop, including its rounding: for a lower limit of -1e9
  // the added 0.5 is lost in float on both sides.
  for (ParamID id : unnamed) {
    SCOPED_TRACE(id);
    const ParamDef* d = blockDesc.GetParamDef(id);
    if (d->type == TYPE_INT) EXPECT_EQ(pb->GetInt(id), int(d->rangeLow) + 1);
    else EXPECT_FLOAT_EQ(pb->GetFloat(id), float(d->rangeLow) + 0.5f);
  }
  loaded->DeleteMe();
}

// The host's time for the presets' own reading of the block.
class HostAtFrame : public Interface {
public:
  // The current time is the one answer that matters here; the remaining calls return nothing.
  TimeValue GetTime() override { return now; }
  INode* GetRootNode() override { return nullptr; }
  INode* GetINodeByHandle(ULONG) override { return nullptr; }
  Animatable* CreateInstance(SClass_ID, Class_ID) override { return nullptr; }
  TimeValue now = 0;
};

// Every value of the block at t, as text.
std::vector<std::string> values(IParamBlock2* pb, TimeValue t) {
  std::vector<std::string> out;
  // Entries follow the block's index order, so IDtoIndex() finds a parameter's line in the result.
  for (int i = 0; i < pb->NumParams(); i++) {
    const ParamDef& d = pb->GetDesc()->paramDef(i);
    Interval v = FOREVER;
    // Each entry starts with the parameter's id. Maps and file names add nothing after it, so
    // changes to those are not visible in this list.
    std::string s = std::to_string(d.ID) + " ";
    if (d.type == TYPE_RGBA) {
      Color c;
      pb->GetValue(d.ID, t, c, v);
      s += number(c.r) + "," + number(c.g) + "," + number(c.b);
    } else if (ParamTypeTraits::isFloat(d.type)) {
      s += number(pb->GetFloat(d.ID, t));
    } else if (ParamTypeTraits::isInt(d.type)) {
      s += std::to_string(pb->GetInt(d.ID, t));
    }
    out.push_back(s);
  }
  return out;
}

TEST(FastSSS2Presets, EachWritesItsRowAtTheHostsTimeAndNothingElse) {
  const auto table = rows(kPresetTable);
  ASSERT_EQ(table.size(), 11u);
  // Ten frames of 160 ticks, which is tick 1600.
  const TimeValue frame10 = 10 * 160;
  HostAtFrame host;
  host.now = frame10;
  SetCOREInterface(&host);
  // The eleven parameters a preset is expected to change. They get keys first, and they are left
  // out of the final check that nothing else moved.
  const ParamID written[] = {fss2_IOR, fss2_sub_surface_color, fss2_scatter_color, fss2_scatter_radius,
                             fss2_specular_amount, fss2_specular_glossiness, fss2_diffuse_color, fss2_diffuse_amount,
                             fss2_phase_function, fss2_overall_color, fss2_specular_color};
  for (const auto& row : table) {
    const int value = std::atoi(row[0].c_str());
    SCOPED_TRACE(row[1]);
    // String identifiers of the preset names run on from a base by preset value, so preset 1 is at
    // base + 1.
    EXPECT_EQ(loadString(kFastSSS2PresetStrings + value), row[1]);
    Owner owner;
    IParamBlock2* pb = owner.pb();
    // Keys at time 0 first, so that frame 10's values stand apart.
    for (ParamID id : written) {
      const ParamDef* d = blockDesc.GetParamDef(id);
      if (d->type == TYPE_RGBA) pb->SetValue(id, 0, Color(d->defColor.r, d->defColor.g, d->defColor.b));
      else pb->SetValue(id, 0, d->defFloat);
    }
    pb->SetValue(fss2_preset, 0, value);
    const std::vector<std::string> before0 = values(pb, 0), before10 = values(pb, frame10);
    ASSERT_TRUE(applyFastSSS2Preset(pb));
    // Unchanged values at time 0 show that the preset wrote at the host's time and not over the
    // whole animation.
    EXPECT_EQ(values(pb, 0), before0);
    std::vector<std::string> after = values(pb, frame10);
    auto at = [&](ParamID id) { return after[size_t(pb->IDtoIndex(id))]; };
    auto want = [&](ParamID id, const std::string& v) { return std::to_string(id) + " " + v; };
    const std::string subSurface = triple(row[4]);
    // Turns "(0.44, 0.23, 0.13)" into "0.44,0.23,0.13", the form in which values() prints a
    // colour.
    auto commas = [](std::string t) {
      std::string s;
      for (char ch : t)
        if (ch != ' ' && ch != '(' && ch != ')') s += ch;
      return s;
    };
    EXPECT_EQ(at(fss2_diffuse_amount), want(fss2_diffuse_amount, floatNumber(row[2])));
    EXPECT_EQ(at(fss2_IOR), want(fss2_IOR, floatNumber(row[3])));
    EXPECT_EQ(at(fss2_sub_surface_color), want(fss2_sub_surface_color, commas(subSurface)));
    // The table has no column for the diffuse colour: a preset gives it the sub-surface colour.
    EXPECT_EQ(at(fss2_diffuse_color), want(fss2_diffuse_color, commas(subSurface)));
    EXPECT_EQ(at(fss2_scatter_color), want(fss2_scatter_color, commas(triple(row[5]))));
    EXPECT_EQ(at(fss2_scatter_radius), want(fss2_scatter_radius, floatNumber(row[6])));
    EXPECT_EQ(at(fss2_specular_amount), want(fss2_specular_amount, floatNumber(row[7])));
    EXPECT_EQ(at(fss2_specular_glossiness), want(fss2_specular_glossiness, floatNumber(row[8])));
    EXPECT_EQ(at(fss2_phase_function), want(fss2_phase_function, floatNumber(row[9])));
    // The overall and specular colours have no column either; each preset sets both to white.
    EXPECT_EQ(at(fss2_overall_color), want(fss2_overall_color, "1,1,1"));
    EXPECT_EQ(at(fss2_specular_color), want(fss2_specular_color, "1,1,1"));
    // The rest, `preset` included, as it was.
    for (ParamID id : written) after[size_t(pb->IDtoIndex(id))] = before10[size_t(pb->IDtoIndex(id))];
    // The eleven written entries have just been put back to their earlier text, so any remaining
    // difference is a parameter the preset should have left alone.
    EXPECT_EQ(after, before10);
  }
  // The interface object is local to this test, so the global pointer to it must be cleared before
  // it goes out of scope.
  SetCOREInterface(nullptr);
}

TEST(FastSSS2Presets, CustomAndValuesPastTheLastWriteNothingAndTheBlockClamps) {
  Owner owner;
  IParamBlock2* pb = owner.pb();
  const std::vector<std::string> fresh = values(pb, 0);
  // 0 is "Custom", 12 is one past the last preset and -1 lies below the list. Each must be refused
  // with false and leave the block as it was.
  for (int preset : {0, 12, -1}) {
    SCOPED_TRACE(preset);
    EXPECT_FALSE(applyFastSSS2Preset(pb, preset, 0));
    EXPECT_EQ(values(pb, 0), fresh);
  }
  EXPECT_FALSE(applyFastSSS2Preset(pb));  // the new block's "Custom"
  EXPECT_EQ(values(pb, 0), fresh);
  struct Case {
    // `set` lies outside the parameter's range and `stored` is the nearest limit: an IOR of 200
    // becomes 100 and a prepass_rate of -500 becomes -100.
    ParamID id;
    double set, stored;
  } cases[] = {{fss2_preset, 12, 11}, {fss2_IOR, 200, 100}, {fss2_phase_function, -3, -1}, {fss2_prepass_rate, -500, -100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // The value is set and read back with the parameter's own type, because SetValue() has
    // separate forms for int and float.
    if (blockDesc.GetParamDef(c.id)->type == TYPE_INT) {
      pb->SetValue(c.id, 0, int(c.set));
      EXPECT_EQ(pb->GetInt(c.id), int(c.stored));
    } else {
      pb->SetValue(c.id, 0, float(c.set));
      EXPECT_EQ(pb->GetFloat(c.id), float(c.stored));
    }
  }
}

}  // namespace
