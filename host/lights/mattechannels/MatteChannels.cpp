/*
 * Produces a colour per sample whose red, green and blue are separate mattes, and adds it to the
 * element's channel buffer. Attaching puts the element at the head of the shader chain, the
 * parameter update caches ids, switches and render-id tables, and shading then reads just those
 * caches. Scripts and loading change the node lists alone, so their edits reach the image at the
 * next parameter update. Saving and loading keep each list in its own chunk.
 */
#include "host/lights/mattechannels/MatteChannels.h"

#include "host/lights/mattechannels/MatteSample.h"
#include "platform/core/TeskChannelBuffer.h"
#include "platform/host/sdk/ClassDesc2.h"
#include "platform/host/sdk/ILoad.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/ISave.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/NameChunk.h"
#include "platform/host/sdk/NameTab.h"

#include <algorithm>
#include <new>

using TUtils::TRenderer;
using TUtils::TeskContext;
using TUtils::TeskChannelBuffer;
using TUtils::channelBufferOf;
using TUtils::runDefaultShading;
using TUtils::mattePropertiesSet;
using TUtils::hitMaterialId;
using TUtils::hitObjectId;
using TUtils::hitRenderId;
using TUtils::TeskRenderElement;

namespace {

// The library's one description of the mixin, owned by the element's class descriptor.
FPInterfaceDesc& mixinDesc() {
  static FPInterfaceDesc d = [] {
    FPInterfaceDesc desc(multiMatteInterfaceID(), "TeskMultiMatte", nullptr, FP_MIXIN);
    desc.AppendProperty(mm_getRedList, mm_setRedList, "redList", TYPE_INODE_TAB);
    desc.AppendProperty(mm_getGreenList, mm_setGreenList, "greenList", TYPE_INODE_TAB);
    desc.AppendProperty(mm_getBlueList, mm_setBlueList, "blueList", TYPE_INODE_TAB);
    desc.AppendProperty(mm_getRedListType, mm_setRedListType, "redListType", TYPE_INT);
    desc.AppendProperty(mm_getGreenListType, mm_setGreenListType, "greenListType", TYPE_INT);
    desc.AppendProperty(mm_getBlueListType, mm_setBlueListType, "blueListType", TYPE_INT);
    return desc;
  }();
  return d;
}

// Index 0, 1, 2 means red, green, blue in these tables and equally in groups, ids and idSwitches,
// so the order must match everywhere.
constexpr USHORT kListChunks[3] = {kRedListChunk, kGreenListChunk, kBlueListChunk};
constexpr ParamID kIdParams[3] = {mm_R_gbufID, mm_G_gbufID, mm_B_gbufID};
constexpr ParamID kIdSwitchParams[3] = {mm_R_gbufIDOn, mm_G_gbufIDOn, mm_B_gbufIDOn};

// One list chunk's sub-chunks into `list`: the list itself, or an older
// file's name table, found by name in the scene; the first failure.
IOResult loadListChunk(ILoad* iload, ExclList& list) {
  IOResult r;
  while ((r = iload->OpenChunk()) == IO_OK) {
    // Chunks with another id are opened and closed unread, so they do not stop the load.
    if (iload->CurChunkID() == kExclListChunk) r = list.Load(iload);
    else if (iload->CurChunkID() == kNameTabChunk) {
      NameTab names;
      r = names.Load(iload);
      if (r == IO_OK)
        if (Interface* core = GetCOREInterface()) core->ConvertNameTabToExclList(&names, &list);
    }
    // The chunk is closed even after a failed read, which keeps opens and closes paired; the
    // read's own error is reported first.
    const IOResult closed = iload->CloseChunk();
    if (r != IO_OK) return r;
    if (closed != IO_OK) return closed;
  }
  return r == IO_END ? IO_OK : r;
}

}  // namespace

MultiMatteInterface::MultiMatteInterface(ClassDesc2* cd, const MCHAR* title) : TeskRenderElement(cd, title) {
  // Elements share one class descriptor, so the mixin is added by the first element only; later
  // ones find it there.
  if (cd && !cd->GetInterface(multiMatteInterfaceID())) {
    mixinDesc().cd = cd;
    cd->AddInterface(&mixinDesc());
  }
  // Lists start as include lists. An empty include table selects nothing, while an empty exclude
  // table would select every sample.
  for (MatteListGroup& g : groups) g.nodes.SetFlag(NT_INCLUDE, TRUE);
}

MultiMatteInterface::~MultiMatteInterface() = default;

FPInterfaceDesc* MultiMatteInterface::GetDesc() { return &mixinDesc(); }

BaseInterface* MultiMatteInterface::GetInterface(Interface_ID id) {
  if (id == multiMatteInterfaceID()) return static_cast<FPMixinInterface*>(this);
  return TeskRenderElement::GetInterface(id);
}

