// The two mesh objects of the host: the triangle object (TriObject, class
// (9, 0)) with its Mesh, and the polygon object (PolyObject, class
// (0x5d21369a, 0)) with its MNMesh; each converts to the other. Objects on
// the host heap, owned by the node that carries them.
#pragma once
#include "platform/host/sdk/MNMesh.h"
#include "platform/host/sdk/Object.h"

class TriObject : public GeomObject {
public:
  Class_ID ClassID() override { return triObjectClassID(); }
  void GetClassName(CStr& s) override { s = CStr("Editable Mesh"); }
  Mesh& GetMesh() { return mesh; }
  Object* MakeShallowCopy() override;
  int CanConvertToType(Class_ID id) override;
  Object* ConvertToType(TimeValue t, Class_ID id) override;

  Mesh mesh;
};

class PolyObject : public GeomObject {
public:
  Class_ID ClassID() override { return polyObjectClassID(); }
  void GetClassName(CStr& s) override { s = CStr("Editable Poly"); }
  MNMesh& GetMesh() { return mm; }
  Object* MakeShallowCopy() override;
  int CanConvertToType(Class_ID id) override;
  Object* ConvertToType(TimeValue t, Class_ID id) override;

  MNMesh mm;
};

TriObject* CreateNewTriObject();
