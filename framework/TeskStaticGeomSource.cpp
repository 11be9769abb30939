/*
 * Default disposal of render instances: plain delete, so newInstance must allocate with new.
 */
#include "framework/TeskStaticGeomSource.h"

namespace TUtils {

void TeskStaticGeomSource::deleteInstance(BaseInstance* instance) { delete instance; }

}  // namespace TUtils
