#include "platform/host/trender/InitPBlockDesc.h"

#include <set>

bool initPBlockDesc(ParamBlockDesc2* desc, std::string* why) {
  if (!desc) return false;
  std::set<int> ids;
  for (int i = 0; i < desc->Count(); i++) {
    const ParamDef& p = desc->paramDef(i);
    for (int id : p.ctrlIDs)
      if (!ids.insert(id).second) {
        if (why) *why = std::string("control id ") + std::to_string(id) + " of \"" + p.int_name + "\" is used twice";
        return false;
      }
  }
  desc->rendererReady = true;
  return true;
}
