/*
 * Draws and picks the hair's viewport icon and turns the hair node's object into strand records
 * that the ray server expands on demand. The geometry object picks a static or a moving instance;
 * frameBegin then sets the transforms and imports the strands, compileGeometry wraps the records
 * in primitives and hands them to the server, and renderEnd drops the primitives. The primitives
 * point into the instance's records and shade data, so those must stay in place from
 * compileGeometry to renderEnd.
 */
#include "host/hair/bridge/HairBridgeInstance.h"

#include "platform/host/sdk/GraphicsWindow.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/sdk/ViewExp.h"
#include "platform/host/trender/TeskCore.h"

#include <algorithm>
#include <string>

namespace TUtils {

void* HairBridgeGeom::GetInterface(ULONG id) {
  // The cast comes before the pointer turns into void*: a base class may lie at another address
  // than the object, and the caller can't correct that afterwards.
  if (id == I_TRENDEROBJECT) return static_cast<TRenderObject*>(this);
  return GeomObject::GetInterface(id);
}

int HairBridgeGeom::init(ObjectState& os, INode* n, TeskCore* c) {
  TRenderObject::init(os, n, c);
  return 1;
}

namespace {

// The icon: the square's half side in its own units, the screen size it
// keeps (the viewport's non-scaling size over this), the hit margin.
constexpr float iconHalfSide = 20;
constexpr float iconScreenDivisor = 360;
constexpr int iconHitMargin = 4;
constexpr int uiColorFrozen = 2;

// The node's object transform without scale, scaled to keep the icon's size on the screen.
Matrix3 iconTransform(TimeValue t, INode* node, ViewExp* vpt) {
  // Dividing the three axis rows by their lengths removes the scale and keeps rotation and
  // position. A row of length zero is left alone, as it has no direction to keep.
  Matrix3 m = node->GetObjectTM(t);
  for (int i = 0; i < 3; i++) {
    const Point3 r = m.GetRow(i);
    const float l = r.Length();
    if (l > 0) m.SetRow(i, r * (1 / l));
  }
  // The world width is taken at the icon's own position, so it grows with distance and cancels the
  // perspective. With a non-scaling size of 1 and a width of 720, s is 2 and the 40-unit square
  // becomes 80 units wide.
  const float s = vpt->NonScalingObjectSize() * vpt->GetVPWorldWidth(m.GetTrans()) / iconScreenDivisor;
  // Row vectors meet the left matrix first, so the scale acts about the icon's centre and doesn't
  // move it.
  return ScaleMatrix(Point3(s, s, s)) * m;
}

void drawIcon(GraphicsWindow* gw) {
  const float h = iconHalfSide;
  const Point3 c[4] = {{-h, -h, 0}, {h, -h, 0}, {h, h, 0}, {-h, h, 0}};
  const Point3 first[3] = {c[0], c[1], c[2]}, second[3] = {c[2], c[3], c[0]};
  gw->triangle(first, nullptr);
  gw->triangle(second, nullptr);
}

// Red is in the lowest byte: 0x0000ff gives (1, 0, 0).
Point3 wireColour(DWORD c) {
  return Point3(float(c & 0xff) / 255.0f, float((c >> 8) & 0xff) / 255.0f, float((c >> 16) & 0xff) / 255.0f);
}

}  // namespace

int HairBridgeGeom::Display(TimeValue t, INode* n, ViewExp* vpt, int) {
  if (!n || !vpt) return 0;
  GraphicsWindow* gw = vpt->getGW();
  if (gw->getRndLimits() & GW_WIREFRAME) return 0;
  // Frozen is asked first, so a node both frozen and selected shows the frozen colour.
  const Point3 colour = n->IsFrozen()  ? GetUIColor(uiColorFrozen)
                        : n->Selected() ? GetUIColor(COLOR_SELECTION)
                                        : wireColour(n->GetWireColor());
  gw->setColor(LINE_COLOR, colour);
  gw->setColor(FILL_COLOR, colour);
  gw->setTransform(iconTransform(t, n, vpt));
  drawIcon(gw);
  return 0;
}

// Draws the icon in pick mode and reads whether the drawing touched the region. The old hit code
// is cleared before drawing, or an earlier hit would count for this node.
int HairBridgeGeom::HitTest(TimeValue t, INode* n, int type, int crossing, int, IPoint2* p, ViewExp* vpt) {
  if (!n || !vpt || !p) return 0;
  GraphicsWindow* gw = vpt->getGW();
  HitRegion region;
  MakeHitRegion(region, type, crossing, iconHitMargin, p);
  const DWORD limits = gw->getRndLimits();
  gw->setRndLimits((limits | GW_PICK) & ~GW_ILLUM);
  gw->setHitRegion(region);
  gw->clearHitCode();
  gw->setTransform(iconTransform(t, n, vpt));
  drawIcon(gw);
  // Put back before either return, so that later drawing isn't left in pick mode.
  gw->setRndLimits(limits);
  // A window that must enclose the icon answers a hit.
  if (region.type != POINT_RGN && !region.crossing) return 1;
  return gw->checkHitCode() ? 1 : 0;
}

HairBridgeInstance* HairBridgeGeom::makeInstance(bool moving) {
  return moving ? static_cast<HairBridgeInstance*>(new HairBridgeInstanceMoving)
                : static_cast<HairBridgeInstance*>(new HairBridgeInstanceStatic);
}

// Motion blur in the sequence data chooses the moving instance; without a core the static one is
// made.
TRenderInstance* HairBridgeGeom::newRenderInstance(INode* n, TeskCore* c, int index) {
  const bool moving = c && c->getSequenceData().motionBlur;
  TRenderInstance* instance = makeInstance(moving);
  instance->init(this, n, c, index);
  instance->motion = moving ? 1 : 0;
  return instance;
}

// Without a hair node the matrices keep their values. Without a core, camera space is taken to be
// world space.
void HairBridgeInstance::setHairTransforms(TimeValue t) {
  INode* hair = geom() ? geom()->hairNode : nullptr;
  if (!hair) return;
  objToWorld = hair->GetObjTMAfterWSM(t);
  objToCam = core ? objToWorld * hostMatrix(core->getFrameData().worldToCam) : objToWorld;
  camToObj = Inverse(objToCam);
}

void HairBridgeInstance::reportImportError() {
  HostProgress* log = core ? core->getSequenceData().progress : nullptr;
  if (log && geom() && geom()->errorText) log->log(geom()->errorText, hairImportErrorType, hairImportErrorLevel);
}

// Evaluates the hair node at t and lets the geometry's import function fill the record. noObject
// comes back before the record is touched, refused after it was cleared and the error reported.
HairImport HairBridgeInstance::importAt(TimeValue t, HairStrandData& record) {
  HairBridgeGeom* g = geom();
  INode* hair = g ? g->hairNode : nullptr;
  if (!hair) return HairImport::noObject;
  ObjectState os = hair->EvalWorldState(t, TRUE);
  if (!os.obj) return HairImport::noObject;
  record.clear();
  if (!g->import || !g->import(*this, os.obj, g, record, t)) {
    reportImportError();
    return HairImport::refused;
  }
  // The core traces relative to its scene offset.
  const Vector offset = core ? core->getFrameData().sceneOffset.toVector() : Vector(0, 0, 0);
  // Only the points are shifted; side vectors are differences and don't change with the origin.
  for (Vector& p : record.points) p = p - offset;
  return HairImport::filled;
}

void HairBridgeInstanceStatic::frameBegin(TimeValue t, TeskCore* c) {
  TRenderInstance::frameBegin(t, c);
  if (!geom() || !geom()->hairNode) return;
  setHairTransforms(t);
  // Set before importAt, which passes this instance to the import function.
  importTM = objToWorld;
  importAt(t, record);
}

int HairBridgeInstanceStatic::compileGeometry(TeskCore* c) {
  primitive.reset();
  shadeData.bind(this);
  shadeData.channelSelects = geom() && geom()->channelSelects;
  shadeInstance.bind(this);
  if (!c) return 0;
  // The primitive gets addresses of members, not copies, so a new import must not change the
  // record while the server may still expand it.
  primitive = std::make_unique<HairBridgePrimitiveStatic>(&record, &shadeData, &shadeInstance, &shadeData, boxGrowth);
  HostRayServer* server = c->getSequenceData().rayServer;
  return server ? server->addStaticOnDemand(primitive.get(), 0, server->getCurrentId()) : 0;
}

void HairBridgeInstanceStatic::renderEnd(TeskCore* c) {
  TRenderInstance::renderEnd(c);
  primitive.reset();
}

// Splits the frame into sampleCount - 1 intervals and imports the strands at both ends of each.
// With 3 samples over ticks 0 to 160 the step is 80, the intervals are 0 to 80 and 80 to 160, and
// importTimes holds 0, 80, 80, 160; the second interval covers the fractions 0.5 to 1.
void HairBridgeInstanceMoving::frameBegin(TimeValue t, TeskCore* c) {
  TRenderInstance::frameBegin(t, c);
  records.clear();
  importTimes.clear();
  // Two samples at least, as one would leave no interval and make the divisions below divide by
  // zero.
  sampleCount = std::max(2, getNumGeometrySamples(c));
  INode* hair = geom() ? geom()->hairNode : nullptr;
  if (!hair || !c) return;
  setHairTransforms(t);
  const TeskCoreFrameData& fd = c->getFrameData();
  HairStrandData a, b;
  records.resize(size_t(sampleCount - 1));
  const float step = float((fd.end - fd.start) / double(sampleCount - 1));
  bool warned = false;
  for (int i = 0; i + 1 < sampleCount; i++) {
    const TimeValue tA = TimeValue(float(i) * step + float(fd.start));
    const TimeValue tB = TimeValue(float(tA) + step);
    for (auto [tick, sample] : {std::pair{tA, &a}, std::pair{tB, &b}}) {
      // importAt can return before it clears the record, so the sample is emptied here.
      sample->clear();
      // importTM follows each tick, while objToWorld stays at the frame's time t.
      importTM = hair->GetObjTMAfterWSM(tick);
      importAt(tick, *sample);
      importTimes.push_back(tick);
    }
    const float fA = float(i) / float(sampleCount - 1), fB = float(i + 1) / float(sampleCount - 1);
    // The combination stands before the test of warned, so it still runs for every interval after
    // the warning was given.
    if (!combineHairSamples(a, b, fA, fB, records[size_t(i)]) && !warned) {
      // One warning a frame: the interval renders at rest.
      warned = true;
      HostProgress* log = c->getSequenceData().progress;
      const std::string text = std::string("Hair of node ") + hair->GetName() +
                               " changes its strands within the frame; rendered without motion blur.";
      if (log) log->log(text.c_str(), HostProgress::logWarning, hairImportErrorLevel);
    }
    a.clear();
    b.clear();
  }
}

int HairBridgeInstanceMoving::compileGeometry(TeskCore* c) {
  primitives.clear();
  intervalCount = int(records.size());
  shadeData.bind(this);
  shadeData.channelSelects = geom() && geom()->channelSelects;
  if (!c) return 0;
  HostRayServer* server = c->getSequenceData().rayServer;
  // Shade instances are kept from frame to frame and only added when more intervals are needed;
  // each is made with its own index, which matches its interval.
  while (int(shadeInstances.size()) < intervalCount)
    shadeInstances.push_back(std::make_unique<HairBridgeShadeInstance<MovingHairMotion>>(int(shadeInstances.size())));
  for (int i = 0; i < intervalCount; i++) {
    shadeInstances[size_t(i)]->bind(this);
    // Takes the address of a record inside the vector, so records must not grow or shrink until
    // the primitives are gone.
    primitives.push_back(std::make_unique<HairBridgePrimitiveMoving>(&records[size_t(i)], &shadeData,
                                                                     shadeInstances[size_t(i)].get(), &shadeData));
    if (server) server->addMovingOnDemand(primitives.back().get(), 0, server->getCurrentId());
  }
  return intervalCount;
}

void HairBridgeInstanceMoving::renderEnd(TeskCore* c) {
  TRenderInstance::renderEnd(c);
  // Primitives go before the records they point to.
  primitives.clear();
  records.clear();
  sampleCount = intervalCount = 0;
}

}  // namespace TUtils
