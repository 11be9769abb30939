/*
 * Turns the untyped argument list of a block description into ParamDef records. The constructor
 * and AddParam both hand their va_list to parseParam, which reads a parameter's fixed head and
 * then its tagged entries, passing the list by reference to readDefault, readRange and readControl
 * so that each goes on where the last one stopped. The list carries no types or lengths of its
 * own, so the first value that does not fit ends the reading, and the reason is kept in
 * parseProblem. The lookups by id and name are linear searches over the parameters in list order.
 */
#include "platform/host/sdk/ParamBlockDesc2.h"

#include "platform/host/sdk/ClassDesc2.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The number of (edit, spinner) pairs of a spinner: one per element.
int spinnerPairs(const ParamDef& p) {
  // The table test comes first: a point table of size 2 gets 2 pairs, not 3 or 6.
  if (ParamTypeTraits::isTab(p.type)) return p.tabSize;
  return ParamTypeTraits::base(p.type) == TYPE_POINT3 ? 3 : 1;
}

// Reads one p_ui entry (after its map id in a multi-map block); false for
// a control type it does not know.
bool readControl(ParamDef& p, va_list& args, bool multiMap) {
  if (multiMap) p.mapID = va_arg(args, int);
  p.ctrlType = va_arg(args, int);
  switch (p.ctrlType) {
    case TYPE_SPINNER: {
      p.editType = va_arg(args, int);
      // Each pair is two ids, so a plain float reads 2 and a TYPE_POINT3 reads 6. A wrong count
      // here would shift every later read.
      for (int i = 0, n = spinnerPairs(p); i < 2 * n; i++) p.ctrlIDs.push_back(va_arg(args, int));
      // A float passed through "..." arrives as a double and must be read as one.
      p.scale = float(va_arg(args, double));
      return true;
    }
    case TYPE_RADIO: {
      // The button count precedes the ids, while an int list box gives its own id first and then
      // its item count.
      int n = va_arg(args, int);
      for (int i = 0; i < n; i++) p.ctrlIDs.push_back(va_arg(args, int));
      return true;
    }
    case TYPE_NODELISTBOX:
      for (int i = 0; i < 4; i++) p.ctrlIDs.push_back(va_arg(args, int));
      return true;
    case TYPE_INTLISTBOX: {
      p.ctrlIDs.push_back(va_arg(args, int));
      int n = va_arg(args, int);
      for (int i = 0; i < n; i++) p.listItems.push_back(va_arg(args, int));
      return true;
    }
    case TYPE_SINGLECHEKBOX:
    case TYPE_COLORSWATCH:
    case TYPE_EDITBOX:
    case TYPE_CHECKBUTTON:
    case TYPE_PICKNODEBUTTON:
    case TYPE_TEXMAPBUTTON:
    case TYPE_MTLBUTTON:
    case TYPE_BITMAPBUTTON:
    case TYPE_FILEOPENBUTTON:
    case TYPE_FILESAVEBUTTON:
      p.ctrlIDs.push_back(va_arg(args, int));
      return true;
    default:
      // TYPE_MULTICHEKBOX ends up here too. The number of arguments that follow is unknown, so the
      // entry cannot be skipped.
      return false;
  }
}

// Reads a p_default value of the parameter's kind.
bool readDefault(ParamDef& p, va_list& args) {
  using namespace ParamTypeTraits;
  // The type tests ignore the TYPE_TAB bit, so a table also takes a single default value.
  if (isFloat(p.type)) {
    p.defFloat = float(va_arg(args, double));
  } else if (isInt(p.type)) {
    p.defInt = va_arg(args, int);
  } else if (isString(p.type)) {
    const char* s = va_arg(args, const char*);
    p.defString = s ? s : "";
  } else if (base(p.type) == TYPE_RGBA) {
    const Color* c = va_arg(args, const Color*);
    // The colour is copied, so the caller's object may be a temporary. A null pointer keeps the
    // default already held.
    if (c) p.defColor = AColor(*c, 1.0f);
  } else if (base(p.type) == TYPE_POINT3) {
    const Point3* v = va_arg(args, const Point3*);
    if (v) p.defColor = AColor(v->x, v->y, v->z, 0.0f);
  } else if (base(p.type) == TYPE_FRGBA) {
    const AColor* c = va_arg(args, const AColor*);
    if (c) p.defColor = *c;
  } else {
    return false;  // references have no default
  }
  return true;
}

