#include "shading/sss/IlluminationMap.h"

#include <algorithm>
#include <cmath>

namespace TUtils {

namespace {

// The query's stack on the thread's own stack; a deeper tree goes on in a vector.
constexpr int queryStackDepth = 256;

Color irradianceOf(const IrradianceMapSample& s) { return unpackSharedExponent(s.rgbe); }
Vector positionOf(const IrradianceMapSample& s) { return Vector(s.position[0], s.position[1], s.position[2]); }

// The dipole's term of a group of samples at squared distance r2, per channel.
float dipoleTerm(float alphaPrime, float sigmaTr, float zr, float zv, float r2) {
  const float dr = std::sqrt(zr * zr + r2), dv = std::sqrt(zv * zv + r2);
  // A source at the point itself (no depth, no distance) adds nothing finite.
  const float real = dr > 0 ? zr * (sigmaTr * dr + 1) * std::exp(-sigmaTr * dr) / (dr * dr * dr) : 0.0f;
  const float virt = dv > 0 ? zv * (sigmaTr * dv + 1) * std::exp(-sigmaTr * dv) / (dv * dv * dv) : 0.0f;
  return std::max(0.0f, alphaPrime * 0.25f * (real + virt));
}

}  // namespace

int IlluminationMap::addSample(IrradianceMapSample* sample) {
  samples.push_back(sample);
  return 1;
}

void IlluminationMap::clear() {
  nodes.freeAllUnlocked();
  root = nullptr;
  sampleCount = 0;
  std::vector<const IrradianceMapSample*>().swap(samples);
}

void IlluminationMap::build(DefaultIrradianceMap& map, float accuracy) {
  clear();
  threshold = 1 / (accuracy > 0 && std::isfinite(accuracy) ? accuracy : 1.0f);
  samples.reserve(size_t(map.enumerate(nullptr)));
  map.enumerate(this);
  sampleCount = int(samples.size());
  if (samples.empty()) return;
  Vector lo(1e20f, 1e20f, 1e20f), hi(-1e20f, -1e20f, -1e20f);
  for (const IrradianceMapSample* s : samples)
    for (int k = 0; k < 3; k++) {
      lo[k] = std::min(lo[k], s->position[k]);
      hi[k] = std::max(hi[k], s->position[k]);
    }
  // Top-down with a stack of its own; the sums go bottom-up afterwards, in
  // the reverse order of the nodes' making (children after their parents).
  struct Range {
    size_t begin, end;
    IlluminationNode* node;
  };
  std::vector<IlluminationNode*> made;
  auto newNode = [&](const Vector& bmin, const Vector& bmax) {
    IlluminationNode* n = nodes.newElementUnlocked();
    *n = IlluminationNode();
    n->boxMin = bmin;
    n->boxMax = bmax;
    made.push_back(n);
    return n;
  };
  root = newNode(lo, hi);
  std::vector<Range> stack{{0, samples.size(), root}};
  while (!stack.empty()) {
    const Range r = stack.back();
    stack.pop_back();
    IlluminationNode* n = r.node;
    bool onePoint = true;
    for (size_t i = r.begin + 1; i < r.end && onePoint; i++)
      for (int k = 0; k < 3; k++)
        if (samples[i]->position[k] != samples[r.begin]->position[k]) onePoint = false;
    if (r.end - r.begin == 1 || onePoint) {
      // A leaf: its samples' sums.
      for (size_t i = r.begin; i < r.end; i++) {
        const Color e = irradianceOf(*samples[i]);
        const float w = (e.r + e.g + e.b) / 3 + 0.001f;
        n->irradiance += e;
        n->weightedPosition = n->weightedPosition + positionOf(*samples[i]) * w;
        n->weight += w;
        n->count++;
      }
      continue;
    }
    const Vector d = n->boxMax - n->boxMin;
    int axis = 0;
    if (std::fabs(d.y) > std::fabs(d.x)) axis = 1;
    if (std::fabs(d.z) > std::fabs(d[axis])) axis = 2;
    const float split = (n->boxMin[axis] + n->boxMax[axis]) * 0.5f;
    size_t left = r.begin, right = r.end;
    while (left < right) {
      if (samples[left]->position[axis] <= split) left++;
      else std::swap(samples[left], samples[--right]);
    }
    if (left == r.begin) left++;       // an empty left side takes one sample
    else if (left == r.end) left--;    // a full one gives one back
    Vector leftMax = n->boxMax, rightMin = n->boxMin;
    leftMax[axis] = split;
    rightMin[axis] = split;
    n->left = newNode(n->boxMin, leftMax);
    n->right = newNode(rightMin, n->boxMax);
    stack.push_back({r.begin, left, n->left});
    stack.push_back({left, r.end, n->right});
  }
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    IlluminationNode* n = *it;
    if (!n->left) continue;
    n->weightedPosition = n->left->weightedPosition + n->right->weightedPosition;
    n->irradiance = n->left->irradiance + n->right->irradiance;
    n->count = n->left->count + n->right->count;
    n->weight = n->left->weight + n->right->weight;
  }
  std::vector<const IrradianceMapSample*>().swap(samples);
}

