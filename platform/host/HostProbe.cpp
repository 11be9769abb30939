/*
 * Converts between text and the parameters of an object's parameter blocks, choosing the
 * conversion from each parameter's base type. setHostParameter splits an assignment, follows
 * dotted names by calling itself on the held object, and hands whole tables to setWholeTable and
 * scene nodes to setNodes. dumpHostObject goes the other way: printValue writes each element, then
 * the function calls itself on the objects found in reference parameters. Nothing is kept between
 * calls; what changes is the object itself, and node names are looked up in the core interface's
 * scene at the time of the call.
 */
#include "platform/host/HostProbe.h"

#include "platform/host/sdk/BitmapTex.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/Interface.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

using namespace ParamTypeTraits;

// base() takes the table flag off first, so a float and a table of floats both give "float"; the
// dump adds "[]" itself. A type without a case gives "?".
const char* typeName(int type) {
  switch (base(type)) {
    case TYPE_FLOAT: return "float";
    case TYPE_INT: return "int";
    case TYPE_RGBA: return "rgba";
    case TYPE_POINT3: return "point3";
    case TYPE_BOOL: return "bool";
    case TYPE_ANGLE: return "angle";
    case TYPE_PCNT_FRAC: return "percent";
    case TYPE_WORLD: return "world";
    case TYPE_STRING: return "string";
    case TYPE_FILENAME: return "filename";
    case TYPE_COLOR_CHANNEL: return "colorchannel";
    case TYPE_TIMEVALUE: return "time";
    case TYPE_RADIOBTN_INDEX: return "radio";
    case TYPE_MTL: return "mtl";
    case TYPE_TEXMAP: return "texmap";
    case TYPE_BITMAP: return "bitmap";
    case TYPE_INODE: return "node";
    case TYPE_REFTARG: return "reftarg";
    case TYPE_FRGBA: return "frgba";
    default: return "?";
  }
}

// Calls through `a` without a check, so a caller that may hold null tests it first, as printValue
// does.
std::string classNameOf(Animatable* a) {
  CStr s;
  a->GetClassName(s);
  return s.str();
}

// Reads exactly `n` numbers separated by commas. On failure `v` may already hold the numbers
// before the bad one, so callers use it only after true.
bool parseFloats(const std::string& text, float* v, int n) {
  std::istringstream in(text);
  std::string part;
  int k = 0;
  while (std::getline(in, part, ',')) {
    // Tested before the write, which keeps `v` within its `n` entries: with n = 3, "1,2,3,4" stops
    // here at the fourth part.
    if (k == n) return false;
    char* end = nullptr;
    // strtof sets errno on a range error but does not clear it on success, so an old value would
    // reject a good number.
    errno = 0;
    v[k++] = std::strtof(part.c_str(), &end);
    // Refuses a part without a number, one with text after it ("1.5x" leaves `end` at the x) and
    // one out of float's range.
    if (end == part.c_str() || *end || errno) return false;
  }
  return k == n;
}

// Whole decimal numbers, or with `isBool` only the six words below; `v` is left alone on failure.
bool parseInt(const std::string& text, int& v, bool isBool) {
  if (isBool) {
    if (text == "true" || text == "on" || text == "1") return v = 1, true;
    if (text == "false" || text == "off" || text == "0") return v = 0, true;
    return false;
  }
  char* end = nullptr;
  errno = 0;
  long x = std::strtol(text.c_str(), &end, 10);
  // Where long has 64 bits, 3000000000 parses without an error and only the comparison with the
  // 32-bit limits refuses it; where it has 32, errno does.
  if (end == text.c_str() || *end || errno || x < INT32_MIN || x > INT32_MAX) return false;
  v = int(x);
  return true;
}

