/*
 * Keeps a process-wide table from material to registered manager, which setManager fills and
 * managerOf reads through the single creator object.
 */
#include "platform/host/rthost/ShaderGraphManager.h"

#include <map>

namespace {

std::map<Mtl*, IShaderGraphManager*>& managers() {
  static std::map<Mtl*, IShaderGraphManager*> m;
  return m;
}

class Creator final : public IShaderGraphManagerCreator {};

}  // namespace

IShaderGraphManagerCreator* IShaderGraphManagerCreator::GetManagerCreator() {
  static Creator creator;
  return &creator;
}

IShaderGraphManager* IShaderGraphManagerCreator::managerOf(Mtl* material) {
  // Looked up with find because operator[] would add an entry for a material that has none.
  auto it = managers().find(material);
  return it == managers().end() ? nullptr : it->second;
}

void IShaderGraphManagerCreator::setManager(Mtl* material, IShaderGraphManager* manager) {
  if (manager) managers()[material] = manager;
  else managers().erase(material);
}
