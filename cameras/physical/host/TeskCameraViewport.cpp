// What the physical camera answers the host outside rendering: the camera
// queries, the world state with the viewport transform, the icon with its
// target line and lens surfaces, hit tests and boxes.
#include "cameras/physical/host/TeskCamera.h"

#include "host/framework/IconTransform.h"

#include "platform/host/sdk/AnimateSuspend.h"
#include "platform/host/sdk/GraphicsWindow.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/Interface.h"
#include "platform/host/sdk/MacroRecorder.h"
#include "platform/host/sdk/Mesh.h"
#include "platform/host/sdk/ViewExp.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace {

// The hit region's margin in pixels.
constexpr int kHitMargin = 4;
// A new target distance this close to the parameter (relative) is not written.
constexpr float kDistanceTolerance = 0.000001f;
// A 0.025 mm circle of confusion, in metres.
constexpr float kCircleOfConfusion = 0.000025f;
// show_camera_cone's values.
enum ConeDisplay { coneSelected = 0, coneAlways = 1, coneNever = 2 };
// The film grids of the drawn surfaces (9 x 9) and of the boxes (5 x 5).
constexpr int kSurfaceGrid = 9, kBoxGrid = 5;

// The icon: a body box and a lens box, turned half a turn about x so that the lens points along -z.
Mesh buildIcon() {
  // Eight body corners, then eight lens corners in the same order: within a box, bit 0 of the
  // index selects x, bit 1 y and bit 2 z. One face table can therefore serve both boxes with an
  // offset of 8.
  const Point3 corners[16] = {
      {-6.4f, -6.4f, -5}, {6.4f, -6.4f, -5}, {-6.4f, 6.4f, -5}, {6.4f, 6.4f, -5},
      {-6.4f, -6.4f, 5},  {6.4f, -6.4f, 5},  {-6.4f, 6.4f, 5},  {6.4f, 6.4f, 5},
      {-3.2f, -3.2f, 5},  {3.2f, -3.2f, 5},  {-3.2f, 3.2f, 5},  {3.2f, 3.2f, 5},
      {-5.12f, -5.12f, 11.4f}, {5.12f, -5.12f, 11.4f}, {-5.12f, 5.12f, 11.4f}, {5.12f, 5.12f, 11.4f},
  };
  // Two consecutive triangles make one side, each listed so that its third edge is the side's
  // diagonal. The smoothing groups and edge flags below depend on both habits.
  const int faces[12][3] = {{0, 2, 3}, {3, 1, 0}, {2, 0, 4}, {4, 6, 2}, {3, 2, 6}, {6, 7, 3},
                            {1, 3, 7}, {7, 5, 1}, {0, 1, 5}, {5, 4, 0}, {4, 5, 7}, {7, 6, 4}};
  Mesh m;
  m.setNumVerts(16);
  // Negating two axes is a rotation, so the faces keep their winding; negating z alone would
  // mirror the mesh and turn them inside out.
  for (int i = 0; i < 16; i++) m.setVert(i, {corners[i].x, -corners[i].y, -corners[i].z});
  m.setNumFaces(24);
  for (int box = 0; box < 2; box++)
    for (int f = 0; f < 12; f++) {
      Face& face = m.faces[size_t(box * 12 + f)];
      const DWORD base = DWORD(box * 8);
      face.setVerts(base + DWORD(faces[f][0]), base + DWORD(faces[f][1]), base + DWORD(faces[f][2]));
      // Both triangles of a side get the same group: faces 10 and 11 give 1 << 5.
      face.setSmGroup(1u << (f / 2));
      // Hides the diagonal, so only the box edges are drawn.
      face.setEdgeVisFlags(1, 1, 0);
    }
  return m;
}

// Built on first use and then shared read-only by drawing, hit testing and the boxes.
const Mesh& icon() {
  static const Mesh mesh = buildIcon();
  return mesh;
}

// A zero vector comes back unchanged instead of being divided by its length.
Point3 normalized(const Point3& v) {
  const float l = v.Length();
  return l > 0 ? v / l : v;
}

