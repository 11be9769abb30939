// The description of one parameter block of a class: block id, internal
// name, owner class descriptor, flags and the parameters, built at library
// load from the variadic list the host defines (per parameter: id, internal
// name, type, [table size], flags, local-name string id, tagged entries,
// p_end; the block ends with a second p_end). Constructing it with an owner
// joins the owner's list. A list the parser cannot follow stops the parse and
// leaves the reason in problem(); the loader refuses such a class. Static
// objects of a library, alive until it unloads; read-only after load.
#pragma once
#include "platform/host/sdk/AColor.h"
#include "platform/host/sdk/HostTypes.h"
#include "platform/host/sdk/ParamTypes.h"
#include "platform/host/sdk/Point3.h"

#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

class ClassDesc2;
class ParamMap2UserDlgProc;
class PBAccessor;

// One parameter of a descriptor.
struct ParamDef {
  ParamID ID = -1;
  const MCHAR* int_name = "";
  int type = TYPE_FLOAT;
  int tabSize = 0;  // tables: the size of a new block's table
  int flags = 0;
  StringResID local_name = 0;
  // The default: numbers in defFloat or defInt, colours and points in defColor.
  float defFloat = 0;
  int defInt = 0;
  AColor defColor{0, 0, 0, 1};
  std::string defString;
  bool hasRange = false;
  double rangeLow = 0, rangeHigh = 0;
  // The control of the automatic rollout (ctrlType -1: none) and the map
  // id of its rollout (0 in a block of one rollout).
  int ctrlType = -1;
  int mapID = 0;
  int editType = 0;
  std::vector<int> ctrlIDs;
  float scale = 0;
  std::vector<int> listItems;
  int subtexno = -1, submtlno = -1, fileTypes = 0, refno = -1;
  int assetType = 0;  // a file name's host asset type (p_assetTypeID), 0: none
  PBAccessor* accessor = nullptr;  // p_accessor, or none
  const MCHAR* initFile = nullptr;  // p_init_file, or none (the dialog opens on the value)
};

// One rollout of a block's automatic user interface.
struct BlockRollout {
  int mapID = 0;
  int dlg_template = 0, title = 0, test_flags = 0, rollup_flags = 0;
  ParamMap2UserDlgProc* dlgProc = nullptr;
};

class ParamBlockDesc2 {
public:
  ParamBlockDesc2(BlockID id, const MCHAR* int_name, StringResID local_name, ClassDesc2* cd, int flags, ...);
  ParamBlockDesc2(const ParamBlockDesc2&) = delete;
  ParamBlockDesc2& operator=(const ParamBlockDesc2&) = delete;

  BlockID ID;
  const MCHAR* int_name;
  StringResID local_name;
  ClassDesc2* cd;
  USHORT flags;
  int ref_no = -1;  // with P_AUTO_CONSTRUCT: the block's reference number in its owner
  int dlg_template = 0, title = 0, test_flags = 0, rollup_flags = 0;
  ParamMap2UserDlgProc* dlgProc = nullptr;
  // With P_AUTO_UI its rollouts: the one of the fields above, or a
  // multi-map block's list.
  std::vector<BlockRollout> rollouts;

  int Count() const { return int(params.size()); }
  const ParamDef& paramDef(int index) const { return params[size_t(index)]; }
  ParamID IndextoID(int index) const { return index >= 0 && index < Count() ? params[size_t(index)].ID : ParamID(-1); }
  int IDtoIndex(ParamID id) const;
  // The parameter with that id, or null.
  const ParamDef* GetParamDef(ParamID id) const;
  // Changes one option of a parameter after the fact: p_default with its
  // value, as in the list (new blocks take it). False for an unknown id or tag.
  bool ParamOption(ParamID id, int tag, ...);
  // The index of the parameter with that internal name, or -1.
  int NameToIndex(const MCHAR* name) const;
  // One more parameter, its list as in the constructor's (id, internal name,
  // type, [table size], flags, local-name string id, tagged entries, p_end),
  // so that a block can be built row by row from a table; a list that does
  // not parse leaves the reason in problem() and the block takes no more.
  void AddParam(ParamID id, ...);
  // Empty when the whole list was read.
  const std::string& problem() const { return parseProblem; }

  // Set once the renderer for the host has prepared the descriptor.
  bool rendererReady = false;

private:
  // Reads one parameter's list after its id; false with the reason.
  bool parseParam(int pid, va_list& args, char* why, size_t whySize);
  std::vector<ParamDef> params;
  std::string parseProblem;
};
