// An object that holds references to reference targets. Every reference is
// set through ReplaceReference, which keeps the target's list of dependents;
// a target that loses its last dependent deletes itself. A maker is deleted
// with DeleteMe, which drops its references first (while the object is
// whole) and then its dependents' references to it. Single-threaded.
#pragma once
#include "platform/host/sdk/Animatable.h"
#include "platform/host/sdk/Interval.h"

class ReferenceTarget;
class ISave;
class ILoad;
using RefTargetHandle = ReferenceTarget*;

class ReferenceMaker : public Animatable {
public:
  virtual int NumRefs() { return 0; }
  virtual RefTargetHandle GetReference(int i) { return nullptr; }
  // Stores `target` in slot i; only the reference system calls it.
  virtual void SetReference(int i, RefTargetHandle target) {}
  // A change of a target this object references; REF_STOP ends the spread.
  virtual RefResult NotifyRefChanged(Interval changeInt, RefTargetHandle target, PartID& partID, RefMessage message) {
    return REF_SUCCEED;
  }
  virtual IOResult Save(ISave* isave) { return IO_OK; }
  virtual IOResult Load(ILoad* iload) { return IO_OK; }
  BOOL IsRefMaker() override { return TRUE; }
  // Every reference's files, in reference order.
  void EnumAuxFiles(AssetEnumCallback& callback, DWORD flags) override;

  // Points slot i at `target` (or null). Fails, changing nothing, when the
  // slot does not take it or the reference would close a loop. With
  // `deleteOld`, the old target is deleted once nothing else references it.
  RefResult ReplaceReference(int i, RefTargetHandle target, BOOL deleteOld = TRUE);
  RefResult DeleteReference(int i) { return ReplaceReference(i, nullptr); }
  void DeleteAllRefs();
  // Deletes the object, its references and its dependents' references to it.
  void DeleteMe();

  // True when `target` is this object or reaches it through references.
  bool reaches(RefTargetHandle target);

protected:
  bool beingDeleted = false;
};
