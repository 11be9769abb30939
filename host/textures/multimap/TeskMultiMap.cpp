/*
 * Keeps rows of colours and textures in a parameter block and, at a shading point, picks one row
 * by ID and lays its texture over its colour. Edits go to the block; its change message makes the
 * cache stale and refreshes an open rollout. Update must run before the evaluations: it copies the
 * block into flat arrays and a table sorted by ID, which lookup searches and choice reads for
 * EvalColor, EvalMono and EvalNormalPerturb. On loading, the block is filled first and proc then
 * moves an older layout's values into the rows.
 */
#include "host/textures/multimap/TeskMultiMap.h"

#include "host/textures/multimap/MultiMapDialog.h"

#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/ILoad.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/ISave.h"
#include "platform/host/sdk/RemapDir.h"
#include "platform/host/sdk/ShadeContext.h"

#include <algorithm>
#include <cstdio>

namespace {

// Saved scenes contain these IDs, so they must not change. Load would pass over a version chunk
// with another ID and leave formatVersion at 0, and proc would then write the older slots over the
// first 20 rows.
constexpr USHORT kVersionChunk = 0x0100, kBaseChunk = 0x4000;
constexpr float kNoStrength = 1e-12f;
const Color kRowColor(0.5f, 0.5f, 0.5f);

}  // namespace

// With loading set, pblock stays null until SetReference receives a block, which is why
// rowCountOfBlock tests it.
TeskMultiMap::TeskMultiMap(BOOL loading) {
  if (loading) return;
  classDesc()->MakeAutoParamBlocks(this);
  const int n = rowCountOfBlock();
  for (int i = 0; i < n; i++) {
    // IDs start at 1 to match mtlNum + 1 in lookup. With 20 rows the greys fall in steps of 0.05,
    // from 1.0 at index 0 to 0.05 at index 19.
    pblock->SetValue(mm_texmap_id, 0, i + 1, i);
    const float grey = 1.0f - float(i) / float(n);
    pblock->SetValue(mm_texmap_color, 0, Color(grey, grey, grey), i);
  }
  // The script names of the first rows' entries: id_1 ... texmap_mult_20.
  const struct {
    const char* prefix;
    ParamID id;
  } aliases[] = {{"id", mm_texmap_id}, {"color", mm_texmap_color}, {"texmap", mm_texmap},
                 {"texmap_on", mm_texmap_mapOn}, {"texmap_mult", mm_texmap_mult}};
  for (int i = 0; i < n; i++)
    for (const auto& a : aliases) {
      char name[32];
      std::snprintf(name, sizeof name, "%s_%d", a.prefix, i + 1);
      // Alias names count from 1 and table indices from 0, so texmap_mult_20 is the entry at index
      // 19.
      pblock->DefineParamAlias(name, a.id, i);
    }
}

// An open dialog outlives its map only as an empty shell.
TeskMultiMap::~TeskMultiMap() {
  if (auto* dlg = static_cast<SkelTexParamDlg*>(texDadMgr.dialog())) dlg->map = nullptr;
}

ParamDlg* TeskMultiMap::CreateParamDlg(HWND editorWindow, IMtlParams* imp) {
  materialEditorWindow = editorWindow;
  if (!pblock || !imp) return nullptr;
  return new SkelTexParamDlg(this, editorWindow, imp);
}

BaseInterface* TeskMultiMap::GetInterface(Interface_ID id) {
  if (id == teskMultiMapInterfaceID()) return static_cast<TeskMultiMapFPInterface*>(this);
  return Texmap::GetInterface(id);
}

Class_ID TeskMultiMap::ClassID() { return classDesc()->ClassID(); }

// The block takes position 0, which shifts the sub-textures by one: position 1 is the default's
// texture and position 2 is the row at index 0.
Animatable* TeskMultiMap::SubAnim(int i) { return i == 0 ? static_cast<Animatable*>(pblock) : GetSubTexmap(i - 1); }

CStr TeskMultiMap::SubAnimName(int i) { return i == 0 ? CStr("Parameters") : GetSubTexmapSlotName(i - 1); }

void TeskMultiMap::SetReference(int i, RefTargetHandle t) {
  // The class is tested before the cast; a target of another kind leaves pblock as it was, while
  // null is accepted so that the reference can be cleared.
  if (i == 0 && (!t || t->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID)) pblock = static_cast<IParamBlock2*>(t);
}

