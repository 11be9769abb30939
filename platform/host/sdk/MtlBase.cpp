/*
 * Composes the display name and delegates persistence to the name chunk helpers; the G-buffer id
 * is not saved.
 */
#include "platform/host/sdk/MtlBase.h"

#include "platform/host/sdk/NameChunk.h"

CStr MtlBase::GetFullName() {
  CStr cls, full;
  GetClassName(cls);
  full.printf("%s ( %s )", name.data(), cls.data());
  return full;
}

IOResult MtlBase::Save(ISave* isave) { return saveNameChunk(isave, name); }

IOResult MtlBase::Load(ILoad* iload) { return loadNameChunk(iload, name); }