// The icon's own matrix, distinct from the node's object matrix that places the target line and
// lens surfaces. Drawing, picking and boxes must all use it, or clicks and bounds would miss the
// icon on screen.
Matrix3 displayTM(TimeValue t, INode* node, ViewExp* vpt) { return hostkit::screenSizedTM(t, node, vpt); }
using hostkit::wireColour;

// Each visible edge of the icon as a segment.
void drawIcon(GraphicsWindow* gw) {
  const Mesh& m = icon();
  for (const Face& f : m.faces)
    for (int k = 0; k < 3; k++)
      if (f.getEdgeVis(k)) {
        const Point3 seg[2] = {m.verts[f.v[k]], m.verts[f.v[(k + 1) % 3]]};
        gw->segment(seg, 1);
      }
}

// Leaves the node's matrix set in the window; Display relies on that when it draws the lens
// surfaces next.
void drawTargetLine(GraphicsWindow* gw, const Matrix3& nodeTM, float distance) {
  gw->setColor(LINE_COLOR, GetUIColor(COLOR_TARGET_LINE));
  gw->setTransform(nodeTM);
  const Point3 seg[2] = {Point3(0, 0, 0), Point3(0, 0, -distance)};
  gw->segment(seg, 1);
}

// The lens surfaces' points of one film point, in the camera's frame.
struct LensPoints {
  Point3 nearLimit, farLimit, focus, nearClip, farClip;
};

// Evaluates the lens once for a time, then turns film points into surface points with one lens ray
// each. Callers must have checked the camera's parameter block, since the constructor reads it
// directly.
class LensGeometry {
public:
  LensGeometry(TeskCamera& camera, TimeValue t, const Matrix3& frame) : camera(camera) {
    camera.evalLensParams(t, lens, nullptr, 0);
    up = toVector(frame.GetRow(1));
    back = toVector(frame.GetRow(2));
    const float f = lens.focalLength, n = lens.fNumber;
    // The circle of confusion is converted to scene units so that h, the hyperfocal distance, is a
    // length comparable with s. With 1 m units, a focal length of 0.04, f/8 and focus at 2, h =
    // 0.0016 / 0.0002 = 8; the factors are 8 / 10 = 0.8 and 8 / 6 = 1.33, putting the limits at
    // 1.6 and 2.67.
    const float c = kCircleOfConfusion / camera.getMetersPerUnit();
    const float h = c * n > 0 ? f * f / (c * n) : 0;
    const float s = lens.focusDistance;
    nearFactor = h / (s + h);
    // At or beyond the hyperfocal distance nothing limits the far side: it is drawn on the near one.
    farFactor = s < h ? h / (h - s) : nearFactor;
    // The ray helper reads lens, up and back, so this must follow their assignment.
    centre = ray(0, 0).dir;
    centre = centre / centre.length();
    clipNear = camera.pblock->GetFloat(pc_clip_near, t);
    clipFar = camera.pblock->GetFloat(pc_clip_far, t);
  }

  // The ray's direction is not a unit vector: its full length reaches the focus surface, which is
  // why the limits are plain multiples of it.
  LensPoints at(double x, double y) const {
    const TUtils::TraceRay r = ray(x, y);
    const Point3 o(float(r.p.x), float(r.p.y), float(r.p.z)), d(r.dir.x, r.dir.y, r.dir.z);
    const Point3 unit = normalized(d);
    // Clip distances are measured along the centre ray, so an oblique ray must go further by 1 /
    // cosine to reach the same plane. With e = 0.8, a clip distance of 10 becomes 12.5 along the
    // ray.
    const float e = DotProd(unit, Point3(centre.x, centre.y, centre.z));
    LensPoints p;
    p.nearLimit = o + d * nearFactor;
    p.farLimit = o + d * farFactor;
    p.focus = o + d;
    p.nearClip = o + unit * (clipNear / e);
    p.farClip = o + unit * (clipFar / e);
    return p;
  }

private:
  static TUtils::Vector toVector(const Point3& p) { return TUtils::Vector(p.x, p.y, p.z); }
  TUtils::TraceRay ray(double x, double y) const {
    TUtils::TraceRay r;
    camera.computeLensRay(r, x, y, 0, 0, nullptr, lens.imageDistance, lens, nullptr, up, back);
    return r;
  }

