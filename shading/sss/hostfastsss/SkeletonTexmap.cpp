#include "shading/sss/hostfastsss/SkeletonTexmap.h"

#include "host/framework/HostLibrary.h"
#include "host/framework/SkelTexParamDlg.h"
#include "platform/core/ProgressCallback.h"
#include "platform/host/sdk/HostWindow.h"
#include "platform/host/sdk/IParamMap2.h"
#include "platform/host/trender/TeskProgressCallback.h"
#include "platform/host/trender/TeskShadeContext.h"

#include <cmath>
#include <optional>

namespace fastsss {

namespace {

// A texture multiplier of smaller magnitude than this (before the division
// by 100) switches its map off.
constexpr float kMapCutoff = 1e-6f;
// The rollout's algorithm list, when the rollout has one.
constexpr int kAlgorithmComboId = 1000;
constexpr const char* kTemplateTitle = "TeskFastSSS Parameters";

TUtils::Color core(const ::Color& c) { return TUtils::Color(c.r, c.g, c.b); }

// The log of the render running, else none (the host has no log of its own).
TUtils::ProgressCallback* renderLog() {
  TUtils::TeskProgressCallback* host = TUtils::getTeskProgressCallback();
  return host ? host->progress : nullptr;
}

template <class T>
void readParam(IParamBlock2* pb, ParamID id, TimeValue t, T& out, Interval& valid) {
  pb->GetValue(id, t, out, valid);
}

// A map with its switch and multiplier: the amount is the multiplier over
// 100 in every case; the map is read (and updated at t) only when on.
void readMap(IParamBlock2* pb, const FastSSSSlotDef& slot, TimeValue t, Interval& valid, Texmap*& map, float& amount,
             int& on) {
  float multiplier = 0;
  readParam(pb, slot.on, t, on, valid);
  readParam(pb, slot.multiplier, t, multiplier, valid);
  map = nullptr;
  if (std::fabs(multiplier) < kMapCutoff) on = 0;
  amount = multiplier * 0.01f;
  if (!on) return;
  map = pb->GetTexmap(slot.texmap, t);
  if (map) map->Update(t, valid);
}

// The rollout's procedure: the algorithm list's entries, when it has one.
class AlgorithmListProc : public ParamMap2UserDlgProc {
public:
  INT_PTR DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM, LPARAM) override {
    if (msg == WM_INITDIALOG)
      if (HWND list = GetDlgItem(hWnd, kAlgorithmComboId)) {
        SendMessageA(list, CB_ADDSTRING, 0, LPARAM("Naive"));
        SendMessageA(list, CB_ADDSTRING, 0, LPARAM("Fast"));
      }
    return FALSE;
  }
  void DeleteThis() override {}  // a static of the library
};

AlgorithmListProc SkelTexDlgProc;

}  // namespace

SkeletonTexmap::SkeletonTexmap() { classDesc()->MakeAutoParamBlocks(this); }

SkeletonTexmap::~SkeletonTexmap() = default;

void SkeletonTexmap::Update(TimeValue t, Interval& outValid) {
  if (!valid.InInterval(t) && pblock) {
    IParamBlock2* pb = pblock;
    Interval iv = FOREVER;
    FastSSSValues c;
    ::Color shallow, deep, back;
    float bias = 0;
    readParam(pb, fsss_trace_depth, t, c.traceDepth, iv);
    readParam(pb, fsss_subdivs, t, c.subdivs, iv);
    readMap(pb, kFastSSSSlotDefs[fsssSlotBump], t, iv, c.bumpTexmap, c.bumpAmount, c.bumpOn);
    readParam(pb, fsss_shallow_radius, t, c.shallowRadius, iv);
    readParam(pb, fsss_shallow_color, t, shallow, iv);
    readParam(pb, fsss_color_multiplier, t, c.colorExponent, iv);
    readMap(pb, kFastSSSSlotDefs[fsssSlotShallow], t, iv, c.shallowTexmap, c.shallowAmount, c.shallowOn);
    readParam(pb, fsss_diffuse_roughness, t, c.diffuseRoughness, iv);
    readParam(pb, fsss_deep_radius, t, c.deepRadius, iv);
    readParam(pb, fsss_deep_color, t, deep, iv);
    readMap(pb, kFastSSSSlotDefs[fsssSlotDeep], t, iv, c.deepTexmap, c.deepAmount, c.deepOn);
    readParam(pb, fsss_back_radius, t, c.backRadius, iv);
    readParam(pb, fsss_back_color, t, back, iv);
    readMap(pb, kFastSSSSlotDefs[fsssSlotBack], t, iv, c.backTexmap, c.backAmount, c.backOn);
    readParam(pb, fsss_bias, t, bias, iv);
    c.radialExponent = radialExponentOfBias(bias);
    readParam(pb, fsss_algorithm, t, c.algorithm, iv);
    readParam(pb, fsss_backscatter_depth, t, c.backscatterDepth, iv);
    c.shallowColor = core(shallow);
    c.deepColor = core(deep);
    c.backColor = core(back);
    // subdivs x subdivs is squared in 64 bits and bounded, so that no value
    // of the block makes a frame endless.
    if (c.algorithm == fsssNaive && naiveSamplesWanted(c.subdivs) > kMaxNaiveSamples && !subdivsWarned) {
      if (TUtils::ProgressCallback* log = renderLog()) {
        log->warning("%s: subdivs %d asks for %lld samples a point; %lld are taken\n", messageName(), c.subdivs,
                     (long long)naiveSamplesWanted(c.subdivs), (long long)kMaxNaiveSamples);
        subdivsWarned = true;
      }
    }
    state.v = c;
    valid = iv;
  }
  outValid &= valid;
}

