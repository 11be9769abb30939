// Materials (super class MATERIAL_CLASS_ID): Shade fills the shade
// context's output; the colour queries answer the viewport and the
// host's other renderers. Shade is called by the render threads at once.
#pragma once
#include "platform/host/sdk/AColor.h"
#include "platform/host/sdk/MtlBase.h"

class ShadeContext;

class Mtl : public MtlBase {
public:
  SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }
  virtual void Shade(ShadeContext& sc) = 0;

  // The material-number and back-face arguments pick a sub-material's colour.
  virtual Color GetAmbient(int mtlNum = 0, BOOL backFace = FALSE) = 0;
  virtual Color GetDiffuse(int mtlNum = 0, BOOL backFace = FALSE) = 0;
  virtual Color GetSpecular(int mtlNum = 0, BOOL backFace = FALSE) = 0;
  virtual float GetShininess(int mtlNum = 0, BOOL backFace = FALSE) = 0;
  virtual float GetShinStr(int mtlNum = 0, BOOL backFace = FALSE) = 0;
  virtual float GetXParency(int mtlNum = 0, BOOL backFace = FALSE) = 0;
  virtual void SetAmbient(Color c, TimeValue t) = 0;
  virtual void SetDiffuse(Color c, TimeValue t) = 0;
  virtual void SetSpecular(Color c, TimeValue t) = 0;
  virtual void SetShininess(float v, TimeValue t) = 0;
  virtual float GetSelfIllum(int mtlNum = 0, BOOL backFace = FALSE) { return 0.0f; }
  virtual float WireSize(int mtlNum = 0, BOOL backFace = FALSE) { return 1.0f; }
  virtual BOOL GetSelfIllumColorOn(int mtlNum = 0, BOOL backFace = FALSE) { return TRUE; }
  virtual Color GetSelfIllumColor(int mtlNum = 0, BOOL backFace = FALSE) { return Color(0.0f, 0.0f, 0.0f); }
  // The sub-material the viewport shows (-1: the material itself).
  virtual int VPDisplaySubMtl() { return -1; }
  // The material's displacement at the point (world units) and how long it holds.
  virtual float EvalDisplacement(ShadeContext& sc) { return 0.0f; }
  virtual Interval DisplacementValidity(TimeValue t) { return FOREVER; }
  virtual int NumSubMtls() { return 0; }
  virtual Mtl* GetSubMtl(int i) { return nullptr; }
};
