// A chi-square test of sampled directions against a density over the
// sphere, for BSDF sampling tests. Directions are binned in (cos theta, phi)
// about +z; each bin's expected count is the density integrated over the bin
// (Gauss-Legendre points on a sub-grid); bins expecting fewer than
// `minExpected` samples are pooled into one cell.
#pragma once
#include "framework/base/Vector.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace TUtils::ChiSquare {

struct Result {
  double statistic = 0;
  int dof = 0;
  double pValue = 0;
  double expectedMass = 0;  // the density's integral over the sphere
  std::string details;      // the worst cells, for a failure message
};

// The regularised upper incomplete gamma function Q(a, x).
inline double gammaQ(double a, double x) {
  if (x <= 0) return 1;
  const double lnPre = -x + a * std::log(x) - std::lgamma(a);
  if (x < a + 1) {
    double sum = 1 / a, term = sum;
    for (int n = 1; n < 100000; n++) {
      term *= x / (a + n);
      sum += term;
      if (std::fabs(term) < std::fabs(sum) * 1e-15) break;
    }
    return 1 - sum * std::exp(lnPre);
  }
  // Continued fraction (modified Lentz).
  const double tiny = 1e-300;
  double b = x + 1 - a, c = 1 / tiny, d = 1 / b, h = d;
  for (int i = 1; i < 100000; i++) {
    const double an = -i * (i - a);
    b += 2;
    d = an * d + b;
    if (std::fabs(d) < tiny) d = tiny;
    c = b + an / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1) < 1e-15) break;
  }
  return std::exp(lnPre) * h;
}

// The integrals of f over the bins of a (cos theta, phi) grid about +z,
// row by row in cos theta: sub x sub cells per bin, 4 x 4 Gauss-Legendre
// points per cell.
inline std::vector<double> binIntegrals(const std::function<double(const Vector&)>& f, int nCos, int nPhi,
                                        int sub = 4) {
  static const double gx[4] = {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563, 0.8611363115940526};
  static const double gw[4] = {0.3478548451374538, 0.6521451548625461, 0.6521451548625461, 0.3478548451374538};
  std::vector<double> out(size_t(nCos) * nPhi);
  const double dz = 2.0 / nCos, dp = 2 * M_PI / nPhi, hz = dz / sub, hp = dp / sub;
  for (int i = 0; i < nCos; i++)
    for (int j = 0; j < nPhi; j++) {
      double sum = 0;
      for (int a = 0; a < sub; a++)
        for (int b = 0; b < sub; b++)
          for (int ga = 0; ga < 4; ga++)
            for (int gb = 0; gb < 4; gb++) {
              const double z = -1 + i * dz + (a + 0.5 + 0.5 * gx[ga]) * hz;
              const double phi = j * dp + (b + 0.5 + 0.5 * gx[gb]) * hp;
              const double s = std::sqrt(std::fmax(0.0, 1 - z * z));
              const Vector d(float(s * std::cos(phi)), float(s * std::sin(phi)), float(z));
              sum += f(d) * gw[ga] * gw[gb] * 0.25 * hz * hp;
            }
      out[size_t(i) * nPhi + j] = sum;
    }
  return out;
}

// The integral of f over the sphere.
inline double integrateSphere(const std::function<double(const Vector&)>& f, int nCos = 64, int nPhi = 64) {
  double sum = 0;
  for (double v : binIntegrals(f, nCos, nPhi)) sum += v;
  return sum;
}

class SphereHistogram {
public:
  SphereHistogram(int cosBins = 64, int phiBins = 64) : nCos(cosBins), nPhi(phiBins), counts(size_t(cosBins) * phiBins) {}

  // Adds one unit direction.
  void add(const Vector& d) {
    const double z = std::fmax(-1.0, std::fmin(1.0, double(d.z)));
    double phi = std::atan2(double(d.y), double(d.x));
    if (phi < 0) phi += 2 * M_PI;
    int i = int((z + 1) * 0.5 * nCos), j = int(phi / (2 * M_PI) * nPhi);
    i = i < 0 ? 0 : (i >= nCos ? nCos - 1 : i);
    j = j < 0 ? 0 : (j >= nPhi ? nPhi - 1 : j);
    counts[size_t(i) * nPhi + j]++;
    total++;
  }
  long samples() const { return total; }

  // Tests the samples against `densityPerSr` (per steradian; it may
  // integrate to less than 1 when some samples are not added).
  Result test(const std::function<double(const Vector&)>& densityPerSr, int sub = 4, double minExpected = 5) const {
    const std::vector<double> expected = binIntegrals(densityPerSr, nCos, nPhi, sub);
    Result r;
    for (double e : expected) r.expectedMass += e;
    double pooledObs = 0, pooledExp = 0;
    int cells = 0;
    struct Worst {
      double contribution;
      size_t index;
      double obs, exp;
    };
    std::vector<Worst> worst;
    for (size_t k = 0; k < counts.size(); k++) {
      const double e = expected[k] * double(total);
      if (e < minExpected) {
        pooledObs += counts[k];
        pooledExp += e;
        continue;
      }
      const double diff = counts[k] - e;
      r.statistic += diff * diff / e;
      worst.push_back({diff * diff / e, k, double(counts[k]), e});
      cells++;
    }
    if (pooledExp > 0 || pooledObs > 0) {
      // A pooled cell that expects (almost) nothing but received samples
      // fails the test outright.
      const double e = std::fmax(pooledExp, 1e-3);
      const double diff = pooledObs - pooledExp;
      r.statistic += diff * diff / e;
      worst.push_back({diff * diff / e, counts.size(), pooledObs, pooledExp});
      cells++;
    }
    r.dof = cells - 1;
    r.pValue = r.dof > 0 ? gammaQ(0.5 * r.dof, 0.5 * r.statistic) : 0;
    std::sort(worst.begin(), worst.end(), [](const Worst& a, const Worst& b) { return a.contribution > b.contribution; });
    std::ostringstream os;
    os << "chi2 " << r.statistic << " dof " << r.dof << " p " << r.pValue << " mass " << r.expectedMass;
    for (size_t k = 0; k < worst.size() && k < 5; k++) {
      os << "\n  cell ";
      if (worst[k].index == counts.size())
        os << "pooled";
      else
        os << "cos#" << worst[k].index / nPhi << " phi#" << worst[k].index % nPhi;
      os << " observed " << worst[k].obs << " expected " << worst[k].exp;
    }
    r.details = os.str();
    return r;
  }

private:
  int nCos, nPhi;
  std::vector<long> counts;
  long total = 0;
};

}  // namespace TUtils::ChiSquare