Texmap* TeskMultiMap::GetSubTexmap(int i) {
  if (!pblock) return nullptr;
  if (i == 0) return pblock->GetTexmap(mm_default_texmap);
  if (i < 1 || i > rowCountOfBlock()) return nullptr;
  // A disabled row answers null although its texture stays in the block. SetSubTexmap does not
  // look at the switch, so a texture can be stored in a disabled row and appears here once the row
  // is enabled.
  return pblock->GetInt(mm_texmap_on, 0, i - 1) ? pblock->GetTexmap(mm_texmap, 0, i - 1) : nullptr;
}

void TeskMultiMap::SetSubTexmap(int i, Texmap* m) {
  if (!pblock) return;
  if (i == 0) pblock->SetValue(mm_default_texmap, 0, m);
  else if (i >= 1 && i <= rowCountOfBlock()) pblock->SetValue(mm_texmap, 0, m, i - 1);
}

CStr TeskMultiMap::GetSubTexmapSlotName(int i) {
  if (i == 0) return CStr("Default");
  if (i < 1 || i > rowCountOfBlock()) return CStr("???");
  CStr s;
  s.printf("Tex%i", i);
  return s;
}

IOResult TeskMultiMap::Save(ISave* isave) {
  isave->BeginChunk(kVersionChunk);
  ULONG n = 0;
  const int32_t version = formatVersion;
  IOResult r = isave->Write(&version, sizeof version, &n);
  // The chunk is closed before the result is tested, so that a failed write does not leave it
  // open.
  isave->EndChunk();
  if (r != IO_OK) return r;
  isave->BeginChunk(kBaseChunk);
  r = MtlBase::Save(isave);
  isave->EndChunk();
  return r;
}

IOResult TeskMultiMap::Load(ILoad* iload) {
  iload->RegisterPostLoadCallback(this);
  // A scene without a version chunk leaves this 0 in place, and proc takes it as the sign to
  // convert.
  formatVersion = 0;
  IOResult r;
  while ((r = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == kVersionChunk) {
      int32_t version = 0;
      ULONG n = 0;
      r = iload->Read(&version, sizeof version, &n);
      formatVersion = version;
    } else if (iload->CurChunkID() == kBaseChunk) {
      r = MtlBase::Load(iload);
    }
    if (r != IO_OK) return r;
    // A chunk with any other ID leaves r at IO_OK and is passed over by closing it.
    if ((r = iload->CloseChunk()) != IO_OK) return r;
  }
  return r == IO_END ? IO_OK : r;
}

void TeskMultiMap::proc(ILoad*) {
  if (pblock && formatVersion < 1) {
    const int rows = rowCountOfBlock();
    // Slot k fills the row at index k - 1: slot 3 is read from parameters 15 to 19 and written to
    // index 2. Strengths stay in percent here because Update does the division.
    for (int k = 1; k <= kMultiMapLegacySlots && k <= rows; k++) {
      Interval iv = FOREVER;
      int id = 0, on = 1;
      Color c;
      float mult = 100;
      ReferenceTarget* map = nullptr;
      pblock->GetValue(legacySlotParam(k, 0), 0, id, iv);
      pblock->GetValue(legacySlotParam(k, 1), 0, c, iv);
      pblock->GetValue(legacySlotParam(k, 2), 0, map, iv);
      pblock->GetValue(legacySlotParam(k, 3), 0, on, iv);
      pblock->GetValue(legacySlotParam(k, 4), 0, mult, iv);
      pblock->SetValue(mm_texmap_id, 0, id, k - 1);
      pblock->SetValue(mm_texmap_color, 0, c, k - 1);
      pblock->SetValue(mm_texmap, 0, map, k - 1);
      pblock->SetValue(mm_texmap_mapOn, 0, on, k - 1);
      pblock->SetValue(mm_texmap_mult, 0, mult, k - 1);
    }
  }
  // Marks the rows as the valid data, so that a second call cannot overwrite them with the slots
  // again.
  formatVersion = 1;
}

RefResult TeskMultiMap::NotifyRefChanged(Interval, RefTargetHandle target, PartID&, RefMessage message) {
  // Only the cache's interval is dropped here; the rebuild waits for the next Update.
  if (message == REFMSG_CHANGE) validity = NEVER;
  // A row table changed: the open rollout shows it.
  if (message == REFMSG_CHANGE && target == pblock && pblock && pblock->LastNotifyParamID() >= mm_texmap_on &&
      pblock->LastNotifyParamID() <= mm_texmap_mult)
    updateRowControls(this);
  return REF_SUCCEED;
}

