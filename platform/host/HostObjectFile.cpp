/*
 * Turns a graph of referenced objects into nested chunks and back. Saving numbers the objects in
 * the order a walk from the root first meets them, and those numbers stand for pointers in the
 * reference lists. Loading goes through ObjectLoad: it reads the object count, makes and loads
 * each object in file order while its references stay plain numbers, and links them once every
 * object exists. LoadHolder keeps the objects in the meantime, so that a failure at any step
 * deletes them, while success hands the root to the caller.
 */
#include "platform/host/HostObjectFile.h"

#include "platform/host/ChunkFile.h"
#include "framework/base/RegularFile.h"
#include "platform/host/sdk/IParamBlock2.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

constexpr USHORT headerChunk = 0x0100;
constexpr USHORT objectChunk = 0x0200;
constexpr USHORT classChunk = 0x0201;
constexpr USHORT dataChunk = 0x0202;
constexpr USHORT refsChunk = 0x0203;
// The fewest bytes an object takes in a file: its chunk with the three
// inner chunks, a class and an empty reference list.
constexpr size_t minObjectBytes = 6 + 6 + 12 + 6 + 6 + 4;

// Guards the casts to IParamBlock2 below: both ids must match before a target may be treated as a
// block.
bool isBlock(ReferenceTarget* t) { return t->SuperClassID() == PARAMETER_BLOCK2_CLASS_ID && t->ClassID() == paramBlock2ClassID(); }

// Keeps every object of a load alive (as their dependent) until the file
// has been read and linked; releasing it deletes whatever nothing else
// references, so that a failed load leaves nothing behind.
class LoadHolder final : public ReferenceMaker {
public:
  int NumRefs() override { return int(held.size()); }
  RefTargetHandle GetReference(int i) override { return held[size_t(i)]; }
  // Just stores the pointer; ReplaceReference does the dependency bookkeeping and calls this for
  // the slot.
  void SetReference(int i, RefTargetHandle t) override { held[size_t(i)] = t; }
  // Empty because the holder is a member of ObjectLoad and must not be deleted through a reference
  // message.
  void DeleteThis() override {}
  void hold(ReferenceTarget* t) {
    // The slot has to exist, empty, before ReplaceReference can fill it by index.
    held.push_back(nullptr);
    ReplaceReference(int(held.size()) - 1, t);
  }
  // Hands `keep` to the caller and lets the rest go.
  void release(ReferenceTarget* keep) {
    // The last argument tells whether the old target may be deleted once it has no dependents. It
    // is false for `keep` alone, which may have no other dependent at this moment.
    for (int i = 0; i < NumRefs(); i++) ReplaceReference(i, nullptr, held[size_t(i)] != keep);
  }
  ~LoadHolder() override { release(nullptr); }

private:
  std::vector<ReferenceTarget*> held;
};

// Writes the value's raw bytes, so the type of `v` fixes the width in the file. Callers cast to a
// fixed-width type that must match the one the loader passes to get.
template <class T>
void put(ISave& s, T v) {
  ULONG n;
  s.Write(&v, sizeof v, &n);
}
// A short read counts as a failure, so a chunk that ends early never yields a half-filled value.
template <class T>
bool get(ILoad& l, T& v) {
  ULONG n = 0;
  return l.Read(&v, sizeof v, &n) == IO_OK && n == sizeof v;
}

std::string className(Animatable* a) {
  CStr s;
  a->GetClassName(s);
  return s.str();
}

}  // namespace

