#include "platform/host/sdk/MtlBase.h"

#include "platform/host/sdk/ILoad.h"
#include "platform/host/sdk/ISave.h"

namespace {
constexpr USHORT nameChunk = 0x1000;
}

CStr MtlBase::GetFullName() {
  CStr cls, full;
  GetClassName(cls);
  full.printf("%s ( %s )", name.data(), cls.data());
  return full;
}

IOResult MtlBase::Save(ISave* isave) {
  isave->BeginChunk(nameChunk);
  IOResult r = isave->WriteCString(name.data());
  isave->EndChunk();
  return r;
}

IOResult MtlBase::Load(ILoad* iload) {
  IOResult r;
  while ((r = iload->OpenChunk()) == IO_OK) {
    if (iload->CurChunkID() == nameChunk) {
      char* s = nullptr;
      if ((r = iload->ReadCStringChunk(&s)) != IO_OK) return r;
      name = CStr(s);
    }
    if ((r = iload->CloseChunk()) != IO_OK) return r;
  }
  return r == IO_END ? IO_OK : r;
}