// Writes element `k` at time 0. Numbers go through the fixed buffer, which holds four %g values
// with room to spare; strings and names have no such bound and go straight to the stream.
void printValue(IParamBlock2* b, const ParamDef& d, int k, std::ostream& out) {
  int t = d.type;
  char text[96];
  if (isFloat(t)) {
    std::snprintf(text, sizeof text, "%g", b->GetFloat(d.ID, 0, k));
  } else if (base(t) == TYPE_BOOL) {
    // Has to come before the isInt branch, which takes booleans too (setHostParameter relies on
    // that), or they would print as numbers.
    std::snprintf(text, sizeof text, "%s", b->GetInt(d.ID, 0, k) ? "true" : "false");
  } else if (isInt(t)) {
    std::snprintf(text, sizeof text, "%d", b->GetInt(d.ID, 0, k));
  } else if (isTriple(t)) {
    Point3 p = b->GetPoint3(d.ID, 0, k);
    if (base(t) == TYPE_RGBA) {
      Color c = b->GetColor(d.ID, 0, k);
      p = Point3(c.r, c.g, c.b);
    }
    std::snprintf(text, sizeof text, "%g,%g,%g", p.x, p.y, p.z);
  } else if (isColor4(t)) {
    AColor c = b->GetAColor(d.ID, 0, k);
    std::snprintf(text, sizeof text, "%g,%g,%g,%g", c.r, c.g, c.b, c.a);
  } else if (isString(t)) {
    out << '"' << b->GetStr(d.ID, 0, k) << '"';
    return;
  } else {
    ReferenceTarget* r = b->GetReferenceTarget(d.ID, 0, k);
    // The cast to INode rests on the parameter's type, so it is made for node parameters alone;
    // another object is shown by its class name.
    if (r && base(t) == TYPE_INODE) out << static_cast<INode*>(r)->GetName();
    else out << (r ? classNameOf(r) : std::string("none"));
    return;
  }
  out << text;
}

// Whether a texture-map value names an image file (an OpenEXR file) rather than a class.
bool namesImageFile(const std::string& value) {
  // A shorter value would make the subtraction below wrap round and substr throw.
  if (value.size() < 4) return false;
  std::string ext = value.substr(value.size() - 4);
  // tolower is undefined for negative values, which a plain char of a non-ASCII file name can
  // have.
  for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".exr";
}

// The node of the current scene (the core interface) named `name`, depth
// first from the root; null when there is none.
INode* sceneNodeNamed(INode* from, const std::string& name) {
  if (!from) return nullptr;
  // The root is passed over, so its own name does not count as a node of the scene.
  if (!from->IsRootNode() && name == from->GetName()) return from;
  for (int i = 0; i < from->NumberOfChildren(); i++)
    if (INode* n = sceneNodeNamed(from->GetChildNode(i), name)) return n;
  return nullptr;
}

// Sets a node parameter from names of the current scene's nodes ("none":
// an empty entry); a table without an element index takes the whole list.
bool setNodes(IParamBlock2* b, const ParamDef& d, const std::string& value, int tab, bool wholeTable,
              std::string& why) {
  // All names are resolved before anything is written, so one unknown name leaves the parameter as
  // it was. "a,none,b" becomes a, null, b.
  std::vector<INode*> nodes;
  std::istringstream in(value);
  for (std::string name; std::getline(in, name, ',');) {
    INode* n = nullptr;
    if (name != "none") {
      Interface* core = GetCOREInterface();
      n = core ? sceneNodeNamed(core->GetRootNode(), name) : nullptr;
      if (!n) {
        why = "\"" + name + "\" is no node of the scene";
        return false;
      }
    }
    nodes.push_back(n);
  }
  // An empty value yields no names and ends here, and so does a list given for a single entry.
  if (nodes.empty() || (!wholeTable && nodes.size() != 1)) {
    why = "\"" + value + "\" names no node for \"" + std::string(d.int_name) + "\"";
    return false;
  }
  // The cast picks the SetValue overload for references. A refusal by the block leaves `why`
  // empty, and setHostParameter then supplies the sentence.
  if (!wholeTable) return b->SetValue(d.ID, 0, static_cast<ReferenceTarget*>(nodes[0]), tab);
  // The table is sized first so that every index written below exists.
  if (!b->SetCount(d.ID, int(nodes.size()))) return false;
  for (size_t k = 0; k < nodes.size(); k++)
    if (!b->SetValue(d.ID, 0, static_cast<ReferenceTarget*>(nodes[k]), int(k))) return false;
  return true;
}

