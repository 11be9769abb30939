// The kit's test map: a plain skeleton shell whose colour is the shading
// point's render id, G-buffer id and mtlNum (each as a float), or, by its
// class, the point in world space (PointTo REF_WORLD), in object space
// (PObj), or the distances to the camera through REF_CAMERA and from
// CamPos (red, green); and which
// offers the scripting mixin "KitTestMixin": "scaled" (float, integer) →
// float, "pick" (node table) → the number of nodes kept, "picked" → the
// node table kept, "nothing" → undefined, the property "strength" (float,
// read and written) and "label" (string, read-only). The class descriptor
// says which class an object is (two classes share the map).
#pragma once
#include "host/framework/SkeletonTexmap.h"
#include "platform/host/sdk/FPInterface.h"
#include "platform/host/sdk/INode.h"

#include <vector>

inline Interface_ID kitTestMixinID() { return Interface_ID(0x6b175e01, 0x3c2d0001); }

enum class KitOutput { ids, worldPoint, objectPoint, cameraDistance };

enum KitTestFunction : FunctionID { kit_scaled, kit_pick, kit_picked, kit_nothing, kit_get_strength, kit_set_strength,
                                    kit_get_label };

class KitTestMap : public hostkit::SkeletonTexmap<>, public FPMixinInterface {
public:
  KitTestMap(ClassDesc* desc, KitOutput output) : desc(desc), output(output) {}
  Class_ID ClassID() override { return desc->ClassID(); }
  void GetClassName(CStr& s) override { s = CStr(desc->ClassName()); }
  AColor EvalColor(ShadeContext& sc) override {
    INode* n = sc.Node();
    Point3 p;
    switch (output) {
      case KitOutput::ids:
        return AColor(n ? float(n->GetRenderID()) : -1.0f, n ? float(n->GetGBufID()) : -1.0f, float(sc.mtlNum), 1.0f);
      case KitOutput::worldPoint: p = sc.PointTo(sc.P(), REF_WORLD); break;
      case KitOutput::objectPoint: p = sc.PObj(); break;
      case KitOutput::cameraDistance: p = Point3(sc.PointTo(sc.P(), REF_CAMERA).Length(), (sc.P() - sc.CamPos()).Length(), 0); break;
    }
    return AColor(p.x, p.y, p.z, 1.0f);
  }
  using hostkit::SkeletonTexmap<>::GetInterface;
  BaseInterface* GetInterface(Interface_ID id) override {
    return id == kitTestMixinID() ? static_cast<FPMixinInterface*>(this) : SkeletonTexmap::GetInterface(id);
  }
  FPInterfaceDesc* GetDesc() override;

  float strength = 0.5f;
  std::vector<INode*> picked;

protected:
  FPStatus _dispatch_fn(FunctionID fid, TimeValue t, FPValue& result, FPParams* p) override;

private:
  ClassDesc* desc;
  KitOutput output;
};
