// A fur object of teskfur2011.so made through the host's loader for a test
// (deleted with the fixture), and small host objects the tests hand it.
#pragma once
#include "host/framework/tests/HostLibraryTest.h"
#include "host/hair/fur/TeskFur.h"
#include "platform/host/sdk/Texmap.h"

inline HostPluginManager& furLibrary() { return hostLibrary("teskfur2011.so"); }

struct Fur {
  TeskFur* fur = nullptr;
  Fur() {
    const HostClass* c = furLibrary().registry().find("TeskFur");
    if (c) fur = static_cast<TeskFur*>(c->desc->Create(FALSE));
  }
  ~Fur() {
    if (fur) fur->DeleteMe();
  }
  Fur(const Fur&) = delete;
  Fur& operator=(const Fur&) = delete;
  IParamBlock2* params() const { return fur->paramsBlock; }
  IParamBlock2* maps() const { return fur->mapsBlock; }
  IParamBlock2* display() const { return fur->displayBlock; }
};

// A texture map that is only there to be held.
class HeldMap : public Texmap {
public:
  AColor EvalColor(ShadeContext&) override { return AColor(0, 0, 0, 1); }
  Point3 EvalNormalPerturb(ShadeContext&) override { return Point3(0, 0, 0); }
};

// A file of the fur tests' data folder (TESK_FUR_TEST_DATA).
inline std::string furData(const std::string& file) { return std::string(TESK_FUR_TEST_DATA) + "/" + file; }