// "name[*]=list": a table of numbers (`1,2.5,3`) or of points or colours
// (`0,0,1;1,0,0`) takes the whole list, its count the list's (an empty
// list empties it).
bool setWholeTable(ReferenceTarget* obj, const std::string& name, const std::string& value, std::string& why) {
  for (int i = 0; i < obj->NumParamBlocks(); i++) {
    IParamBlock2* b = obj->GetParamBlock(i);
    // -1 stands for a missing block as well as for an unknown name; both move on to the next
    // block.
    const int index = b ? b->GetDesc()->NameToIndex(name.c_str()) : -1;
    if (index < 0) continue;
    const ParamDef& d = b->GetDesc()->paramDef(index);
    // Points and colours have commas inside an item, so their items are split at semicolons:
    // "0,0,1;1,0,0" gives two items of three numbers.
    const bool triple = base(d.type) == TYPE_POINT3 || base(d.type) == TYPE_RGBA;
    if (!isTab(d.type) || !(isFloat(d.type) || isInt(d.type) || triple)) {
      why = "\"" + name + "\" is no table of numbers or points";
      return false;
    }
    std::vector<std::string> items;
    std::stringstream in(value);
    for (std::string item; std::getline(in, item, triple ? ';' : ',');) items.push_back(item);
    // A command line's list: far beyond any real one at a million.
    constexpr size_t maxItems = 1000000;
    if (items.size() > maxItems) {
      why = "\"" + name + "[*]\" lists " + std::to_string(items.size()) + " values (at most " + std::to_string(maxItems) + ")";
      return false;
    }
    // Resizing comes before the values are parsed. A bad item at k therefore leaves the table at
    // its new length with the first k items already written.
    if (!b->SetCount(d.ID, int(items.size()))) return why = "\"" + name + "\" cannot be resized", false;
    for (size_t k = 0; k < items.size(); k++) {
      float f[3];
      int n = 0;
      // Each branch parses before it sets, and && keeps an unparsed number from reaching the
      // block. A false from either step gives the same message.
      const bool ok = triple   ? parseFloats(items[k], f, 3) &&
                                   (base(d.type) == TYPE_POINT3 ? b->SetValue(d.ID, 0, Point3(f[0], f[1], f[2]), int(k))
                                                                : b->SetValue(d.ID, 0, Color(f[0], f[1], f[2]), int(k)))
                      : isFloat(d.type) ? parseFloats(items[k], f, 1) && b->SetValue(d.ID, 0, f[0], int(k))
                                        : parseInt(items[k], n, base(d.type) == TYPE_BOOL) && b->SetValue(d.ID, 0, n, int(k));
      if (!ok) {
        why = "\"" + items[k] + "\" (element " + std::to_string(k) + ") is not a " + typeName(d.type) + " value of \"" + name + "\"";
        return false;
      }
    }
    return true;
  }
  // Reached only when no block knows the name; a block that does has returned from inside the
  // loop.
  why = classNameOf(obj) + " has no parameter \"" + name + "\"";
  return false;
}

}  // namespace

void listHostClasses(const HostClassRegistry& classes, std::ostream& out) {
  for (const HostClass& c : classes.classes()) {
    char text[256];
    std::snprintf(text, sizeof text, "%-24s %-18s (0x%08lx, 0x%08lx)  ", c.desc->ClassName(),
                  superClassName(c.desc->SuperClassID()), c.desc->ClassID().PartA(), c.desc->ClassID().PartB());
    // Category and internal name may be null, and streaming a null char pointer is undefined, so
    // both are replaced by empty text below.
    const char* category = c.desc->Category();
    const char* internal = c.desc->InternalName();
    out << text << "category \"" << (category ? category : "") << "\" internal \"" << (internal ? internal : "")
        << "\" " << (c.desc->IsPublic() ? "public" : "hidden") << "  " << c.library << "\n";
  }
}