ReferenceTarget* TeskMultiMap::Clone(RemapDir& remap) {
  auto* copy = new TeskMultiMap(FALSE);
  *static_cast<MtlBase*>(copy) = *this;
  BaseClone(this, copy, remap);
  // The constructor has already made a block with default rows; the clone of this map's block
  // takes its place. The copy's cached arrays are still empty, so its validity must be NEVER to
  // make the next Update fill them.
  copy->ReplaceReference(0, remap.CloneRef(pblock));
  copy->validity = NEVER;
  return copy;
}

void TeskMultiMap::Reset() {
  validity = NEVER;
  classDesc()->Reset(this, TRUE, TRUE);
}

Interval TeskMultiMap::Validity(TimeValue t) {
  Interval scratch = FOREVER;
  // The stored interval may be stale or belong to another time, so Update brings it up to date for
  // t before it is returned.
  Update(t, scratch);
  return validity;
}

void TeskMultiMap::Update(TimeValue t, Interval& valid) {
  if (!validity.InInterval(t) && pblock) {
    // Each GetValue and each texture's Update below narrows this interval to the time for which
    // its result holds. It has to start at FOREVER, since narrowing NEVER would leave it empty and
    // force a rebuild on every call.
    validity = FOREVER;
    ReferenceTarget* target = nullptr;
    pblock->GetValue(mm_from_id, t, idSource, validity);
    pblock->GetValue(mm_default_texmap, t, target, validity);
    pblock->GetValue(mm_default_texmap_on, t, defaultTexmapOn, validity);
    pblock->GetValue(mm_default_texmap_mult, t, defaultMult, validity);
    pblock->GetValue(mm_default_color, t, defaultColor, validity);
    defaultTexmap = target && target->SuperClassID() == TEXMAP_CLASS_ID ? static_cast<Texmap*>(target) : nullptr;
    defaultMult /= 100.0f;
    // A texture that is switched off or has no strength is cached as null, so it is neither
    // updated nor evaluated and the plain colour remains.
    if (!defaultTexmapOn || defaultMult == 0) defaultTexmap = nullptr;
    if (defaultTexmap) defaultTexmap->Update(t, validity);
    rowCount = rowCountOfBlock();
    const size_t n = size_t(rowCount);
    idTable.assign(n, IdEntry{0, 0});
    rowEnabled.assign(n, 0), rowMapOn.assign(n, 0), rowIds.assign(n, 0);
    rowTexmaps.assign(n, nullptr), rowMults.assign(n, 0.0f), rowColors.assign(n, Color());
    // The limits start reversed, so with no rows lookup refuses every ID; each row then widens
    // them.
    minId = 2147483647, maxId = -2147483647 - 1;
    for (int i = 0; i < rowCount; i++) {
      const size_t r = size_t(i);
      ReferenceTarget* map = nullptr;
      pblock->GetValue(mm_texmap_on, t, rowEnabled[r], validity, i);
      pblock->GetValue(mm_texmap_id, t, rowIds[r], validity, i);
      pblock->GetValue(mm_texmap, t, map, validity, i);
      pblock->GetValue(mm_texmap_color, t, rowColors[r], validity, i);
      pblock->GetValue(mm_texmap_mult, t, rowMults[r], validity, i);
      pblock->GetValue(mm_texmap_mapOn, t, rowMapOn[r], validity, i);
      // Disabled rows are entered too, which is why lookup still has to test rowEnabled after its
      // search.
      idTable[r] = {rowIds[r], i};
      maxId = std::max(maxId, rowIds[r]);
      minId = std::min(minId, rowIds[r]);
      rowMults[r] /= 100.0f;
      rowTexmaps[r] = map && map->SuperClassID() == TEXMAP_CLASS_ID ? static_cast<Texmap*>(map) : nullptr;
      if (!rowMapOn[r] || rowMults[r] == 0) rowTexmaps[r] = nullptr;
      if (rowTexmaps[r]) rowTexmaps[r]->Update(t, validity);
    }
    // Stable, so that of several rows with one ID the first in row order answers.
    std::stable_sort(idTable.begin(), idTable.end(), [](const IdEntry& a, const IdEntry& b) { return a.id < b.id; });
  }
  // This stands outside the rebuild because the caller's interval must also be narrowed when the
  // cache is reused.
  valid &= validity;
}

