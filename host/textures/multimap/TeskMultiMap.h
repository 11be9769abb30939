// The multi-sub texture map "TeskMultiSubTex": at a shading point it takes
// the face's material ID (mtlNum + 1) or the node's object ID, finds the
// enabled row of that ID in a table of rows (six parameter tables of one
// length: on, ID, colour, texture, texture switch, strength) and answers
// the row's colour with its texture laid over it by the strength; an ID
// without an enabled row takes the default colour and texture. It reads
// only the host's own shade context, so it evaluates alike under every
// renderer. A scripting mixin ("teskMultiMapDesc") adds, deletes and counts
// rows. Scenes of the older layout (20 fixed slots, no version chunk) are
// converted after loading.
//
// Ownership: the map owns its block (reference 0; reference 1 stays empty)
// and its cached evaluation state; an open editor dialog belongs to the editor. Threads: Update, the row operations,
// loading and the mixin on the host's main thread; the evaluations from
// every render thread at once, reading only the cached state, which only
// Update replaces.
#pragma once
#include "platform/host/sdk/FPInterface.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/DADMgr.h"
#include "platform/host/sdk/PostLoadCallback.h"
#include "platform/host/sdk/Texmap.h"

#include <vector>

enum TeskMultiMapParam : ParamID {
  mm_from_id = 0,
  mm_default_color = 1,
  mm_default_texmap = 2,
  mm_default_texmap_on = 3,
  mm_default_texmap_mult = 4,
  mm_texmap_on = 105,
  mm_texmap_id = 106,
  mm_texmap_color = 107,
  mm_texmap = 108,
  mm_texmap_mapOn = 109,
  mm_texmap_mult = 110,
};
// The older layout's slot k (1 to 20): ID, colour, texture, switch and
// strength at 5k to 5k + 4, transient.
constexpr int kMultiMapLegacySlots = 20;
inline ParamID legacySlotParam(int k, int field) { return ParamID(5 * k + field); }
constexpr int kMultiMapNewRows = 20;
constexpr int kMultiMapMaxScriptRows = 255;
constexpr int kMultiMapMaxId = 65535;

inline Interface_ID teskMultiMapInterfaceID() { return Interface_ID(0x640c397e, 0x7092138c); }
enum TeskMultiMapFunction : FunctionID { mm_getTexmapNum = 0, mm_addSubtex = 1, mm_deleteSubtex = 2, mm_deleteUnused = 3 };

// The scripting mixin; TeskMultiMap implements its four operations.
class TeskMultiMapFPInterface : public FPMixinInterface {
public:
  FPInterfaceDesc* GetDesc() override;
  virtual void addSubtex(int count) = 0;
  virtual void deleteSubtex(FPParams* args) = 0;
  virtual void deleteUnused() = 0;
  virtual int getTexmapNum() = 0;

protected:
  FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;
  ~TeskMultiMapFPInterface() = default;
};

class TeskMultiMap : public Texmap, public PostLoadCallback, public TeskMultiMapFPInterface {
public:
  explicit TeskMultiMap(BOOL loading);
  ~TeskMultiMap() override;
  static ClassDesc2* classDesc();

  using Texmap::GetInterface;
  BaseInterface* GetInterface(Interface_ID id) override;
  void GetClassName(CStr& s) override { s = CStr("TeskMultiSubTex"); }
  Class_ID ClassID() override;
  int NumSubs() override { return rowCountOfBlock() + 2; }
  Animatable* SubAnim(int i) override;
  CStr SubAnimName(int i) override;
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int i) override { return i == 0 ? pblock : nullptr; }
  IParamBlock2* GetParamBlockByID(BlockID id) override { return pblock && pblock->ID() == id ? pblock : nullptr; }
  int NumRefs() override { return 2; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? pblock : nullptr; }
  void SetReference(int i, RefTargetHandle t) override;
  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
  RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle target, PartID& partID, RefMessage message) override;
  ReferenceTarget* Clone(RemapDir& remap) override;
  void Update(TimeValue t, Interval& valid) override;
  void Reset() override;
  Interval Validity(TimeValue t) override;
  AColor EvalColor(ShadeContext& sc) override;
  float EvalMono(ShadeContext& sc) override;
  Point3 EvalNormalPerturb(ShadeContext& sc) override;

  int NumSubTexmaps() override { return rowCountOfBlock() + 1; }
  Texmap* GetSubTexmap(int i) override;
  void SetSubTexmap(int i, Texmap* m) override;
  CStr GetSubTexmapSlotName(int i) override;

  // The older layout's slots into the rows, once the scene is loaded.
  void proc(ILoad* iload) override;

  // The rows: n appended after the largest ID; n deleted from a 0-based index; the disabled ones deleted.
  void addRows(int n);
  void deleteRows(int index, int n);
  void deleteUnusedRows();

  void addSubtex(int count) override;
  void deleteSubtex(FPParams* args) override;
  void deleteUnused() override;
  int getTexmapNum() override { return rowCountOfBlock(); }

  // The material editor's rollout (MultiMapDialog.h).
  ParamDlg* CreateParamDlg(HWND editorWindow, IMtlParams* imp) override;

  int formatVersion = 1;  // 0: data still in the older layout
  IParamBlock2* pblock = nullptr;
  // For the editor: the table index of the row at position 1 (not saved),
  // the editor window the map buttons post to, and the drop manager of the
  // row buttons (pointing at the open dialog).
  int firstVisibleRow = 0;
  HWND materialEditorWindow = nullptr;
  TexDADMgr texDadMgr;

private:
  struct IdEntry {
    int id, row;
  };
  int rowCountOfBlock() { return pblock ? pblock->Count(mm_texmap_id) : 0; }
  // The row of the context's ID, or -1 for the default.
  int lookup(ShadeContext& sc) const;
  // Colour, texture and strength of a row (or the default, -1).
  void choice(int row, Color& c, Texmap*& map, float& mult) const;

  // The cached state, rebuilt by Update.
  std::vector<IdEntry> idTable;
  std::vector<int> rowEnabled, rowMapOn, rowIds;
  std::vector<Texmap*> rowTexmaps;
  std::vector<float> rowMults;
  std::vector<Color> rowColors;
  int rowCount = 0;
  int minId = 2147483647, maxId = -2147483647 - 1;
  Texmap* defaultTexmap = nullptr;
  int defaultTexmapOn = 1;
  float defaultMult = 1;
  Color defaultColor{0.5f, 0.5f, 0.5f};
  int idSource = 0;
  Interval validity = NEVER;
};
