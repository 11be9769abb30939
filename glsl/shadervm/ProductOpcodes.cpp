// Matrix and vector products and the geometric built-ins, on float
// components in single precision. Matrices are column-major: element
// (column c, row r) of an N x N matrix is component N c + r. Sums add their
// terms one by one from 0.0 in increasing index, except the matrix product,
// which sums even and odd terms apart (then the last term when N is odd).
#include "glsl/shadervm/ValueOperands.h"

#include <cmath>

namespace shadervm {

namespace {

float dotOf(const ValueCell* x, const ValueCell* y, uint32_t n) {
  float sum = 0.0f;
  for (uint32_t i = 0; i < n; ++i) sum += getFloat(x, i) * getFloat(y, i);
  return sum;
}

// 89: P Q, P in B and Q in T.
void matrixTimesMatrix(ShaderMachine* m) {
  const uint32_t n = readDimension(m);
  ValueCell* q = topCell(m);
  ValueCell* p = q - 1;
  float result[kCellComponents];
  const uint32_t paired = n & ~1u;
  for (uint32_t c = 0; c < n; ++c)
    for (uint32_t r = 0; r < n; ++r) {
      auto term = [&](uint32_t k) { return getFloat(p, n * k + r) * getFloat(q, n * c + k); };
      float even = 0.0f, odd = 0.0f;
      for (uint32_t k = 0; k < paired; k += 2) {
        even += term(k);
        odd += term(k + 1);
      }
      float sum = even + odd;
      if (n & 1u) sum += term(n - 1);
      result[n * c + r] = sum;
    }
  writeWholeCell(p, result, n * n);
  popCell(m);
}

// 90: u M, u in B (a row vector) and M in T.
void vectorTimesMatrix(ShaderMachine* m) {
  const uint32_t n = readDimension(m);
  ValueCell* mat = topCell(m);
  ValueCell* u = mat - 1;
  float result[kMaxMatrixDimension];
  for (uint32_t i = 0; i < n; ++i) {
    float sum = 0.0f;
    for (uint32_t k = 0; k < n; ++k) sum += getFloat(u, k) * getFloat(mat, n * i + k);
    result[i] = sum;
  }
  writeWholeCell(u, result, n);
  popCell(m);
}

// 91: M u, M in B and u in T.
void matrixTimesVector(ShaderMachine* m) {
  const uint32_t n = readDimension(m);
  ValueCell* u = topCell(m);
  ValueCell* mat = u - 1;
  float result[kMaxMatrixDimension];
  for (uint32_t r = 0; r < n; ++r) {
    float sum = 0.0f;
    for (uint32_t k = 0; k < n; ++k) sum += getFloat(mat, n * k + r) * getFloat(u, k);
    result[r] = sum;
  }
  writeWholeCell(mat, result, n);
  popCell(m);
}

void length(ShaderMachine* m) {
  const uint32_t n = readCount(m);
  ValueCell* t = topCell(m);
  setFloat(t, 0, std::sqrt(dotOf(t, t, n)));
}

void distance(ShaderMachine* m) {
  const uint32_t n = readCount(m);
  ValueCell* q = topCell(m);
  ValueCell* p = q - 1;
  float sum = 0.0f;
  for (uint32_t i = 0; i < n; ++i) {
    const float d = getFloat(p, i) - getFloat(q, i);
    sum += d * d;
  }
  setFloat(p, 0, std::sqrt(sum));
  popCell(m);
}

void dot(ShaderMachine* m) {
  const uint32_t n = readCount(m);
  ValueCell* y = topCell(m);
  ValueCell* x = y - 1;
  setFloat(x, 0, dotOf(x, y, n));
  popCell(m);
}

void cross(ShaderMachine* m) {
  ValueCell* q = topCell(m);
  ValueCell* p = q - 1;
  const float p0 = getFloat(p, 0), p1 = getFloat(p, 1), p2 = getFloat(p, 2);
  const float q0 = getFloat(q, 0), q1 = getFloat(q, 1), q2 = getFloat(q, 2);
  const float result[3] = {p1 * q2 - q1 * p2, p2 * q0 - q2 * p0, q1 * p0 - p1 * q0};
  writeWholeCell(p, result, 3);
  popCell(m);
}

void normalize(ShaderMachine* m) {
  const uint32_t n = readCount(m);
  ValueCell* t = topCell(m);
  const float r = 1.0f / std::sqrt(dotOf(t, t, n));  // a zero vector gives 0 x inf = NaN
  for (uint32_t i = 0; i < n; ++i) setFloat(t, i, getFloat(t, i) * r);
}

// 165: A = Nv, B = I, T = Nref; Nv is negated unless dot(Nref, I) < 0.
void faceforward(ShaderMachine* m) {
  const uint32_t n = readCount(m);
  ValueCell* nref = topCell(m);
  ValueCell* incident = nref - 1;
  ValueCell* normal = nref - 2;
  if (!(dotOf(nref, incident, n) < 0.0f))
    for (uint32_t i = 0; i < n; ++i) setFloat(normal, i, 0.0f - getFloat(normal, i));
  popCell(m);
  popCell(m);
}

// 166: B = I, T = Nv.
void reflect(ShaderMachine* m) {
  const uint32_t n = readCount(m);
  ValueCell* normal = topCell(m);
  ValueCell* incident = normal - 1;
  const float twice = 2.0f * dotOf(normal, incident, n);
  float result[kCellComponents];
  for (uint32_t i = 0; i < n; ++i) result[i] = getFloat(incident, i) - getFloat(normal, i) * twice;
  writeWholeCell(incident, result, n);
  popCell(m);
}

// 167: A = I, B = Nv, T = eta (a scalar).
void refract(ShaderMachine* m) {
  const uint32_t n = readCount(m);
  ValueCell* etaCell = topCell(m);
  ValueCell* normal = etaCell - 1;
  ValueCell* incident = etaCell - 2;
  const float eta = getFloat(etaCell, 0);
  const float d = dotOf(incident, normal, n);
  const float k = 1.0f - (eta * eta) * (1.0f - d * d);
  float result[kCellComponents] = {};
  if (!(k < 0.0f)) {
    const float o = d * eta + std::sqrt(k);
    for (uint32_t i = 0; i < n; ++i) result[i] = eta * getFloat(incident, i) - o * getFloat(normal, i);
  }
  writeWholeCell(incident, result, n);
  popCell(m);
  popCell(m);
}

}  // namespace

void installProductOpcodes(ShaderMachine* m) {
  OpcodeHandler* d = m->dispatch;
  d[89] = matrixTimesMatrix;
  d[90] = vectorTimesMatrix;
  d[91] = matrixTimesVector;
  d[160] = length;
  d[161] = distance;
  d[162] = dot;
  d[163] = cross;
  d[164] = normalize;
  d[165] = faceforward;
  d[166] = reflect;
  d[167] = refract;
}

}  // namespace shadervm