// The forms of a name are tried in a fixed order: "slot.name", then "name[*]", then "name[i]",
// then the plain name or alias. Each form is stripped before the lookup, as the descriptors know
// bare names.
bool setHostParameter(ReferenceTarget* obj, const std::string& assignment, const HostClassRegistry& classes,
                      std::string& why) {
  size_t eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0) {
    why = "\"" + assignment + "\" is not name=value";
    return false;
  }
  // Split at the first '=', so a value may contain more of them. The dot is looked for in the name
  // alone, which keeps "x=1.5" from being taken for a slot.
  std::string name = assignment.substr(0, eq), value = assignment.substr(eq + 1);
  // "slot.name=value": a parameter of the object a reference parameter holds.
  if (const size_t dot = name.find('.'); dot != std::string::npos && dot > 0) {
    // The first dot splits, so "a.b.c=1" looks up a here and passes "b.c=1" on to the object a
    // holds.
    const std::string slot = name.substr(0, dot);
    for (int i = 0; i < obj->NumParamBlocks(); i++) {
      IParamBlock2* b = obj->GetParamBlock(i);
      const int index = b ? b->GetDesc()->NameToIndex(slot.c_str()) : -1;
      // A parameter of the right name that holds no reference is passed over, and a later block
      // may still supply the slot.
      if (index < 0 || !isRef(b->GetDesc()->paramDef(index).type)) continue;
      ReferenceTarget* held = b->GetReferenceTarget(b->GetDesc()->paramDef(index).ID, 0);
      if (!held) {
        why = "\"" + slot + "\" holds no object";
        return false;
      }
      // The name is the start of the assignment, so `dot` is the same position in both, and the
      // rest still carries its '=' and value.
      return setHostParameter(held, assignment.substr(dot + 1), classes, why);
    }
    why = classNameOf(obj) + " has no object parameter \"" + slot + "\"";
    return false;
  }
  // Handled before the numeric index, since "*" would fail as a number there. The length test asks
  // for at least one character before the brackets.
  if (name.size() > 3 && name.compare(name.size() - 3, 3, "[*]") == 0)
    return setWholeTable(obj, name.substr(0, name.size() - 3), value, why);
  int tab = 0;
  bool indexed = false;
  if (size_t open = name.find('['); open != std::string::npos && name.back() == ']') {
    indexed = true;
    // For "w[12]" the bracket is at 1 and the size is 5, so two characters from position 2 are
    // read: "12".
    if (!parseInt(name.substr(open + 1, name.size() - open - 2), tab, false) || tab < 0) {
      why = "\"" + name + "\" has no valid element index";
      return false;
    }
    name.resize(open);
  }
  for (int i = 0; i < obj->NumParamBlocks(); i++) {
    IParamBlock2* b = obj->GetParamBlock(i);
    int index = b ? b->GetDesc()->NameToIndex(name.c_str()) : -1;
    // A script alias names a parameter, or one element of a table.
    if (index < 0 && b)
      if (ParamAlias* a = b->FindParamAlias(name.c_str())) {
        // An alias gives the parameter's ID, while the descriptor is read by position, hence the
        // conversion.
        index = b->IDtoIndex(a->ID);
        // An alias bound to one element decides the element, even over an index typed after the
        // name.
        if (a->tabIndex >= 0) tab = a->tabIndex;
      }
    if (index < 0) continue;
    const ParamDef& d = b->GetDesc()->paramDef(index);
    // Nodes are settled before the general bounds check below, because a whole list may be longer
    // than the table is now and setNodes resizes it.
    if (base(d.type) == TYPE_INODE) {
      const bool whole = isTab(d.type) && !indexed;
      if (!whole && tab >= b->Count(d.ID) && isTab(d.type)) {
        why = "\"" + name + "\" has " + std::to_string(b->Count(d.ID)) + " elements, no element " + std::to_string(tab);
        return false;
      }
      if (setNodes(b, d, value, tab, whole, why)) return true;
      if (why.empty()) why = "\"" + value + "\" is not a node value of \"" + name + "\"";
      return false;
    }
    // Without an index `tab` is 0, so a plain name on a table sets its first element, and an empty
    // table is refused here.
    if (tab >= b->Count(d.ID)) {
      why = "\"" + name + "\" has " + std::to_string(b->Count(d.ID)) + " elements, no element " + std::to_string(tab);
      return false;
    }
    // Four floats are enough for the widest case, the colour with alpha.
    float f[4];
    int n = 0;
    bool ok;
    if (isFloat(d.type)) {
      ok = parseFloats(value, f, 1) && b->SetValue(d.ID, 0, f[0], tab);
    } else if (isInt(d.type)) {
      ok = parseInt(value, n, base(d.type) == TYPE_BOOL) && b->SetValue(d.ID, 0, n, tab);
    } else if (base(d.type) == TYPE_RGBA) {
      ok = parseFloats(value, f, 3) && b->SetValue(d.ID, 0, Color(f[0], f[1], f[2]), tab);
    } else if (base(d.type) == TYPE_POINT3) {
      ok = parseFloats(value, f, 3) && b->SetValue(d.ID, 0, Point3(f[0], f[1], f[2]), tab);
    } else if (isColor4(d.type)) {
      ok = parseFloats(value, f, 4) && b->SetValue(d.ID, 0, AColor(f[0], f[1], f[2], f[3]), tab);
    } else if (isString(d.type)) {
      ok = b->SetValue(d.ID, 0, value.c_str(), tab);
    } else if (base(d.type) == TYPE_TEXMAP || base(d.type) == TYPE_MTL) {
      if (value == "none") {
        // A bare nullptr would not say which pointer overload of SetValue is meant; the cast
        // selects the one for references, which clears the entry.
        ok = b->SetValue(d.ID, 0, static_cast<ReferenceTarget*>(nullptr), tab);
      } else if (base(d.type) == TYPE_TEXMAP && namesImageFile(value)) {
        // An image file: the host's own bitmap map of it.
        BitmapTex* bitmap = NewDefaultBitmapTex();
        bitmap->SetMapName(value.c_str());
        ok = b->SetValue(d.ID, 0, static_cast<ReferenceTarget*>(bitmap), tab);
        // No block holds the new map after a refusal, so it has to be deleted here or it would
        // leak.
        if (!ok) bitmap->DeleteMe();
      } else {
        const HostClass* c = classes.find(value.c_str());
        // The class must be of the parameter's own kind: the name of a material given for a map is
        // refused before an object is made.
        SClass_ID want = base(d.type) == TYPE_TEXMAP ? TEXMAP_CLASS_ID : MATERIAL_CLASS_ID;
        if (!c || c->desc->SuperClassID() != want) {
          why = "\"" + value + "\" is no " + superClassName(want) + " class";
          return false;
        }
        Animatable* made = c->desc->Create(FALSE);
        // Create may return null or something that is no reference target; both are ruled out
        // before the cast.
        ok = made && made->IsRefTarget() && b->SetValue(d.ID, 0, static_cast<ReferenceTarget*>(made), tab);
        // The rejected object is still ours. A reference maker goes through DeleteMe, which also
        // lets go of its references; anything else has only DeleteThis.
        if (!ok && made) {
          if (made->IsRefMaker()) static_cast<ReferenceMaker*>(made)->DeleteMe();
          else made->DeleteThis();
        }
      }
    } else {
      why = "\"" + name + "\" (" + typeName(d.type) + ") cannot be set from the command line";
      return false;
    }
    if (!ok) why = "\"" + value + "\" is not a " + typeName(d.type) + " value of \"" + name + "\"";
    return ok;
  }
  why = classNameOf(obj) + " has no parameter \"" + name + "\"";
  return false;
}