std::vector<unsigned char> saveObjectBytes(ReferenceTarget* root, std::string& why) {
  // The objects in the order they are first reached.
  std::vector<ReferenceTarget*> objects;
  // Answers objects.size() for an object not seen yet, which is how the walk below recognises a
  // new one.
  auto index = [&](ReferenceTarget* t) { return int(std::find(objects.begin(), objects.end(), t) - objects.begin()); };
  if (root) objects.push_back(root);
  // The list grows while it is walked, so its size is read anew on each pass. If A references B
  // and C, and B references C, the order is A, B, C: C is stored once, A's list becomes 1, 2 and
  // B's becomes 2.
  for (size_t k = 0; k < objects.size(); k++)
    for (int i = 0, n = objects[k]->NumRefs(); i < n; i++)
      if (ReferenceTarget* r = objects[k]->GetReference(i); r && index(r) == int(objects.size())) objects.push_back(r);

  ChunkWriter w;
  w.BeginChunk(headerChunk);
  put(w, uint32_t(objects.size()));
  w.EndChunk();
  for (ReferenceTarget* obj : objects) {
    w.BeginChunk(objectChunk);
    w.BeginChunk(classChunk);
    put(w, uint32_t(obj->SuperClassID()));
    put(w, uint32_t(obj->ClassID().PartA()));
    put(w, uint32_t(obj->ClassID().PartB()));
    // Every block shares one class id, so a block also records its owner's class and its block id,
    // 13 bytes in all. readClass reads them back in this order to find the descriptor.
    if (isBlock(obj)) {
      ParamBlockDesc2* d = static_cast<IParamBlock2*>(obj)->GetDesc();
      put(w, uint32_t(d->cd ? d->cd->SuperClassID() : 0));
      put(w, uint32_t(d->cd ? d->cd->ClassID().PartA() : 0));
      put(w, uint32_t(d->cd ? d->cd->ClassID().PartB() : 0));
      put(w, uint8_t(d->ID));
    }
    w.EndChunk();
    w.BeginChunk(dataChunk);
    // An object's Save must close every chunk it opens. Otherwise the EndChunk below would close
    // one of its chunks instead of the data chunk, and the rest would nest wrongly.
    size_t level = w.depth();
    IOResult r = obj->Save(&w);
    bool balanced = w.depth() == level;
    w.EndChunk();
    if (r != IO_OK || !balanced) {
      why = "object " + className(obj) + " could not be saved";
      return {};
    }
    w.BeginChunk(refsChunk);
    put(w, uint32_t(obj->NumRefs()));
    for (int i = 0; i < obj->NumRefs(); i++) {
      ReferenceTarget* r = obj->GetReference(i);
      // An empty slot is written as -1, so that the later references keep their slot numbers.
      put(w, int32_t(r ? index(r) : -1));
    }
    w.EndChunk();
    w.EndChunk();
  }
  return w.fileBytes();
}

bool saveObjectFile(ReferenceTarget* root, const std::string& path, std::string& why) {
  std::vector<unsigned char> bytes = saveObjectBytes(root, why);
  if (bytes.empty()) {
    why = path + ": " + why;
    return false;
  }
  // The file is truncated only after the bytes are complete, so a failed Save leaves an existing
  // file as it was.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // Flushing here brings a write error to light while it can still be reported.
  if (!out.flush()) {
    why = path + ": cannot be written";
    return false;
  }
  return true;
}

namespace {

// One load; every failure leaves its message in the reader.
class ObjectLoad {
public:
  ObjectLoad(ChunkReader& in, const HostClassRegistry& classes) : in(in), classes(classes) {}

  // The order matters: linking needs every object made, and the callbacks need the links. The
  // holder lets go last. An early return skips that release, and the holder's destructor then
  // deletes what was made.
  ReferenceTarget* run() {
    if (!in.checkHeader() || !readHeader()) return nullptr;
    for (uint32_t k = 0; k < count; k++)
      if (!readObject(k)) return nullptr;
    if (!link()) return nullptr;
    in.runPostLoadCallbacks();
    holder.release(objects[0]);
    return objects[0];
  }

private:
  ChunkReader& in;
  const HostClassRegistry& classes;
  LoadHolder holder;
  uint32_t count = 0;
  // Indexed by the object's number in the file. The pointers are borrowed from the holder.
  std::vector<ReferenceTarget*> objects;
  // One list per object, kept as numbers until link, because a reference may name an object that
  // comes later in the file.
  std::vector<std::vector<int32_t>> refs;

  bool fail(const std::string& what) {
    in.fail(what);
    return false;
  }
  // Needs object k to exist already, so the messages before readClass has finished use the bare
  // number.
  std::string objectName(size_t k) { return "object " + std::to_string(k) + " (" + className(objects[k]) + ")"; }

  bool readHeader() {
    if (in.OpenChunk() != IO_OK) return fail("the file holds no objects");
    if (in.CurChunkID() != headerChunk || !get(in, count)) return fail("the file does not start with its object count");
    in.CloseChunk();
    if (count == 0) return fail("the file holds no objects");
    // Each object takes some bytes: a count the file cannot hold is refused
    // before anything is made.
    if (count > in.remaining() / minObjectBytes)
      return fail("the file claims " + std::to_string(count) + " objects, but its " + std::to_string(in.remaining()) +
                  " remaining bytes hold at most " + std::to_string(in.remaining() / minObjectBytes));
    // The count now lies between 1 and what the bytes allow. At 40 bytes for the smallest object,
    // 400 remaining bytes admit at most 10.
    in.setFileObjectCount(count);
    return true;
  }