  TeskCamera& camera;
  TUtils::LensParams lens;
  TUtils::Vector up, back, centre;
  float nearFactor = 1, farFactor = 1, clipNear = 0, clipFar = 0;
};

// Spreads n samples over the film from edge to edge: for n = 9, indices 0, 4 and 8 give -0.5, 0
// and 0.5. n must be at least 2.
float gridCoordinate(int i, int n) { return -0.5f + float(i) / float(n - 1); }

// A surface as a net over the film grid: the segments along every row and every column.
template <class Pick>
void drawSurface(GraphicsWindow* gw, const std::vector<LensPoints>& grid, Pick pick) {
  // The grid must hold 9 x 9 points stored row by row, as Display fills it. Swapping the indices
  // lets one pass draw row j and column j together, and pick chooses the surface, so a single grid
  // serves them all.
  const int n = kSurfaceGrid;
  for (int j = 0; j < n; j++)
    for (int i = 0; i + 1 < n; i++) {
      const Point3 row[2] = {pick(grid[size_t(j * n + i)]), pick(grid[size_t(j * n + i + 1)])};
      gw->segment(row, 1);
      const Point3 column[2] = {pick(grid[size_t(i * n + j)]), pick(grid[size_t((i + 1) * n + j)])};
      gw->segment(column, 1);
    }
}

int coneDisplay(IParamBlock2* pb) { return pb->GetInt(pc_show_camera_cone, 0); }

}  // namespace

RefResult TeskCamera::EvalCameraState(TimeValue t, Interval&, CameraState* cs) {
  if (!cs || !pblock) return REF_FAIL;
  cs->isOrtho = FALSE;
  // The host gets an angle adjusted for the film offsets, not the plain GetFOV value.
  cs->fov = stateFov(t);
  cs->tdist = targetDistanceAt(t);
  cs->horzLine = pblock->GetInt(pc_horizon_on, t);
  cs->manualClip = pblock->GetInt(pc_clip_on, t);
  cs->hither = pblock->GetFloat(pc_clip_near, t);
  cs->yon = pblock->GetFloat(pc_clip_far, t);
  cs->nearRange = pblock->GetFloat(pc_environment_near, t);
  cs->farRange = pblock->GetFloat(pc_environment_far, t);
  return REF_SUCCEED;
}

// Returns radians; the lens record is only scratch space here. SetFOV converts to degrees, the
// unit of the parameter.
float TeskCamera::GetFOV(TimeValue t, Interval&) {
  TUtils::LensParams lp;
  return computeFov(t, lp, nullptr, 1);
}

void TeskCamera::SetFOV(TimeValue t, float f) {
  if (pblock) pblock->SetValue(pc_fov, t, f * 180 / std::numbers::pi_v<float>);
}

// Finds the angle of view once the film is offset. w is the tangent of the angle between the
// film's shifted edges, a the tilt of its centre, and u, the tangent of half the result, solves 2u
// / (1 - u²) = w / cos a. Only the length of the offset matters, not its direction. With no offset
// the field of view returns unchanged: for 60 degrees w = 1.732, D = 4 and u = 2 / 3.464 = 0.577.
float TeskCamera::stateFov(TimeValue t) {
  const double h = pblock->GetFloat(pc_horizontal_offset, t), v = pblock->GetFloat(pc_vertical_offset, t);
  const double c = std::sqrt(h * h + v * v);
  Interval valid = FOREVER;
  const double T = std::tan(GetFOV(t, valid) / 2);
  const double m = 2 * h * T, o = 2 * v * T, a = std::atan(std::sqrt(m * m + o * o));
  const double w = std::tan(std::atan((1 + 2 * c) * T) - std::atan((2 * c - 1) * T));
  const double cosA = std::cos(a), tanA = std::tan(a);
  const double A = w / (cosA * cosA), B = 2 / cosA, D = std::sqrt(B * B + 4 * A * w * (1 + tanA * tanA));
  double u = (D - B) / (2 * A);
  // Beyond 90 degrees w turns negative and the first root with it, so the other is taken: at 120
  // degrees u goes from -0.577 to 6 / 3.464 = 1.732.
  if (u < 0) u = -(B + D) / (2 * A);
  return float(2 * std::atan(u));
}

