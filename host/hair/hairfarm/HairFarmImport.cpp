/*
 * Turns one hair object behind the Hair Farm interface into a flat strand record.
 * importHairFarmObject finds the interface on the evaluated object and hands over to
 * importHairFarmHair, which first settles the vertex counts, then sizes the arrays from their
 * total, then fills points, widths and texture coordinates in strand order, and last has the side
 * vectors computed. The order matters because the fill writes at a running index that relies on
 * the counts being final.
 */
#include "host/hair/hairfarm/HairFarmImport.h"

#include "host/hair/hairfarm/TeskHairFarm.h"
#include "platform/host/sdk/INode.h"
#include "platform/host/trender/TeskCore.h"

#include <algorithm>
#include <string>

namespace TUtils {

namespace {

// One warning on the render's log naming the hair node.
void warn(HairBridgeInstance& instance, int hairIndex, const std::string& what) {
  // Without a core or a progress object the warning is dropped and the import goes on.
  HostProgress* log = instance.core ? instance.core->getSequenceData().progress : nullptr;
  if (!log) return;
  INode* hair = instance.geom() ? instance.geom()->hairNode : nullptr;
  const std::string text = std::string("Hair Farm hair of node ") + (hair ? hair->GetName() : "") + ", hair object " +
                           std::to_string(hairIndex) + ": " + what;
  log->log(text.c_str(), HostProgress::logWarning, hairImportErrorLevel);
}

Vector placed(const float p[3], const Matrix3& m) {
  const Point3 q = Point3(p[0], p[1], p[2]) * m;
  return Vector(q.x, q.y, q.z);
}

}  // namespace

int importHairFarmHair(HairBridgeInstance& instance, hairfarm::HairFarmInterface& hf, HairStrandData& r, TimeValue) {
  r.clear();
  const auto* geom = dynamic_cast<const TeskHairFarmGeom*>(instance.geom());
  if (instance.geom()) r.generateW = instance.geom()->generateW;
  const int h = geom ? geom->hairIndex : -1;
  r.boxMargin = hairBoxMargin;
  // The default hairIndex of -1, or a geometry object of another class, ends here with an empty
  // record that still counts as a successful import.
  if (h < 0) return 1;

  // Vertex counts: the strand's segments and one; one shared count, or one
  // per strand with its first vertex. Past maxHairFarmVertices strands are
  // stored empty.
  const int strands = hf.strandCount(h);
  r.strandCount = std::clamp(strands, 0, maxHairFarmVertices);
  if (strands > r.strandCount)
    warn(instance, h, std::to_string(strands) + " strands; the first " + std::to_string(r.strandCount) + " are read.");
  std::vector<long long> raw(size_t(r.strandCount));
  r.uniformCounts = 1;
  for (int s = 0; s < r.strandCount; s++) {
    // Held as long long so that adding one, and the products and sums below, can't overflow an
    // int.
    raw[size_t(s)] = (long long)hf.segmentCount(h, s) + 1;
    if (raw[size_t(s)] != raw[0]) r.uniformCounts = 0;
  }
  // A strand of no segments has one vertex, which makes no curve, so it is kept as 0.
  auto kept = [](long long n) { return n < 2 ? 0 : n; };
  const long long shared = r.strandCount > 0 ? kept(raw[0]) : 0;
  // A shared count that breaks the bound falls back to counts per strand, which keeps as many
  // whole strands as fit. With 1,000,000 strands of 5 vertices, the first 838,860 are kept
  // (4,194,300 vertices) and the rest get 0.
  if (r.uniformCounts && shared * r.strandCount > maxHairFarmVertices) r.uniformCounts = 0;
  if (r.uniformCounts) {
    r.vertexCounts = {int(shared)};
    r.vertexTotal = int(shared * r.strandCount);
  } else {
    r.vertexCounts.assign(size_t(r.strandCount), 0);
    r.firstVertex.assign(size_t(r.strandCount), 0);
    long long sum = 0;
    bool bounded = false;
    for (int s = 0; s < r.strandCount; s++) {
      const long long n = kept(raw[size_t(s)]);
      r.firstVertex[size_t(s)] = int(sum);
      if (sum + n > maxHairFarmVertices) {
        bounded = bounded || n > 0;
        // The loop goes on, so a later, shorter strand can still fit; sum stays put and no strand
        // is cut in half.
        continue;
      }
      r.vertexCounts[size_t(s)] = int(n);
      sum += n;
    }
    r.vertexTotal = int(sum);
    if (bounded)
      warn(instance, h, "more than " + std::to_string(maxHairFarmVertices) +
                            " vertices; the strands past them render nothing.");
  }

  const int channels = hf.channelCount(h);
  const int channelCount = std::clamp(channels, 0, maxHairFarmChannels);
  if (channels > channelCount)
    warn(instance, h, std::to_string(channels) + " texture channels; the first " + std::to_string(channelCount) +
                          " are kept.");
  r.points.assign(size_t(r.vertexTotal), Vector(0, 0, 0));
  r.uvwChannels.assign(size_t(channelCount), std::vector<Vector>(size_t(r.vertexTotal), Vector(0, 0, 0)));
  r.widths.assign(size_t(r.vertexTotal), 0.0f);

  const Matrix3 M = instance.importTM;
  std::vector<float> u(static_cast<size_t>(channelCount)), v(static_cast<size_t>(channelCount));
  // Next vertex to write. Empty strands add nothing, so at a strand's start it equals the sum of
  // the counts before it, as in firstVertex.
  int g = 0;
  for (int s = 0; s < r.strandCount; s++) {
    const int n = r.countOf(s);
    if (n == 0) continue;
    // The strand's (u, v) in each channel, the same at every vertex.
    for (int c = 0; c < channelCount; c++) {
      float uv[2] = {0, 0};
      hf.strandCoordinates(uv, h, s, c);
      u[size_t(c)] = uv[0];
      v[size_t(c)] = uv[1];
    }
    hairfarm::SegmentRecord seg{};
    auto vertex = [&](const float p[3], float width, int k, float along) {
      r.points[size_t(g)] = placed(p, M);
      r.widths[size_t(g)] = width;
      for (int c = 0; c < channelCount; c++)
        r.uvwChannels[size_t(c)][size_t(g)] = Vector(u[size_t(c)], v[size_t(c)], hf.wCoordinate(h, s, k, along, c));
      g++;
    };
    for (int k = 0; k + 1 < n; k++) {
      // Cleared before the read so that a field left unwritten is zero and not the previous
      // segment's. seg lives outside the loop because the tip needs the last one; n is at least 2
      // here, so one has been read. For n = 4 the starts of segments 0, 1 and 2 are written, then
      // the end of segment 2.
      seg = hairfarm::SegmentRecord{};
      hf.segmentRecord(h, s, k, &seg);
      vertex(seg.start, seg.startWidth, k, 0.0f);
    }
    // The tip: the end of the last segment read.
    vertex(seg.end, seg.endWidth, n - 2, 1.0f);
  }
  computeSideVectors(r);
  return 1;
}

int importHairFarmObject(HairBridgeInstance& instance, Object* evaluated, HairBridgeGeom*, HairStrandData& record,
                         TimeValue t) {
  // On 0 the record is left untouched here; the static instance's frameBegin clears it.
  hairfarm::HairFarmInterface* hf = hairfarm::hairFarmOf(evaluated);
  return hf ? importHairFarmHair(instance, *hf, record, t) : 0;
}

}  // namespace TUtils