  bool readObject(uint32_t k) {
    IOResult r = in.OpenChunk();
    if (r == IO_END) return fail("the file holds " + std::to_string(k) + " of the " + std::to_string(count) + " objects it claims");
    if (r != IO_OK) return false;
    if (in.CurChunkID() != objectChunk) return fail("chunk " + std::to_string(in.CurChunkID()) + " stands where object " + std::to_string(k) + " should");
    // Taken with the object chunk open, so closing to one level less leaves the reader where the
    // next object starts.
    size_t level = in.depth();
    if (!readClass(k) || !readData(k) || !readRefs(k)) return false;
    in.closeTo(level - 1);
    return true;
  }

  // The inner chunks are expected in the order they are saved: class, data, references. A missing
  // chunk and one with another id get the same message.
  bool openInner(USHORT id, const char* what, uint32_t k) {
    if (in.OpenChunk() != IO_OK || in.CurChunkID() != id)
      return fail("object " + std::to_string(k) + " has no " + what);
    return true;
  }

  bool readClass(uint32_t k) {
    uint32_t sc, a, b;
    if (!openInner(classChunk, "class", k) || !get(in, sc) || !get(in, a) || !get(in, b)) return fail("object " + std::to_string(k) + " has no class");
    ReferenceTarget* obj = nullptr;
    char text[160];
    // A block cannot come from a class's Create: it is built from the descriptor that its owner's
    // class publishes under the stored block id.
    if (sc == PARAMETER_BLOCK2_CLASS_ID && Class_ID(a, b) == paramBlock2ClassID()) {
      uint32_t osc, oa, ob;
      uint8_t id;
      if (!get(in, osc) || !get(in, oa) || !get(in, ob) || !get(in, id)) return fail("parameter block " + std::to_string(k) + " names no descriptor");
      const HostClass* owner = classes.find(osc, Class_ID(oa, ob));
      ClassDesc* cd = owner ? owner->desc : nullptr;
      ParamBlockDesc2* desc = cd ? cd->GetParamBlockDescByID(id) : nullptr;
      if (!desc) {
        std::snprintf(text, sizeof text, "parameter block %u belongs to the unknown class 0x%X (0x%08x, 0x%08x), block %u", k, osc, oa, ob, id);
        return fail(text);
      }
      obj = CreateParameterBlock2(desc, nullptr);
    } else {
      const HostClass* c = classes.find(sc, Class_ID(a, b));
      if (!c) {
        std::snprintf(text, sizeof text, "object %u is of the unknown class 0x%X (0x%08x, 0x%08x)", k, sc, a, b);
        return fail(text);
      }
      Animatable* made = c->desc->Create(TRUE);
      if (!made) return fail("object " + std::to_string(k) + ": class " + c->desc->ClassName() + " made no object");
      // Checked before the cast below. The object is not held yet, so a refusal has to delete it
      // here.
      if (!made->IsRefTarget() || made->SuperClassID() != sc || made->ClassID() != Class_ID(a, b)) {
        made->DeleteThis();
        return fail("object " + std::to_string(k) + ": class " + c->desc->ClassName() + " made an object of another class");
      }
      obj = static_cast<ReferenceTarget*>(made);
    }
    // From here on the holder answers for the object, and later failures need no clean-up of their
    // own.
    holder.hold(obj);
    objects.push_back(obj);
    in.CloseChunk();
    return true;
  }

  bool readData(uint32_t k) {
    if (!openInner(dataChunk, "data", k)) return false;
    size_t level = in.depth();
    IOResult r = objects[k]->Load(&in);
    // Closes whatever chunks Load left open, so that the CloseChunk below ends the data chunk
    // itself.
    in.closeTo(level);
    if (r != IO_OK) return fail(objectName(k) + " does not load from its data");
    in.CloseChunk();
    return true;
  }

