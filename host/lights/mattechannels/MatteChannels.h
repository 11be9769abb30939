// MatteChannels, the render element "MultiMatteElement" (internal name
// "MatteChannels"): one colour channel whose red, green and blue are three
// independent mattes, each 1 for the samples its own rule selects,
// weighted by the sample's opacity. A rule is an id (the object's G-buffer
// id, or for all three the material id) with its switch, and a node list,
// an include or exclude list, which the parameter update turns into the
// sorted render ids of its nodes (RenderIdList: groups through their
// members, null and render-hidden nodes left out). The element registers
// the base's own channel (no colour mapping, type channelTypeElement) and
// heads the renderer's intersection-shader chain.
//
// MultiMatteInterface is its base with the three node lists, published to
// scripts as the mixin "TeskMultiMatte" (0x21482d22, 0x2f863572): the
// properties redList, greenList, blueList (node tables) and redListType,
// greenListType, blueListType (1 include, 0 exclude).
//
// Ownership: the element owns its lists. Threads: lists, scripting,
// parameter update, Save and Load on the main thread; shade on every
// render thread at once, reading only the cached members and render-id
// tables the parameter update wrote; nothing is allocated per sample.
#pragma once
#include "host/framework/RenderIdList.h"
#include "platform/core/TeskIntersectionShader.h"
#include "platform/host/sdk/ExclList.h"
#include "platform/host/sdk/FPInterface.h"
#include "platform/host/trender/TeskRenderElement.h"

#include <algorithm>
#include <vector>

enum MatteChannelsParam : ParamID {
  mm_R_gbufIDOn = 24,
  mm_R_gbufID = 25,
  mm_G_gbufIDOn = 26,
  mm_G_gbufID = 27,
  mm_B_gbufIDOn = 28,
  mm_B_gbufID = 29,
  mm_MatID = 30,
  mm_affect_matte_objects = 32,
};

// The mixin's function ids, getter and setter of each property.
enum MultiMatteFunction : FunctionID {
  mm_getRedList = 0,
  mm_setRedList = 1,
  mm_getRedListType = 2,
  mm_setRedListType = 3,
  mm_getGreenList = 4,
  mm_setGreenList = 5,
  mm_getGreenListType = 6,
  mm_setGreenListType = 7,
  mm_getBlueList = 8,
  mm_setBlueList = 9,
  mm_getBlueListType = 10,
  mm_setBlueListType = 11,
};

inline Interface_ID multiMatteInterfaceID() { return Interface_ID(0x21482d22, 0x2f863572); }

// The chunks of a saved element: a list per channel, each holding the list
// (512) or, in older files, a name table (256).
constexpr USHORT kRedListChunk = 564, kGreenListChunk = 565, kBlueListChunk = 566;
constexpr USHORT kExclListChunk = 512, kNameTabChunk = 256;

// One colour channel's node list and the render ids built from it.
struct MatteListGroup {
  ExclList nodes;
  hostkit::RenderIdList renderIds;
};

class MultiMatteInterface : public TUtils::TeskRenderElement, public FPMixinInterface {
public:
  MultiMatteInterface(ClassDesc2* cd, const MCHAR* title);
  ~MultiMatteInterface() override;

  FPInterfaceDesc* GetDesc() override;
  using TeskRenderElement::GetInterface;
  BaseInterface* GetInterface(Interface_ID id) override;

  MatteListGroup groups[3];  // red, green, blue

protected:
  FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;
};

class MatteChannels : public MultiMatteInterface, public TUtils::TeskIntersectionShader {
public:
  MatteChannels(ClassDesc2* cd, const MCHAR* title);
  ~MatteChannels() override;

  // setupChannels: the base's channel, then the element heads the chain.
  void attachToRenderer(TUtils::TRenderer* renderer) override;
  // updateParams: the base's, the cached ids and switches, the render-id tables.
  void readOptions() override;
  void shade(TUtils::TeskContext& context) override;
  int getChannelId() override { return TUtils::channelTypeElement; }
  void mapColor(void*, int, TUtils::ColorMapper*, int, void*) override {}

  IOResult Save(ISave* isave) override;
  IOResult Load(ILoad* iload) override;
  IRenderElementParamDlg* CreateParamDialog(IRendParams* ip) override;

  // The matte of channel c (0 red, 1 green, 2 blue) for a sample of render
  // id rid and id `id`. Unlike the dirt map's test, an empty include list
  // selects nothing.
  bool selects(int c, int rid, int id) const {
    if (idSwitches[c] && id == ids[c]) return true;
    const hostkit::RenderIdList& table = groups[c].renderIds;
    const bool include = table.invert != 0;
    if (table.ids.empty()) return !include;
    return std::binary_search(table.ids.begin(), table.ids.end(), rid) == include;
  }

  TUtils::TeskIntersectionShader* nextShader = nullptr;
  int affectMatte = 1;
  int ids[3] = {1, 2, 3};
  int idSwitches[3] = {1, 1, 1};
  int useMaterialId = 0;
};

// The descriptor's class descriptor and block prepared once (the library's).
ClassDesc2* matteChannelsClassDesc();