int TeskMultiMap::lookup(ShadeContext& sc) const {
  if (GetGBufferID() != 0) sc.SetGBufferID(int(GetGBufferID()));
  int id = 0;
  // mtlNum counts from 0, so a face with mtlNum 4 looks for ID 5. Without a node the object ID
  // stays 0, which a row may also carry.
  if (idSource == 0) id = sc.mtlNum + 1;
  else if (INode* node = sc.Node()) id = int(node->GetGBufID());
  if (id < minId || id > maxId) return -1;
  // The search relies on the sort in Update and lands on the first entry of equal IDs.
  auto it = std::lower_bound(idTable.begin(), idTable.end(), id, [](const IdEntry& e, int key) { return e.id < key; });
  if (it == idTable.end() || it->id != id) return -1;
  return rowEnabled[size_t(it->row)] ? it->row : -1;
}

void TeskMultiMap::choice(int row, Color& c, Texmap*& map, float& mult) const {
  if (row >= 0) {
    c = rowColors[size_t(row)], map = rowTexmaps[size_t(row)], mult = rowMults[size_t(row)];
  } else {
    c = defaultColor, map = defaultTexmap, mult = defaultMult;
  }
}

AColor TeskMultiMap::EvalColor(ShadeContext& sc) {
  Color c;
  Texmap* map;
  float m;
  choice(lookup(sc), c, map, m);
  if (!map || m < kNoStrength) return AColor(c, 1.0f);
  const AColor tex = map->EvalColor(sc);
  const float a = std::clamp(tex.a, 0.0f, 1.0f);
  // The texture's colour counts as already multiplied by its alpha, so only the row's colour is
  // reduced by a * m. With c.r 0.8, tex.r 0.2, alpha 0.5 and m 0.5, keep is 0.75 and the red is
  // 0.6 + 0.1 = 0.7.
  const float keep = 1.0f - a * m;
  return AColor(c.r * keep + std::max(tex.r, 0.0f) * m, c.g * keep + std::max(tex.g, 0.0f) * m,
                c.b * keep + std::max(tex.b, 0.0f) * m, 1.0f);
}

float TeskMultiMap::EvalMono(ShadeContext& sc) {
  Color c;
  Texmap* map;
  float m;
  choice(lookup(sc), c, map, m);
  const float g = (c.r + c.g + c.b) / 3.0f;
  if (!map || m < kNoStrength) return g;
  // Alpha plays no part here: grey 0.6 under a texture value of 1.0 at strength 0.25 gives 0.45 +
  // 0.25 = 0.7.
  return g * (1.0f - m) + map->EvalMono(sc) * m;
}

Point3 TeskMultiMap::EvalNormalPerturb(ShadeContext& sc) {
  Color c;
  Texmap* map;
  float m;
  choice(lookup(sc), c, map, m);
  if (!map || m < kNoStrength) return Point3(0, 0, 0);
  return map->EvalNormalPerturb(sc) * m;
}

void TeskMultiMap::addRows(int n) {
  if (!pblock || n <= 0) return;
  const int rows = rowCountOfBlock();
  int next = 0;
  for (int i = 0; i < rows; i++) next = std::max(next, pblock->GetInt(mm_texmap_id, 0, i));
  const ParamID tables[] = {mm_texmap_on, mm_texmap_id, mm_texmap_color, mm_texmap, mm_texmap_mult, mm_texmap_mapOn};
  // All six tables grow by the same amount, because a row is one index across them and Update
  // reads each of them up to the count of mm_texmap_id.
  for (ParamID id : tables) pblock->SetCount(id, rows + n);
  for (int i = rows; i < rows + n; i++) {
    // With a largest ID of 20, three new rows get 21, 22 and 23. At kMultiMapMaxId the number
    // stops rising and further rows share that ID.
    if (next < kMultiMapMaxId) next++;
    pblock->SetValue(mm_texmap_on, 0, 1, i);
    pblock->SetValue(mm_texmap_id, 0, next, i);
    pblock->SetValue(mm_texmap_color, 0, kRowColor, i);
    pblock->SetValue(mm_texmap, 0, static_cast<ReferenceTarget*>(nullptr), i);
    pblock->SetValue(mm_texmap_mult, 0, 100.0f, i);
    pblock->SetValue(mm_texmap_mapOn, 0, 1, i);
  }
}