bool namesNodeParameter(ReferenceTarget* obj, const std::string& assignment) {
  // Without '=' find gives npos and substr keeps the whole text. With "nodes[2]=a" the two cuts
  // leave "nodes".
  std::string name = assignment.substr(0, assignment.find('='));
  name = name.substr(0, name.find('['));
  for (int i = 0; obj && i < obj->NumParamBlocks(); i++) {
    IParamBlock2* b = obj->GetParamBlock(i);
    const int index = b ? b->GetDesc()->NameToIndex(name.c_str()) : -1;
    // The first block with the name decides, as it does when the value is set.
    if (index >= 0) return base(b->GetDesc()->paramDef(index).type) == TYPE_INODE;
  }
  return false;
}

// Each level prints its own header and blocks at `indent`, so nested objects need nothing but a
// deeper indent.
void dumpHostObject(ReferenceTarget* obj, std::ostream& out, int indent, bool ranges) {
  std::string pad(size_t(indent), ' ');
  char text[200];
  // May be null for a super class without a name, which %s must not be given.
  const char* super = superClassName(obj->SuperClassID());
  std::snprintf(text, sizeof text, "%s (%s, 0x%08lx, 0x%08lx): %d references, %d parameter blocks", classNameOf(obj).c_str(),
                super ? super : "?", obj->ClassID().PartA(), obj->ClassID().PartB(), obj->NumRefs(), obj->NumParamBlocks());
  out << pad << text << "\n";
  for (int i = 0; i < obj->NumParamBlocks(); i++) {
    IParamBlock2* b = obj->GetParamBlock(i);
    if (!b) {
      out << pad << "  block " << i << ": none\n";
      continue;
    }
    ParamBlockDesc2* desc = b->GetDesc();
    out << pad << "  block " << i << " id " << int(b->ID()) << " \"" << desc->int_name << "\" (" << b->NumParams()
        << " parameters)\n";
    // Objects to descend into are gathered while the parameters print and dumped after the block,
    // so their lines do not break into a parameter's own line.
    std::vector<ReferenceTarget*> nested;
    for (int p = 0; p < desc->Count(); p++) {
      const ParamDef& d = desc->paramDef(p);
      out << pad << "    " << d.ID << " \"" << d.int_name << "\" " << typeName(d.type) << (isTab(d.type) ? "[]" : "")
          << " = ";
      int n = b->Count(d.ID);
      if (isTab(d.type)) out << "[";
      for (int k = 0; k < n; k++) {
        if (k) out << "; ";
        printValue(b, d, k, out);
        // Nodes are left at their names; going into them would pull the scene into the dump.
        if (isRef(d.type) && base(d.type) != TYPE_INODE)
          if (ReferenceTarget* r = b->GetReferenceTarget(d.ID, 0, k)) nested.push_back(r);
      }
      if (isTab(d.type)) out << "]";
      // One mark covers the whole parameter, so the search ends at the first animated element.
      for (int k = 0; k < n; k++)
        if (b->IsAnimated(d.ID, k)) {
          out << " (animated)";
          break;
        }
      if (ranges && d.hasRange) {
        // Nine significant digits are enough to tell any two floats apart, where %g would round to
        // six.
        std::snprintf(text, sizeof text, " range %.9g..%.9g", d.rangeLow, d.rangeHigh);
        out << text;
      }
      out << "\n";
    }
    // Parameters are printed four columns in, so six puts the nested header two columns below
    // them. An object held by two parameters is dumped once for each.
    for (ReferenceTarget* r : nested) dumpHostObject(r, out, indent + 6, ranges);
  }
}
