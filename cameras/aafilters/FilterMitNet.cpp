/*
 * Adds two shape parameters to the inherited width and copies them into the kernel at each set-up.
 */
#include "cameras/aafilters/FilterMitNet.h"

namespace TUtils {

void FilterMitNet::declareParams(ParamBlock<FilterMitNet> p) {
  SizedFilter::declareParams(p);
  p.Float("blur", 1.0f / 3.0f).bind(&FilterMitNet::blur);
  p.Float("ringing", 1.0f / 3.0f).bind(&FilterMitNet::ringing);
}

void FilterMitNet::setupSequenceData(TeskSequenceData& sdata) {
  // Goes first: it evaluates the parameters, which blur and ringing are bound to.
  SizedFilter::setupSequenceData(sdata);
  kernel.B = blur;
  kernel.C = ringing;
}

}  // namespace TUtils