RefResult SkeletonTexmap::NotifyRefChanged(Interval, RefTargetHandle target, PartID&, RefMessage message) {
  if (message != REFMSG_CHANGE) return REF_SUCCEED;
  valid = NEVER;
  if (target && target == pblock)
    if (auto* desc = static_cast<ClassDesc2*>(classDesc())) desc->InvalidateUI(pblock->GetDesc(), pblock->LastNotifyParamID(), -1);
  return REF_SUCCEED;
}

ParamDlg* SkeletonTexmap::CreateParamDlg(HostWindow* editor, IMtlParams* imp) {
  if (!pblock || !imp) return nullptr;
  const std::vector<hostkit::SkelTexRollout> rollouts = {{0, kTemplateTitle, &SkelTexDlgProc}};
  return new hostkit::SkelTexParamDlg(this, editor, imp, kTemplateTitle, hostkit::moduleHandle(), rollouts);
}

// The viewport's diffuse colour: the deep layer under the shallow one, at time 0.
::Color SkeletonTexmap::GetDiffuse(int, BOOL) {
  if (!pblock) return ::Color(0.0f, 0.0f, 0.0f);
  const ::Color s = pblock->GetColor(fsss_shallow_color, 0), d = pblock->GetColor(fsss_deep_color, 0);
  return ::Color(s.r + (1 - s.r) * d.r, s.g + (1 - s.g) * d.g, s.b + (1 - s.b) * d.b);
}

ULONG SkeletonTexmap::Requirements(int subMtlNum) {
  ULONG r = LocalRequirements(subMtlNum);
  for (int i : {int(fsssSlotShallow), int(fsssSlotDeep), int(fsssSlotBack)})
    if (pblock && pblock->GetInt(kFastSSSSlotDefs[i].on, 0))
      if (Texmap* m = pblock->GetTexmap(kFastSSSSlotDefs[i].texmap, 0)) r |= m->Requirements(subMtlNum);
  return r;
}

void SkeletonTexmap::renderBegin(TimeValue, TUtils::TeskRenderer* renderer) {
  Interval scratch = FOREVER;
  Update(0, scratch);
  const int rate = pblock ? pblock->GetInt(fsss_prepass_rate, 0) : -1;
  const int samples = pblock ? pblock->GetInt(fsss_interpolation_samples, 0) : 128;
  state.begin(renderer, rate, samples);
}

void SkeletonTexmap::renderEnd(TUtils::TeskRenderer* renderer) { state.end(renderer); }

TUtils::BSDFSampler* SkeletonTexmap::newBSDF(TUtils::TeskContext& rc, int) {
  // The maps see the host's shade context of this point; a request from
  // outside a host Shade gets the renderer's own around the context.
  std::optional<TUtils::TeskShadeContext> own;
  ShadeContext* sc = hostkit::hostShadeContext();
  const FastSSSValues& v = state.v;
  if (!sc && (v.shallowTexmap || v.deepTexmap || v.backTexmap)) sc = &own.emplace(rc, nullptr, 0);
  return state.lend(rc, sc);
}

}  // namespace fastsss