// The cache and the rollout text are updated for both camera types; the parameter is written only
// for a free camera.
void TeskCamera::SetTDist(TimeValue t, float d) {
  cachedTargetDistance = d;
  showTargetDistance(d);
  if (!pblock || pblock->GetInt(pc_targeted, t)) return;
  const float current = pblock->GetFloat(pc_target_distance, t);
  // Drawing and box queries come through here repeatedly, so an unchanged distance must not write
  // the parameter each time. At 5 the threshold is 0.000005.
  if (std::fabs(d - current) < current * kDistanceTolerance) return;
  // The camera's own bookkeeping: no key, and no line in the script.
  AnimateSuspend quiet(FALSE, TRUE, FALSE);
  // Remembered so that a recorder that was already off is not switched on afterwards.
  const BOOL recording = macroRecorder->Enabled();
  if (recording) macroRecorder->Disable();
  pblock->SetValue(pc_target_distance, t, d);
  if (recording) macroRecorder->Enable();
}

void TeskCamera::UpdateTargDistance(TimeValue t, INode* node) {
  Matrix3 target;
  // Without a target the last distance stays in force.
  if (!node || !node->GetTargetTM(t, target)) return;
  SetTDist(t, (target.GetTrans() - node->GetObjectTM(t).GetTrans()).Length());
}

int TeskCamera::GetManualClip() { return pblock ? pblock->GetInt(pc_clip_on, 0) : 0; }
void TeskCamera::SetManualClip(int on) {
  if (pblock) pblock->SetValue(pc_clip_on, 0, on);
}

// Any selector other than the near one means the far plane, and the setter uses the same test, so
// both reach the same parameter. Without a parameter block reads give 0 and writes are dropped.
float TeskCamera::GetClipDist(TimeValue t, int which, Interval&) {
  return pblock ? pblock->GetFloat(which == CAM_HITHER_CLIP ? pc_clip_near : pc_clip_far, t) : 0;
}
void TeskCamera::SetClipDist(TimeValue t, int which, float d) {
  if (pblock) pblock->SetValue(which == CAM_HITHER_CLIP ? pc_clip_near : pc_clip_far, t, d);
}

float TeskCamera::GetEnvRange(TimeValue t, int which, Interval&) {
  return pblock ? pblock->GetFloat(which != ENV_NEAR_RANGE ? pc_environment_far : pc_environment_near, t) : 0;
}
void TeskCamera::SetEnvRange(TimeValue t, int which, float r) {
  if (pblock) pblock->SetValue(which != ENV_NEAR_RANGE ? pc_environment_far : pc_environment_near, t, r);
}

// A camera without a parameter block counts as free.
int TeskCamera::Type() { return pblock && pblock->GetInt(pc_targeted, 0) ? TARGETED_CAMERA : FREE_CAMERA; }
void TeskCamera::SetType(int type) {
  if (pblock) pblock->SetValue(pc_targeted, 0, type == TARGETED_CAMERA ? 1 : 0);
}

// The stand-in's parameter blocks keep no controllers: there is none to hand out.
Control* TeskCamera::GetFOVControl() { return nullptr; }
BOOL TeskCamera::SetFOVControl(Control*) { return TRUE; }