bool readRange(ParamDef& p, va_list& args) {
  // A point's range is its components' (its spinners').
  if (ParamTypeTraits::isFloat(p.type) || ParamTypeTraits::base(p.type) == TYPE_POINT3) {
    // The bounds must be written as floating-point values: 0 instead of 0.0 would be an int read
    // as a double.
    p.rangeLow = va_arg(args, double);
    p.rangeHigh = va_arg(args, double);
  } else if (ParamTypeTraits::isInt(p.type)) {
    p.rangeLow = va_arg(args, int);
    p.rangeHigh = va_arg(args, int);
  } else {
    return false;
  }
  p.hasRange = true;
  return true;
}

}  // namespace

ParamBlockDesc2::ParamBlockDesc2(BlockID id, const MCHAR* int_name, StringResID local_name, ClassDesc2* cd,
                                 int flags, ...)
    : ID(id), int_name(int_name ? int_name : ""), local_name(local_name), cd(cd), flags(USHORT(flags)) {
  va_list args;
  va_start(args, flags);
  // The optional values have a fixed order: reference number, then rollout count, then the
  // rollouts, each present only when its flags are set.
  if (flags & P_AUTO_CONSTRUCT) ref_no = va_arg(args, int);
  char why[160] = "";
  const bool multiMap = (flags & P_AUTO_UI) && (flags & P_MULTIMAP);
  int rolloutCount = (flags & P_AUTO_UI) ? 1 : 0;
  if (multiMap) rolloutCount = va_arg(args, int);
  if (rolloutCount < 0 || rolloutCount > kMaxBlockRollouts) {
    std::snprintf(why, sizeof why, "the block lists %d rollouts (0 to %d)", rolloutCount, kMaxBlockRollouts);
    // With -1 neither loop below runs, because the place where the parameters start is no longer
    // known. A count of 0 still lets them be read.
    rolloutCount = -1;
  }
  for (int r = 0; r < rolloutCount; r++) {
    BlockRollout ro;
    if (multiMap) ro.mapID = va_arg(args, int);
    ro.dlg_template = va_arg(args, int);
    ro.title = va_arg(args, int);
    ro.test_flags = va_arg(args, int);
    ro.rollup_flags = va_arg(args, int);
    ro.dlgProc = va_arg(args, ParamMap2UserDlgProc*);
    rollouts.push_back(ro);
  }
  if (!rollouts.empty()) {
    // The first rollout is mirrored in the block's own fields, so code that knows one rollout
    // works with a multi-map block too.
    dlg_template = rollouts[0].dlg_template, title = rollouts[0].title, test_flags = rollouts[0].test_flags;
    rollup_flags = rollouts[0].rollup_flags, dlgProc = rollouts[0].dlgProc;
  }
  for (; rolloutCount >= 0;) {
    int pid = va_arg(args, int);
    // The p_end test must come first, since parseParam rejects 0x10000 as an id above 0x7FFF.
    // Parameters read before a failure stay in the block.
    if (pid == p_end || !parseParam(pid, args, why, sizeof why)) break;
  }
  va_end(args);
  parseProblem = why;
  // The block joins its owner even after a failed parse, so problem() has to be consulted before
  // the parameters are relied on.
  if (cd) cd->AddParamBlockDesc(this);
}