  bool readRefs(uint32_t k) {
    uint32_t n;
    if (!openInner(refsChunk, "reference list", k) || !get(in, n)) return fail("object " + std::to_string(k) + " has no reference list");
    // Bounds the count before the list is allocated; each index takes 4 bytes.
    if (n > in.CurChunkLength() / 4) return fail(objectName(k) + " claims " + std::to_string(n) + " references, more than its chunk holds");
    // Fewer references than the class has slots are accepted; link then leaves the remaining slots
    // as they are.
    if (n > uint32_t(objects[k]->NumRefs()))
      return fail(objectName(k) + " has " + std::to_string(n) + " references; its class takes " + std::to_string(objects[k]->NumRefs()));
    std::vector<int32_t> list(n);
    for (int32_t& h : list) {
      if (!get(in, h)) return false;
      // With 3 objects, -1 to 2 pass here; link later refuses 0, the root.
      if (h < -1 || h >= int32_t(count)) return fail(objectName(k) + " references object " + std::to_string(h) + " of " + std::to_string(count));
    }
    refs.push_back(std::move(list));
    in.CloseChunk();
    return true;
  }

  // Checks that a reference fits before any is set: a parameter block goes
  // only to an object of its class, a slot that holds an object after
  // construction takes one of the same class.
  bool fits(size_t k, int i, ReferenceTarget* target) {
    ReferenceTarget* maker = objects[k];
    if (isBlock(target)) {
      ClassDesc2* cd = static_cast<IParamBlock2*>(target)->GetDesc()->cd;
      if (!cd || cd->ClassID() != maker->ClassID() || cd->SuperClassID() != maker->SuperClassID()) return false;
    }
    ReferenceTarget* now = maker->GetReference(i);
    if (!now || now == target) return true;
    if (now->SuperClassID() != target->SuperClassID() || now->ClassID() != target->ClassID()) return false;
    // Blocks all have the same class id, so their block ids must tell two blocks of one owner
    // apart.
    return !isBlock(now) || static_cast<IParamBlock2*>(now)->ID() == static_cast<IParamBlock2*>(target)->ID();
  }

  bool link() {
    for (size_t k = 0; k < objects.size(); k++)
      for (size_t i = 0; i < refs[k].size(); i++)
        if (refs[k][i] == 0)  // the root belongs to the caller alone
          return fail(objectName(k) + ": reference " + std::to_string(i) + " names the file's first object");
        else if (refs[k][i] > 0 && !fits(k, int(i), objects[size_t(refs[k][i])]))
          return fail(objectName(k) + ": reference " + std::to_string(i) + " names " + objectName(size_t(refs[k][i])) + ", which it does not take");
    // The first pass has checked every reference, so nothing is set in a file with a bad one. An
    // index of -1 puts null in the slot, in place of what construction left there.
    for (size_t k = 0; k < objects.size(); k++)
      for (size_t i = 0; i < refs[k].size(); i++) {
        ReferenceTarget* t = refs[k][i] >= 0 ? objects[size_t(refs[k][i])] : nullptr;
        if (objects[k]->ReplaceReference(int(i), t) != REF_SUCCEED)
          return fail(objectName(k) + ": reference " + std::to_string(i) + " cannot be set (a loop, or a class the slot does not take)");
      }
    return true;
  }
};

}  // namespace

ReferenceTarget* loadObjectBytes(std::vector<unsigned char> bytes, const std::string& name,
                                 const HostClassRegistry& classes, std::string& why) {
  ChunkReader in(std::move(bytes), name);
  // The temporary ObjectLoad ends with this statement, so a failed load has deleted its objects
  // before the message is put together. The reader outlives it and still has the error text.
  ReferenceTarget* root = ObjectLoad(in, classes).run();
  if (!root) why = name + ": " + (in.error().empty() ? std::string("cannot be loaded") : in.error());
  return root;
}

ReferenceTarget* loadObjectFile(const std::string& path, const HostClassRegistry& classes, std::string& why) {
  // A saved object is parameters and references, far below this bound.
  constexpr uint64_t maxObjectFileBytes = uint64_t(1) << 30;
  std::string text, reason;
  if (!TUtils::readRegularFile(path.c_str(), maxObjectFileBytes, "a host object file", text, reason)) {
    why = path + ": not a readable file (" + reason + ")";
    return nullptr;
  }
  return loadObjectBytes(std::vector<unsigned char>(text.begin(), text.end()), path, classes, why);
}