void IlluminationMap::query(const Vector& p, Color& irradiance, Color& normaliser, const SSS2Dipole& dipole) const {
  if (!root) return;
  // Summed in double: 10^5 float terms of very different sizes would lose
  // the small ones' digits.
  double sum[3] = {0, 0, 0}, norm[3] = {0, 0, 0};
  const IlluminationNode* stack[queryStackDepth];
  std::vector<const IlluminationNode*> more;  // past the fixed stack (a deep tree)
  int top = 0;
  stack[top++] = root;
  while (top > 0 || !more.empty()) {
    const IlluminationNode* n;
    if (!more.empty()) {
      n = more.back();
      more.pop_back();
    } else {
      n = stack[--top];
    }
    auto open = [&] {
      for (const IlluminationNode* c : {n->left, n->right}) {
        if (top < queryStackDepth) stack[top++] = c;
        else more.push_back(c);
      }
    };
    const bool inside = p.x >= n->boxMin.x && p.x <= n->boxMax.x && p.y >= n->boxMin.y && p.y <= n->boxMax.y &&
                        p.z >= n->boxMin.z && p.z <= n->boxMax.z;
    if (inside && n->left) {
      open();
      continue;
    }
    const Vector centroid = n->weight > 0 ? n->weightedPosition * (1 / n->weight) : n->boxMin;
    const Vector off = p - centroid;
    const float r2 = dotf(off, off);
    const Vector diagonal = n->boxMax - n->boxMin;
    // r2 0 makes the ratio infinite: the node is opened.
    if (n->left && !(dotf(diagonal, diagonal) < threshold * r2)) {
      open();
      continue;
    }
    const float pr = dipoleTerm(dipole.alphaPrime.r, dipole.sigmaTr.r, dipole.zr.r, dipole.zv.r, r2);
    const float pg = dipoleTerm(dipole.alphaPrime.g, dipole.sigmaTr.g, dipole.zr.g, dipole.zv.g, r2);
    const float pb = dipoleTerm(dipole.alphaPrime.b, dipole.sigmaTr.b, dipole.zr.b, dipole.zv.b, r2);
    sum[0] += double(n->irradiance.r) * pr, sum[1] += double(n->irradiance.g) * pg, sum[2] += double(n->irradiance.b) * pb;
    norm[0] += double(n->count) * pr, norm[1] += double(n->count) * pg, norm[2] += double(n->count) * pb;
  }
  irradiance += Color(float(sum[0]), float(sum[1]), float(sum[2]));
  normaliser += Color(float(norm[0]), float(norm[1]), float(norm[2]));
}

}  // namespace TUtils
