// Parameter types, parameter and block flags, user-interface control types
// and the tags of a parameter block descriptor's list.
#pragma once

enum ParamType2 : int {
  TYPE_FLOAT = 0,
  TYPE_INT = 1,
  TYPE_RGBA = 2,
  TYPE_POINT3 = 3,
  TYPE_BOOL = 4,
  TYPE_ANGLE = 5,
  TYPE_PCNT_FRAC = 6,
  TYPE_WORLD = 7,
  TYPE_STRING = 8,
  TYPE_FILENAME = 9,
  TYPE_COLOR_CHANNEL = 11,
  TYPE_TIMEVALUE = 12,
  TYPE_RADIOBTN_INDEX = 13,
  TYPE_MTL = 14,
  TYPE_TEXMAP = 15,
  TYPE_BITMAP = 16,  // held as the bitmap's file name
  TYPE_INODE = 17,
  TYPE_REFTARG = 18,
  TYPE_FRGBA = 19,
  TYPE_TAB = 0x800,  // or-ed in: a table of the base type
  TYPE_FLOAT_TAB = TYPE_FLOAT | TYPE_TAB,
  TYPE_INT_TAB = TYPE_INT | TYPE_TAB,
  TYPE_RGBA_TAB = TYPE_RGBA | TYPE_TAB,
  TYPE_POINT3_TAB = TYPE_POINT3 | TYPE_TAB,
  TYPE_BOOL_TAB = TYPE_BOOL | TYPE_TAB,
  TYPE_STRING_TAB = TYPE_STRING | TYPE_TAB,
  TYPE_FILENAME_TAB = TYPE_FILENAME | TYPE_TAB,
  TYPE_MTL_TAB = TYPE_MTL | TYPE_TAB,
  TYPE_TEXMAP_TAB = TYPE_TEXMAP | TYPE_TAB,
  TYPE_INODE_TAB = TYPE_INODE | TYPE_TAB,
  TYPE_REFTARG_TAB = TYPE_REFTARG | TYPE_TAB,
  TYPE_FRGBA_TAB = TYPE_FRGBA | TYPE_TAB,
};

// Parameter flags. A transient parameter is not written to files; a file
// that holds it (from an older layout) still loads its value.
constexpr int P_ANIMATABLE = 0x1;
constexpr int P_TRANSIENT = 0x10;
// Block flags: the class descriptor builds the block with every new object
// (a reference number follows the flags); the block has an automatic
// rollout (dialog, title, test flags, rollup flags and a dialog procedure
// follow).
constexpr int P_AUTO_CONSTRUCT = 0x2;
constexpr int P_AUTO_UI = 0x4;
// With P_AUTO_UI: the block's controls lie in several rollouts (their count
// follows, then per rollout its map id, dialog, title, test flags, rollup
// flags and dialog procedure), and every p_ui entry starts with the map id
// of its rollout.
constexpr int P_MULTIMAP = 0x8;
// The most rollouts a multi-map block may list.
constexpr int kMaxBlockRollouts = 64;

enum ControlType2 : int {
  TYPE_SPINNER = 0,
  TYPE_RADIO = 1,
  TYPE_SINGLECHEKBOX = 2,
  TYPE_MULTICHEKBOX = 3,
  TYPE_COLORSWATCH = 4,
  TYPE_EDITBOX = 5,
  TYPE_CHECKBUTTON = 6,
  TYPE_PICKNODEBUTTON = 7,
  TYPE_TEXMAPBUTTON = 8,
  TYPE_MTLBUTTON = 9,
  TYPE_BITMAPBUTTON = 10,
  TYPE_FILEOPENBUTTON = 11,
  TYPE_FILESAVEBUTTON = 12,
  TYPE_INTLISTBOX = 13,
  // A node table's list box: the list, add, replace and delete buttons (0: none).
  TYPE_NODELISTBOX = 14,
};

enum EditSpinnerType : int {
  EDITTYPE_INT = 1, EDITTYPE_FLOAT = 2, EDITTYPE_UNIVERSE = 3, EDITTYPE_POS_FLOAT = 4, EDITTYPE_POS_INT = 5,
  EDITTYPE_TIME = 7,  // ticks shown as frames
};

// The spinner scale that adapts to the value (passed as a float).
constexpr float SPIN_AUTOSCALE = -1.0f;

// Tags of a descriptor's list; every value lies above the parameter ids.
enum ParamTags : int {
  p_end = 0x10000,
  p_default,     // one value: double (float types), int, const char*, Color*/AColor*/Point3*
  p_range,       // two values of the default's kind
  p_ui,          // control type, then its arguments
  p_subtexno,    // int: the parameter's sub-texture-map number
  p_submtlno,    // int: the parameter's sub-material number
  p_file_types,  // int: string resource of the file-type filter
  p_refno,       // int: the reference number of a block's reference parameter
  p_assetTypeID, // int: the host asset type of a file name
  p_accessor,    // PBAccessor*: told of every number set (PBAccessor.h)
  p_init_file,   // const MCHAR*: the path a file button's dialog opens on (read when it opens)
};

namespace ParamTypeTraits {
inline int base(int t) { return t & ~TYPE_TAB; }
inline bool isTab(int t) { return (t & TYPE_TAB) != 0; }
inline bool isFloat(int t) {
  t = base(t);
  return t == TYPE_FLOAT || t == TYPE_ANGLE || t == TYPE_PCNT_FRAC || t == TYPE_WORLD || t == TYPE_COLOR_CHANNEL;
}
inline bool isInt(int t) {
  t = base(t);
  return t == TYPE_INT || t == TYPE_BOOL || t == TYPE_TIMEVALUE || t == TYPE_RADIOBTN_INDEX;
}
inline bool isTriple(int t) { return base(t) == TYPE_RGBA || base(t) == TYPE_POINT3; }
inline bool isColor4(int t) { return base(t) == TYPE_FRGBA; }
inline bool isString(int t) { return base(t) == TYPE_STRING || base(t) == TYPE_FILENAME || base(t) == TYPE_BITMAP; }
inline bool isRef(int t) {
  t = base(t);
  return t == TYPE_MTL || t == TYPE_TEXMAP || t == TYPE_INODE || t == TYPE_REFTARG;
}
inline bool isKnown(int t) {
  return isFloat(t) || isInt(t) || isTriple(t) || isColor4(t) || isString(t) || isRef(t);
}
}  // namespace ParamTypeTraits
