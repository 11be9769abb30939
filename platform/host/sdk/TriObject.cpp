/*
 * Converts between triangle and polygon mesh objects and copies them. Converting to an object's
 * own class returns the object itself, while the other supported class gives a new heap object, so
 * a caller must compare pointers before deleting a result. Ids that CanConvertToType refuses give
 * null.
 */
#include "platform/host/sdk/TriObject.h"

int TriObject::CanConvertToType(Class_ID id) { return id == triObjectClassID() || id == polyObjectClassID(); }

Object* TriObject::ConvertToType(TimeValue, Class_ID id) {
  if (id == triObjectClassID()) return this;
  if (id != polyObjectClassID()) return nullptr;
  auto* poly = new PolyObject;
  poly->mm.SetFromTri(mesh);
  return poly;
}

int PolyObject::CanConvertToType(Class_ID id) { return id == triObjectClassID() || id == polyObjectClassID(); }

Object* PolyObject::ConvertToType(TimeValue, Class_ID id) {
  if (id == polyObjectClassID()) return this;
  if (id != triObjectClassID()) return nullptr;
  TriObject* tri = CreateNewTriObject();
  mm.OutToTri(tri->mesh);
  return tri;
}

Object* TriObject::MakeShallowCopy() {
  TriObject* copy = CreateNewTriObject();
  copy->mesh = mesh;
  return copy;
}

Object* PolyObject::MakeShallowCopy() {
  auto* copy = new PolyObject;
  copy->mm = mm;
  return copy;
}

TriObject* CreateNewTriObject() { return new TriObject; }
