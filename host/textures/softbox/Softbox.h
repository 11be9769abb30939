// Softbox: the host texture map "TeskSoftbox", the face of a studio soft
// box over the uv square. A base colour (or the base texture), tinted; a
// hot spot (added) or dark spot (subtracted, never below 0) with tiling;
// up to four gradients that multiply it (V, U, radial and the frame, the
// frame with noise on its edge); a multiplier and a gamma; alpha 1. With
// the shading context's maps off it is (0, 0, 0, 0). No bump. It reads only
// the host's generic shade context (UVW of channel 0), so it evaluates
// under any renderer.
//
// Update reads the block once per validity interval into the cached
// members and loads each gradient's position and colour tables into its
// GradientControl; tables left of different lengths are read to the
// shorter one, and a gradient given fewer than two keys keeps the ones it
// had.
//
// Ownership: the map owns its block (reference 0, the only one), its four
// gradients and its noise tables; the base texture is the block's. Threads:
// Update, the block, cloning and notifications on the host's main thread;
// EvalColor, EvalMono and EvalNormalPerturb from every render thread at
// once, reading only what Update wrote.
#pragma once
#include "host/textures/softbox/GradientControl.h"
#include "platform/host/sdk/IParamBlock2.h"
#include "platform/host/sdk/Texmap.h"
#include "textures/framework/PerlinNoise.h"

enum SoftboxParam : ParamID {
  sb_baseColor = 0,
  sb_baseTex,
  sb_baseTexOn,
  sb_baseTint,
  sb_baseTintOn,
  sb_baseTintStrength,
  sb_baseMultiplier,
  sb_baseGamma,
  sb_spotsOn,
  sb_spotsMultiplier,
  sb_spotsMode,
  sb_spotsUOffset,
  sb_spotsUTiling,
  sb_spotsUTilingOn,
  sb_spotsVOffset,
  sb_spotsVTiling,
  sb_spotsVTilingOn,
  sb_spotsOuterRadius,
  sb_spotsInnerRadius,
  sb_spotsExponents,
  sb_spotsTint,
  sb_spotsTintOn,
  sb_spotsTintStrength,
  sb_vertGradOn,
  sb_vertGradFlip,
  sb_vertGradPos,
  sb_vertGradCol,
  sb_horizGradOn,
  sb_horizGradFlip,
  sb_horizGradPos,
  sb_horizGradCol,
  sb_radGradOn,
  sb_radGradFlip,
  sb_radGradPos,
  sb_radGradCol,
  sb_frameGradOn,
  sb_frameGradFlip,
  sb_frameGradPos,
  sb_frameGradCol,
  sb_frameTint,
  sb_frameTintOn,
  sb_frameTintStrength,
  sb_frameNoiseAmount,
  sb_frameNoiseSize,
  sb_frameNoisePhase,
  sb_frameNoiseFractal,
  sb_frameNoiseLevels,
};

class Softbox : public Texmap {
public:
  // The gradients in their order, each with its switch, flip and tables.
  enum Gradient { vertical, horizontal, radial, frame, gradientCount };
  struct GradientParams {
    ParamID on, flip, positions, colours;
  };
  static const GradientParams gradientParams[gradientCount];

  Softbox();
  static ClassDesc2* classDesc();

  void GetClassName(CStr& s) override { s = CStr("TeskSoftbox"); }
  Class_ID ClassID() override;
  int NumSubs() override { return 2; }
  Animatable* SubAnim(int i) override;
  CStr SubAnimName(int i) override;
  int NumParamBlocks() override { return 1; }
  IParamBlock2* GetParamBlock(int) override { return pblock; }
  IParamBlock2* GetParamBlockByID(BlockID id) override { return pblock && pblock->ID() == id ? pblock : nullptr; }
  int NumRefs() override { return 1; }
  RefTargetHandle GetReference(int i) override { return i == 0 ? pblock : nullptr; }
  void SetReference(int i, RefTargetHandle t) override;
  RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle target, PartID& partID, RefMessage message) override;
  ReferenceTarget* Clone(RemapDir& remap) override;
  void Update(TimeValue t, Interval& valid) override;
  Interval Validity(TimeValue t) override;
  void Reset() override;

  int NumSubTexmaps() override { return 1; }
  Texmap* GetSubTexmap(int i) override;
  void SetSubTexmap(int i, Texmap* m) override;
  CStr GetSubTexmapSlotName(int) override { return CStr("Base"); }

  // The three rollouts of the block (ClassDesc2::CreateParamDlgs).
  ParamDlg* CreateParamDlg(HostWindow* hwMtlEdit, IMtlParams* imp) override;

  AColor EvalColor(ShadeContext& sc) override;
  Point3 EvalNormalPerturb(ShadeContext& sc) override;

  // The spot's value s at spot coordinates (a, b), before tiling.
  float spotAt(float a, float b) const;
  // The frame noise N at (u, v, w), before its amount.
  double frameNoise(float u, float v, float w) const;

  IParamBlock2* pblock = nullptr;
  GradientControl gradients[gradientCount];

private:
  void loadGradient(Gradient g, TimeValue t);

  // The cache of the last Update.
  Color baseColor{1, 1, 1}, baseTint{1, 1, 1}, spotsTint{1, 1, 1}, frameTint{1, 1, 1};
  Texmap* baseTex = nullptr;
  int baseTexOn = 0, baseTintOn = 0, spotsOn = 0, spotsMode = 0, spotsUTilingOn = 0, spotsVTilingOn = 0;
  int spotsTintOn = 0, frameTintOn = 0, frameNoiseFractal = 0, frameNoiseLevels = 3;
  int gradientOn[gradientCount] = {}, gradientFlip[gradientCount] = {};
  float baseTintStrength = 0.5f, baseMultiplier = 1, baseGamma = 1;
  float spotsMultiplier = 1, spotsUOffset = 0, spotsUTiling = 1, spotsVOffset = 0, spotsVTiling = 1;
  float spotsOuterRadius = 0.5f, spotsInnerRadius = 0.4f, spotsExponents = 1, spotsTintStrength = 0.5f;
  float frameTintStrength = 0.5f, frameNoiseAmount = 0, frameNoiseSize = 1, frameNoisePhase = 0;
  Interval validity = NEVER;

  TUtils::PerlinNoise noiseTables;
  TUtils::NoiseParams noiseParams{1};
};
