/*
 * Defines the tree base's virtual destructor, which frees nothing itself.
 */
#include "geometry/treekit/GeomTreeBase.h"

namespace TUtils {

GeomTreeBase::~GeomTreeBase() = default;

}  // namespace TUtils
