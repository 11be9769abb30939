/*
 * Gives the keyframe ownership of a heap-allocated primitive for each leaf, then registers that
 * primitive's part under a fresh id. Ownership comes first because the server receives only a
 * pointer to the part.
 */
#include "geometry/nurbs/PartitionSaverCallback.h"

#include "geometry/nurbs/StaticNurbsInstanceKeyframe.h"
#include "geometry/nurbs/StaticNurbsPartitionPrimitive.h"

namespace TUtils {

void PartitionSaverCallback::leaf(DomainNode* node) {
  keyframe.primitives.push_back(std::make_unique<StaticNurbsPartitionPrimitive>(node, keyframe));
  StaticNurbsPartitionPrimitive& primitive = *keyframe.primitives.back();
  const int id = rayServer->newId();
  answer = keyframe.moving ? rayServer->addMovingDynamicPrimitive(&primitive.part(), nullptr, id)
                           : rayServer->addStaticDynamicPrimitive(&primitive.part(), nullptr, id);
}

}  // namespace TUtils