// Function ids come in blocks of four per channel: fid / 4 picks the channel, fid % 4 the
// operation. mm_setBlueList is 9, giving channel 2 and operation 1. Renumbering the enum breaks
// this.
FPStatus MultiMatteInterface::_dispatch_fn(FunctionID fid, TimeValue, FPValue& result, FPParams* p) {
  if (fid < mm_getRedList || fid > mm_setBlueListType) return FPS_NO_SUCH_FUNCTION;
  ExclList& list = groups[fid / 4].nodes;
  switch (fid % 4) {
    case 0: {  // the list's nodes in order
      auto* nodes = new (std::nothrow) std::vector<INode*>;
      if (!nodes) {
        result = FPValue();
        break;
      }
      for (int i = 0; i < list.Count(); i++) nodes->push_back(list[i]);
      result = FPValue::Nodes(*nodes);
      delete nodes;
      break;
    }
    case 1:
      // A missing or wrongly typed argument leaves the list as it was, and the call still returns
      // FPS_OK.
      if (p && !p->empty() && (*p)[0].type == TYPE_INODE_TAB) {
        const std::vector<INode*>& nodes = (*p)[0].nodes;
        list.SetCount(int(nodes.size()));
        for (size_t i = 0; i < nodes.size(); i++) list.Set(int(i), nodes[i]);
      }
      break;
    case 2:
      result = FPValue::Int(list.TestFlag(NT_INCLUDE) ? 1 : 0);
      break;
    default:
      // Any nonzero value means include, so a script that sets 5 reads back 1.
      if (p && !p->empty() && (*p)[0].type == TYPE_INT) list.SetFlag(NT_INCLUDE, (*p)[0].i != 0 ? TRUE : FALSE);
      break;
  }
  return FPS_OK;
}

MatteChannels::MatteChannels(ClassDesc2* cd, const MCHAR* title) : MultiMatteInterface(cd, title) {}

MatteChannels::~MatteChannels() = default;

void MatteChannels::attachToRenderer(TRenderer* renderer) {
  TeskRenderElement::attachToRenderer(renderer);
  if (!renderer) return;
  // The old head must be saved before it is replaced; otherwise the element would become its own
  // successor and shade would recurse without end.
  nextShader = renderer->intersectionShader;
  renderer->intersectionShader = this;
}

void MatteChannels::readOptions() {
  TeskRenderElement::readOptions();
  // Without a parameter block the cached values stay as they are, but the render-id tables are
  // still rebuilt below.
  if (pblock) {
    useMaterialId = pblock->GetInt(mm_MatID, 0);
    for (int c = 0; c < 3; c++) {
      ids[c] = pblock->GetInt(kIdParams[c], 0);
      idSwitches[c] = pblock->GetInt(kIdSwitchParams[c], 0);
    }
    affectMatte = pblock->GetInt(mm_affect_matte_objects, 0);
  }
  for (MatteListGroup& g : groups) hostkit::buildRenderIdList(g.nodes, g.renderIds);
}

void MatteChannels::shade(TeskContext& rc) {
  // The rest of the chain runs first, because the transparency read below is a result of that
  // shading.
  if (nextShader) nextShader->shade(rc);
  else runDefaultShading(rc);
  TeskChannelBuffer* buffer = channelBufferOf(rc);
  if (!buffer) return;
  if (mattePropertiesSet(rc) && !affectMatte) return;
  const int rid = hitRenderId(rc);
  // One id serves all three channels, so the material switch cannot be set per colour.
  const int id = useMaterialId ? hitMaterialId(rc) : hitObjectId(rc);
  const TUtils::Color& t = rc.mtlresult.transparency;
  // Opacity is taken per component and clamped at zero: transparency 0.25 gives 0.75, and 1.5
  // gives 0. With ids 1, 2, 3 switched on and empty include lists, an opaque sample of id 2 yields
  // (0, 1, 0).
  const TUtils::Color value(selects(0, rid, id) ? std::max(0.0f, 1 - t.r) : 0.0f,
                    selects(1, rid, id) ? std::max(0.0f, 1 - t.g) : 0.0f,
                    selects(2, rid, id) ? std::max(0.0f, 1 - t.b) : 0.0f);
  buffer->add(channelIndex, &value);
}

IOResult MatteChannels::Save(ISave* isave) {
  // The name is refreshed before the base saves, so a renamed element does not store its old name.
  name = CStr(ElementName());
  IOResult r = SpecialFX::Save(isave);
  if (r != IO_OK) return r;
  for (int c = 0; c < 3; c++) {
    isave->BeginChunk(kListChunks[c]);
    isave->BeginChunk(kExclListChunk);
    r = groups[c].nodes.Save(isave);
    // Both nested chunks are closed before the result is tested, so a failed list still leaves the
    // chunk levels balanced.
    isave->EndChunk();
    isave->EndChunk();
    if (r != IO_OK) return r;
  }
  return IO_OK;
}

// The effect's name chunk and the list chunks share the level: one pass
// reads both (the effect's own reader would take the whole level).
IOResult MatteChannels::Load(ILoad* iload) {
  IOResult r;
  while ((r = iload->OpenChunk()) == IO_OK) {
    const USHORT id = iload->CurChunkID();
    IOResult read = IO_OK;
    if (id == kNameChunk) {
      char* s = nullptr;
      read = iload->ReadCStringChunk(&s);
      if (read == IO_OK) name = CStr(s);
    }
    // At most one list matches; an unknown chunk matches none, keeps IO_OK and is skipped.
    for (int c = 0; c < 3; c++)
      if (id == kListChunks[c]) read = loadListChunk(iload, groups[c].nodes);
    const IOResult closed = iload->CloseChunk();
    if (read != IO_OK) return read;
    if (closed != IO_OK) return closed;
  }
  // IO_END is the normal end of the level; any other code that stopped the loop is a real error.
  return r == IO_END ? IO_OK : r;
}