bool ParamBlockDesc2::parseParam(int pid, va_list& args, char* why, size_t whySize) {
  const bool multiMap = (flags & P_AUTO_UI) && (flags & P_MULTIMAP);
  // The range is checked before the id is narrowed to ParamID, so that an oversized value cannot
  // pass as another id.
  if (pid < 0 || pid > 0x7FFF || GetParamDef(ParamID(pid))) {
    std::snprintf(why, whySize, "parameter id %d after parameter %d is out of range or given twice", pid,
                  params.empty() ? -1 : params.back().ID);
    return false;
  }
  ParamDef p;
  p.ID = ParamID(pid);
  const char* name = va_arg(args, const char*);
  // Only the pointer is kept, so the name's text must live as long as the descriptor.
  p.int_name = name ? name : "";
  p.type = va_arg(args, int);
  if (!ParamTypeTraits::isKnown(p.type)) {
    std::snprintf(why, whySize, "parameter %d \"%s\" has the unknown type %d", pid, p.int_name, p.type);
    return false;
  }
  // The size is in the list only for table types, which is why the type is checked first. Other
  // types keep 0.
  if (ParamTypeTraits::isTab(p.type)) p.tabSize = va_arg(args, int);
  if (p.tabSize < 0 || p.tabSize > 0xFFFF) {
    std::snprintf(why, whySize, "parameter %d \"%s\" has the table size %d", pid, p.int_name, p.tabSize);
    return false;
  }
  p.flags = va_arg(args, int);
  p.local_name = va_arg(args, int);
  bool ok = true;
  for (int tag; ok && (tag = va_arg(args, int)) != p_end;) {
    switch (tag) {
      case p_default: ok = readDefault(p, args); break;
      case p_range: ok = readRange(p, args); break;
      case p_ui: ok = readControl(p, args, multiMap); break;
      case p_subtexno: p.subtexno = va_arg(args, int); break;
      case p_submtlno: p.submtlno = va_arg(args, int); break;
      case p_file_types: p.fileTypes = va_arg(args, int); break;
      case p_refno: p.refno = va_arg(args, int); break;
      case p_assetTypeID: p.assetType = va_arg(args, int); break;
      case p_accessor: p.accessor = va_arg(args, PBAccessor*); break;
      case p_init_file: p.initFile = va_arg(args, const MCHAR*); break;
      // An unknown tag stops the parse because the size of its value is unknown.
      default: ok = false;
    }
    if (!ok) std::snprintf(why, whySize, "parameter %d \"%s\": tag %d does not fit", pid, p.int_name, tag);
  }
  if (!ok) return false;
  // The parameter is added only after its p_end was reached, so a half-read one never enters the
  // block.
  params.push_back(std::move(p));
  return true;
}

void ParamBlockDesc2::AddParam(ParamID id, ...) {
  if (!parseProblem.empty()) return;  // a list that did not parse takes no more
  va_list args;
  va_start(args, id);
  char why[160] = "";
  if (!parseParam(id, args, why, sizeof why)) parseProblem = why;
  va_end(args);
}

int ParamBlockDesc2::IDtoIndex(ParamID id) const {
  for (size_t i = 0; i < params.size(); i++)
    if (params[i].ID == id) return int(i);
  return -1;
}

bool ParamBlockDesc2::ParamOption(ParamID id, int tag, ...) {
  const int i = IDtoIndex(id);
  // Only p_default is accepted, and the value must have the type the list would use for this
  // parameter.
  if (i < 0 || tag != p_default) return false;
  va_list args;
  va_start(args, tag);
  const bool ok = readDefault(params[size_t(i)], args);
  va_end(args);
  return ok;
}

const ParamDef* ParamBlockDesc2::GetParamDef(ParamID id) const {
  int i = IDtoIndex(id);
  // The pointer leads into the vector, so a later AddParam may invalidate it.
  return i < 0 ? nullptr : &params[size_t(i)];
}

int ParamBlockDesc2::NameToIndex(const MCHAR* name) const {
  // Unlike ids, names are not checked for duplicates; the first match wins. A null name matches
  // nothing.
  for (size_t i = 0; i < params.size(); i++)
    if (name && std::strcmp(params[i].int_name, name) == 0) return int(i);
  return -1;
}
