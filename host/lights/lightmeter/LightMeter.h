// TeskLightMeter: a helper object that is a flat grid of measuring points
// (`wsegs` by `lsegs` over `width` by `length`, centred on its node). Its
// block stores the measured tables (total, direct and indirect illuminance,
// daylight factor, light directions); the viewports show them as pseudo
// colours, values and direction lines, and the report writes them to a
// CSV file. The calculation that fills the tables needs the Tesk renderer.
// Created by its descriptor and a rectangle drag; on the host heap, owned
// by its node; main thread.
#pragma once
#include "host/lights/lightmeter/CBaseComponent.h"
#include "host/lights/lightmeter/LightMeterColors.h"
#include "host/lights/lightmeter/TeskLightMeterFPInterface.h"

#include <cstdio>

// The block's parameter ids.
enum LightMeterParam : ParamID {
  lm_active = 1,
  lm_width = 2,
  lm_length = 3,
  lm_wsegs = 4,
  lm_lsegs = 5,
  lm_orient = 6,
  lm_colors = 7,
  lm_text = 8,
  lm_dispvalue = 9,
  lm_log = 11,
  lm_min = 12,
  lm_max = 13,
  lm_node_name = 14,  // the node measured last (no script name)
  lm_total = 40,
  lm_direct = 41,
  lm_indirect = 42,
  lm_daylight = 43,
  lm_total_dir = 50,
  lm_direct_dir = 51,
  lm_indirect_dir = 52,
};

// The icon's height over the grid's diagonal.
constexpr float kMeterIconHeight = 0.15f;

// The quantities `dispvalue` shows.
enum MeterQuantity { kTotal = 0, kDirect = 1, kIndirect = 2, kDaylightFactor = 3 };

// The rollout's controls (dialog 101) that the code names.
enum LightMeterControl {
  kDialogLightMeter = 101,
  kLegendBitmap = 103,
  kMinLabel = 1020,
  kMaxLabel = 1021,
  kCalculateButton = 1014,
  kSaveButton = 1015,
};

class LightMeter : public CBaseComponent, public TeskLightMeterFPInterface {
public:
  class Descriptor;
  static ClassDesc2* descriptor();

  LightMeter();

  ClassDesc2* GetDescriptor() override { return descriptor(); }
  unsigned short GetCreateKind() override { return kByParameters | kRectangle; }
  void OnCommand(int controlID) override;
  const MCHAR* GetObjectName() override { return "TeskLightMeter"; }
  BaseInterface* GetInterface(Interface_ID id) override;
  void BuildMesh(TimeValue t) override;
  BOOL OKtoDisplay(TimeValue) override { return FALSE; }
  int Display(TimeValue t, INode* node, ViewExp* vpt, int flags) override;
  void GetLocalBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) override;
  RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle target, PartID& partID, RefMessage message) override;

  // The measurement for `node`, which holds this meter (nothing without a node).
  void Calculate(INode* node);
  // The mixin: the calculation for a node that holds the meter, and the report to a file.
  void Calculate() override;
  void SaveCSV(const std::string& filename) override;
  // The report (both header lines and one line a stored point).
  void WriteCSV(FILE* out);
  // The rollout's "Save to CSV file": the save dialog, then the report.
  void SaveCSVFromDialog(HWND owner);
  // The rollout shows `log`, `min` and `max` only for a pseudo-colour scale
  // other than the daylight factor's. `map` is the rollout's while it opens
  // (before pmap holds it); null: pmap.
  void ApplyEnablingRule(IParamMap2* map = nullptr);

  // The displayed quantity at grid point k (0 where its table ends).
  float quantity(int which, int k, TimeValue t);
  Point3 direction(int which, int k, TimeValue t);
};

// The measuring plane the calculation puts into the scene: a grid of
// `wPoints` by `lPoints` over `width` by `length`, built once, with no
// parameter block. Not offered to the user.
class RendPlane : public CBaseComponent {
public:
  class Descriptor;
  static ClassDesc2* descriptor();

  ClassDesc2* GetDescriptor() override { return descriptor(); }
  void BuildMesh(TimeValue t) override;
  void GetLocalBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) override;
  Mesh* GetRenderMesh(TimeValue t, INode* node, BOOL& needDelete) override {
    return SimpleObject2::GetRenderMesh(t, node, needDelete);
  }

  int wPoints = 0, lPoints = 0;
  float width = 0, length = 0;
};

// The grid of n by m points over W by L: vertex k at column k mod n and row
// k div n (row 0 at the low y edge), centred on the origin; two triangles a
// cell, the first showing its first two edges, the second its last two;
// texture vertices from 0 to 1 in map channel 1. Fewer than two points
// along an axis make no grid.
void buildMeterGrid(CBaseComponent& c, int n, int m, float W, float L);