namespace {

// Removes n entries at `index` from one table of the block, keeping the others' values.
void deleteEntries(IParamBlock2* pb, ParamID id, int index, int n) {
  const int count = pb->Count(id);
  if (index < 0 || n <= 0 || index >= count) return;
  n = std::min(n, count - index);
  const int type = ParamTypeTraits::base(pb->GetParameterType(id));
  // Later entries move down in ascending order, so none is overwritten before it is read. With 5
  // entries, index 1 and n 2, entries 3 and 4 go to 1 and 2, and the count becomes 3.
  for (int i = index; i + n < count; i++) {
    Interval iv = FOREVER;
    if (type == TYPE_TEXMAP) {
      ReferenceTarget* r = nullptr;
      pb->GetValue(id, 0, r, iv, i + n);
      pb->SetValue(id, 0, r, i);
    } else if (type == TYPE_RGBA) {
      // Animated colours keep their keys only at time 0 here: rows are moved by value.
      Color c;
      pb->GetValue(id, 0, c, iv, i + n);
      pb->SetValue(id, 0, c, i);
    } else if (type == TYPE_FLOAT) {
      float f = 0;
      pb->GetValue(id, 0, f, iv, i + n);
      pb->SetValue(id, 0, f, i);
    } else {
      int v = 0;
      pb->GetValue(id, 0, v, iv, i + n);
      pb->SetValue(id, 0, v, i);
    }
  }
  pb->SetCount(id, count - n);
}

}  // namespace

void TeskMultiMap::deleteRows(int index, int n) {
  if (!pblock) return;
  for (ParamID id : {mm_texmap_on, mm_texmap_id, mm_texmap_color, mm_texmap, mm_texmap_mapOn, mm_texmap_mult})
    deleteEntries(pblock, id, index, n);
}

void TeskMultiMap::deleteUnusedRows() {
  if (!pblock) return;
  for (int i = 0; i < rowCountOfBlock();) {
    // After a deletion the next row has moved to index i, so i advances only past a row that is
    // kept.
    if (pblock->GetInt(mm_texmap_on, 0, i)) i++;
    else deleteRows(i, 1);
  }
}

void TeskMultiMap::addSubtex(int count) {
  const int rows = rowCountOfBlock();
  // Scripts can fill the table up to kMultiMapMaxScriptRows: with 250 rows a request for 10 adds
  // 5. At or above the limit the count becomes zero or negative, which addRows ignores.
  if (count + rows >= kMultiMapMaxScriptRows + 1) count = kMultiMapMaxScriptRows - rows;
  addRows(count);
  updateRowControls(this);
}

void TeskMultiMap::deleteSubtex(FPParams* args) {
  if (!args || args->empty() || args->size() > 2) return;
  const FPValue& first = (*args)[0];
  const int rows = rowCountOfBlock();
  if (first.type != TYPE_INT || first.i < 1 || first.i > rows) return;
  int n = 1;
  if (args->size() == 2) {
    if ((*args)[1].type != TYPE_INT) return;
    n = (*args)[1].i;
  }
  // Scripts count rows from 1. With 20 rows, a first row of 18 and a count of 10, n becomes 3 and
  // deletion starts at index 17. A count of zero or less deletes nothing.
  n = std::min(n, rows - first.i + 1);
  if (n > 0) deleteRows(first.i - 1, n);
  updateRowControls(this);
}

void TeskMultiMap::deleteUnused() {
  deleteUnusedRows();
  updateRowControls(this);
}

FPStatus TeskMultiMapFPInterface::_dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams* p) {
  switch (fid) {
    case mm_getTexmapNum: result = FPValue::Int(getTexmapNum()); return FPS_OK;
    // A call without arguments counts as 0, which adds no rows.
    case mm_addSubtex: addSubtex(p && !p->empty() ? (*p)[0].i : 0); return FPS_OK;
    case mm_deleteSubtex: deleteSubtex(p); return FPS_OK;
    case mm_deleteUnused: deleteUnused(); return FPS_OK;
    default: return FPS_NO_SUCH_FUNCTION;
  }
}
