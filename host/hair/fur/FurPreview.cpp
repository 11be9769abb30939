#include "host/hair/fur/FurPreview.h"

#include "host/hair/fur/TeskFur.h"
#include "platform/host/sdk/GraphicsWindow.h"

#include <algorithm>

void FurPreview::draw(GraphicsWindow& gw) const {
  for (int h = std::min(hairCount, int(hairs.size())) - 1; h >= 0; h--) {
    const std::vector<Point3>& pts = hairs[size_t(h)].points;
    for (size_t i = pts.size(); i-- > 1;) {
      const Point3 seg[2] = {pts[i], pts[i - 1]};
      gw.segment(seg, 1);
    }
  }
}

void updatePreview(TeskFur& fur, TimeValue t, bool force) {
  // Switched off: no hairs (the box keeps its last value).
  if (!fur.displayBlock || !fur.displayBlock->GetInt(fp_viewport_preview, 0)) {
    fur.preview.freeHairs();
    return;
  }
  if (!force && (t == fur.preview.cachedTime || !fur.displayBlock->GetInt(fp_viewport_autoUpdate, t))) return;
  fur.preview.freeHairs();
  // The hairs grow once the fur generator joins the host library; an empty
  // source leaves the cache as it was, so the next display tries again.
  if (!fur.paramsBlock || !fur.paramsBlock->GetINode(fp_sourceNode, t)) return;
  fur.preview.box.Init();
  fur.preview.cachedTime = t;
}