// Approximates lens shift and film offset for the viewport with one matrix: the shifts lean the x
// and y axes along z, and the offsets shear x and y in proportion to depth. An offset is a
// fraction of the film, which spans 2T at unit depth; with a 90 degree view T = 1, so an offset of
// 0.1 moves a point at z = -10 by -2. In the product the shear applies first, then the lean.
Matrix3 TeskCamera::viewportTM(TimeValue t) {
  Matrix3 m;
  m.SetRow(1, normalized({0, 1, -pblock->GetFloat(pc_lens_shift, t)}));
  m.SetRow(0, normalized({1, 0, -pblock->GetFloat(pc_lens_horShift, t)}));
  Interval valid = FOREVER;
  const float T = std::tan(GetFOV(t, valid) / 2);
  const float shearX = 2 * pblock->GetFloat(pc_horizontal_offset, t) * T;
  const float shearY = 2 * pblock->GetFloat(pc_vertical_offset, t) * T;
  const Matrix3 s({1, 0, 0}, {0, 1, 0}, {shearX, shearY, 1}, {0, 0, 0});
  return s * m;
}

ObjectState TeskCamera::Eval(TimeValue t) {
  ObjectState os = GenCamera::Eval(t);
  // Renders get the identity, keeping the viewport's lean and shear out of them. The validity
  // covers just this instant, because the parameters may be animated.
  os.setTM(rendering || !pblock ? Matrix3() : viewportTM(t), Interval(t, t));
  return os;
}

int TeskCamera::Display(TimeValue t, INode* node, ViewExp* vpt, int) {
  if (!node || !vpt || !pblock) return 1;
  // Must come before any use of the distance, so that the line and surfaces follow a moved target.
  UpdateTargDistance(t, node);
  GraphicsWindow* gw = vpt->getGW();
  const DWORD limits = gw->getRndLimits();
  const bool selected = node->Selected();
  if (selected) gw->setColor(LINE_COLOR, GetUIColor(COLOR_SELECTION));
  else if (!node->IsFrozen() && !node->Dependent()) gw->setColor(LINE_COLOR, wireColour(node->GetWireColor()));
  gw->setTransform(displayTM(t, node, vpt));
  drawIcon(gw);
  const Matrix3 nodeTM = node->GetObjectTM(t);
  // From here on lines are drawn as wireframe without depth testing; the saved limits are put back
  // at the end.
  gw->setRndLimits(GW_Z_BUFFER_OFF | GW_WIREFRAME);
  drawTargetLine(gw, nodeTM, targetDistanceAt(t));
  const int cone = coneDisplay(pblock);
  if (cone != coneNever && (selected || cone == coneAlways)) {
    const LensGeometry lensGeometry(*this, t, nodeTM);
    std::vector<LensPoints> grid;
    for (int j = 0; j < kSurfaceGrid; j++)
      for (int i = 0; i < kSurfaceGrid; i++)
        grid.push_back(lensGeometry.at(gridCoordinate(i, kSurfaceGrid), gridCoordinate(j, kSurfaceGrid)));
    gw->setColor(LINE_COLOR, GetUIColor(COLOR_CAMERA_CONE));
    drawSurface(gw, grid, [](const LensPoints& p) { return p.nearLimit; });
    drawSurface(gw, grid, [](const LensPoints& p) { return p.farLimit; });
    gw->setColor(LINE_COLOR, GetUIColor(COLOR_TARGET_LINE));
    drawSurface(gw, grid, [](const LensPoints& p) { return p.focus; });
    if (pblock->GetInt(pc_clip_on, 0)) {
      gw->setColor(LINE_COLOR, GetUIColor(COLOR_CLIP_PLANE));
      drawSurface(gw, grid, [](const LensPoints& p) { return p.nearClip; });
      drawSurface(gw, grid, [](const LensPoints& p) { return p.farClip; });
    }
  }
  gw->setRndLimits(limits);
  gw->setTransform(Matrix3());
  return 1;
}

