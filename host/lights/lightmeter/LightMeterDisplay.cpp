// The light meter in the viewports: the stored values over the grid as
// pseudo-colour triangles (else the grid's lines), the icon, the light
// directions and the values as text.
#include "host/lights/lightmeter/LightMeter.h"

#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/ViewExp.h"

#include <cmath>
#include <cstdio>

namespace {

// The icon's arrow heads' size over its height, and the direction lines'
// length over the grid's diagonal.
constexpr float kArrowHead = 0.2f, kDirectionLength = 0.1f;

Point3 wireColour(INode* node) {
  if (node->Selected()) return Point3(1, 1, 1);
  // Red sits in the low byte, so 0xFF8000 becomes red 0, green 128/255 (about 0.5) and blue 1.
  const DWORD c = node->GetWireColor();
  return Point3(float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float((c >> 16) & 0xFF) / 255.0f);
}

void line(GraphicsWindow* gw, const Point3& a, const Point3& b) {
  const Point3 pts[2] = {a, b};
  gw->polyline(2, pts, nullptr, FALSE, nullptr);
}

}  // namespace

int LightMeter::Display(TimeValue t, INode* node, ViewExp* vpt, int) {
  if (!node || !vpt || !pblock2) return 0;
  // Everything below reads the mesh's vertices and their count, so the mesh is built for t first.
  BuildMesh(t);
  GraphicsWindow* gw = vpt->getGW();
  // Kept so that the end of the method can put them back; a return added in between would have to
  // do the same.
  const DWORD limits = gw->getRndLimits();
  gw->setRndLimits((limits & ~GW_WIREFRAME) | GW_COLOR_VERTS);
  gw->setTransform(node->GetObjectTM(t));
  const Point3 colour = wireColour(node);
  gw->setColor(LINE_COLOR, colour);

  const int n = pblock2->GetInt(lm_wsegs, t), m = pblock2->GetInt(lm_lsegs, t);
  const int shown = pblock2->GetInt(lm_dispvalue, t);
  // Values are drawn only if the table and the mesh both have one entry a grid point. A table of 6
  // entries on a 3 x 3 grid fails (6 against 9), and the plain grid is drawn instead.
  const bool valid = pblock2->Count(lm_total) == n * m && mesh.getNumVerts() == n * m;
  const auto& v = mesh.verts;

  if (valid && pblock2->GetInt(lm_colors, t)) {
    MeterScale scale;
    scale.daylightFactor = shown == kDaylightFactor;
    scale.logarithmic = pblock2->GetInt(lm_log, t) != 0;
    scale.min = pblock2->GetFloat(lm_min, t), scale.max = pblock2->GetFloat(lm_max, t);
    for (const Face& f : mesh.faces) {
      Point3 xyz[3], rgb[3];
      for (int c = 0; c < 3; c++) {
        xyz[c] = v[f.v[c]];
        // A vertex's number is also its index in the value tables.
        rgb[c] = rampColor(scalePosition(quantity(shown, int(f.v[c]), t), scale));
      }
      gw->triangle(xyz, rgb);
    }
  } else if (mesh.getNumVerts() == n * m && n >= 2 && m >= 2) {
    // Vertices lie row by row, n to a row: with n = 3 and m = 2, x = 1 joins vertices 1 and 4, and
    // y = 1 joins 3 and 5.
    for (int x = 0; x < n; x++) line(gw, v[size_t(x)], v[size_t((m - 1) * n + x)]);
    for (int y = 0; y < m; y++) line(gw, v[size_t(y * n)], v[size_t(y * n + n - 1)]);
  }

  const float w = pblock2->GetFloat(lm_width, t), l = pblock2->GetFloat(lm_length, t);
  const float h = kMeterIconHeight * std::sqrt(w * w + l * l), a = kArrowHead * h, base = h - a;
  line(gw, Point3(0, 0, 0), Point3(0, 0, h));
  const Point3 headX[3] = {{-a, 0, base}, {0, 0, h}, {a, 0, base}};
  const Point3 headY[3] = {{0, -a, base}, {0, 0, h}, {0, a, base}};
  gw->polyline(3, headX, nullptr, FALSE, nullptr);
  gw->polyline(3, headY, nullptr, FALSE, nullptr);

  // The block holds direction tables for the total, direct and indirect light, but none for the
  // daylight factor.
  if (valid && pblock2->GetInt(lm_orient, t) && shown != kDaylightFactor) {
    // The first and last vertices are opposite corners: a grid of 3 by 4 units has a diagonal of 5
    // and gets d = 0.5.
    const float d = kDirectionLength * (v.back() - v.front()).Length();
    for (int k = 0; k < n * m; k++) line(gw, v[size_t(k)], v[size_t(k)] + direction(shown, k, t) * d);
  }
  if (valid && pblock2->GetInt(lm_text, t)) {
    gw->setColor(TEXT_COLOR, colour);
    for (int k = 0; k < n * m; k++) {
      char text[64];
      std::snprintf(text, sizeof text, "%.1f", double(quantity(shown, k, t)));
      gw->text(&v[size_t(k)], text);
    }
  }
  gw->setRndLimits(limits);
  return 0;
}