int TeskCamera::HitTest(TimeValue t, INode* node, int type, int crossing, int flags, IPoint2* p, ViewExp* vpt) {
  if (!node || !vpt || !p) return 0;
  GraphicsWindow* gw = vpt->getGW();
  const DWORD limits = gw->getRndLimits();
  gw->setRndLimits((limits & ~GW_ILLUM) | GW_PICK);
  HitRegion region;
  // The region must be set and the old hit code cleared before drawing, because the drawing itself
  // performs the test.
  MakeHitRegion(region, type, crossing, kHitMargin, p);
  gw->setHitRegion(region);
  gw->clearHitCode();
  gw->setTransform(displayTM(t, node, vpt));
  drawIcon(gw);
  int hit = gw->checkHitCode() ? 1 : 0;
  INode* target = node->GetTarget();
  // The target line is tried only when the icon was missed. In a selected-only pick it is skipped
  // if the node has a target that is not selected.
  if (!hit && !((flags & HIT_SELONLY) && target && !target->Selected())) {
    drawTargetLine(gw, node->GetObjectTM(t), targetDistanceAt(t));
    if (gw->checkHitCode()) {
      // Marks the hit as one on the line, which stands for camera and target together.
      node->SetTargetNodePair(1);
      hit = 1;
    }
  }
  gw->setRndLimits(limits);
  return hit;
}

namespace {

// The lens surfaces' points for the boxes, through `tm`.
void addLensBox(TeskCamera& camera, TimeValue t, const Matrix3& tm, Box3& box) {
  // The points are computed in the camera's frame and carried out by tm: the node's matrix gives a
  // world box, the identity a local one.
  const LensGeometry lensGeometry(camera, t, tm);
  for (int j = 0; j < kBoxGrid; j++)
    for (int i = 0; i < kBoxGrid; i++) {
      const LensPoints p = lensGeometry.at(gridCoordinate(i, kBoxGrid), gridCoordinate(j, kBoxGrid));
      box += p.nearLimit * tm, box += p.farLimit * tm, box += p.focus * tm;
    }
  if (!camera.pblock->GetInt(pc_clip_on, 0)) return;
  // The clip surfaces are flat, so their four corners are enough to bound them.
  for (float y : {-0.5f, 0.5f})
    for (float x : {-0.5f, 0.5f}) {
      const LensPoints p = lensGeometry.at(x, y);
      box += p.nearClip * tm, box += p.farClip * tm;
    }
}

// Mirrors Display's condition for the three display values, so the box grows just when the
// surfaces are drawn.
bool lensBoxShown(IParamBlock2* pb, INode* node) {
  const int cone = coneDisplay(pb);
  return cone == coneAlways || (cone == coneSelected && node->Selected());
}

}  // namespace

void TeskCamera::GetWorldBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) {
  box.Init();
  if (!node || !pblock) return;
  UpdateTargDistance(t, node);
  const Matrix3 shown = displayTM(t, node, vpt), nodeTM = node->GetObjectTM(t);
  // The icon's size depends on the view, so for zoom extents only its position counts; otherwise
  // it would influence the zoom that determines its size.
  if (extendedDisplay & EXT_DISP_ZOOM_EXT) box += shown.GetTrans();
  else
    for (const Point3& v : icon().verts) box += v * shown;
  box += Point3(0, 0, -targetDistanceAt(t)) * nodeTM;
  if (lensBoxShown(pblock, node)) addLensBox(*this, t, nodeTM, box);
}

void TeskCamera::GetLocalBoundBox(TimeValue t, INode* node, ViewExp* vpt, Box3& box) {
  box.Init();
  if (!node || !pblock) return;
  UpdateTargDistance(t, node);
  const Matrix3 shown = displayTM(t, node, vpt);
  // The length of one row stands for the whole scale, which assumes a uniform one. The icon's box
  // runs from -6.4 to 6.4 in x and y and from -11.4 to 5 in z; with k = 2 z becomes -22.8 to 10.
  const float k = shown.GetRow(0).Length();
  // Scaled about the camera's origin, where the drawn icon sits.
  Box3 mesh;
  for (const Point3& v : icon().verts) mesh += v;
  box += mesh.pmin * k, box += mesh.pmax * k;
  // The target point and lens surfaces extend the local box only under the dragging flag;
  // otherwise it covers just the icon.
  if (!(extendedDisplay & EXT_DISP_DRAGGING)) return;
  box += Point3(0, 0, -targetDistanceAt(t));
  if (lensBoxShown(pblock, node)) addLensBox(*this, t, Matrix3(), box);
}
