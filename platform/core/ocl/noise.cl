// The core's noise library for generated OpenCL: the NoiseParams record
// (thirteen fields, filled by NoiseParams_set in the order the writers pass
// them; the fourth is the frequency), the gradient noise over the
// permutation and gradient tables that the writers put into mtlData (as
// floats, at the offsets they pass), its four-dimensional form over two
// phase slices, and the thresholds with smoothed corners.
#ifndef TESK_NOISE_CL
#define TESK_NOISE_CL

typedef struct {
  float f1, f2, f3;
  float frequency;
  float f5;
  int i6, i7;
  float f8, f9, f10;
  int i11;
  float f12, f13;
} NoiseParams;

void NoiseParams_set(NoiseParams* np, float f1, float f2, float f3, float frequency, float f5, int i6, int i7,
                     float f8, float f9, float f10, int i11, float f12, float f13) {
  np->f1 = f1;
  np->f2 = f2;
  np->f3 = f3;
  np->frequency = frequency;
  np->f5 = f5;
  np->i6 = i6;
  np->i7 = i7;
  np->f8 = f8;
  np->f9 = f9;
  np->f10 = f10;
  np->i11 = i11;
  np->f12 = f12;
  np->f13 = f13;
}

float PerlinNoise_fade(float t) { return t * t * t * (t * (t * 6.0f - 15.0f) + 10.0f); }

// The corner (i, j, k) at offset d: z enters the permutation first, then y;
// the last sum indexes the gradients.
float PerlinNoise_corner(__global const float* mtlData, int permOffset, int gradOffset, int i, int j, int k,
                         float4 d) {
  const int pk = (int)mtlData[permOffset + k];
  const int pj = (int)mtlData[permOffset + ((pk + j) & 255)];
  const int g = gradOffset + 3 * ((pj + i) & 255);
  return mtlData[g] * d.x + mtlData[g + 1] * d.y + mtlData[g + 2] * d.z;
}

// Gradient noise at p scaled by the frequency: 0 at every lattice point,
// periodic with period 256 along each axis; 0 for a point that is not finite.
float PerlinNoise_noise(const NoiseParams* np, float4 p, __global const float* mtlData, int permOffset,
                        int gradOffset) {
  const float4 s = (float4)(p.x, p.y, p.z, 0.0f) * np->frequency;
  if (!isfinite(s.x) || !isfinite(s.y) || !isfinite(s.z)) return 0.0f;
  const float4 c = floor(s);
  const float4 f = s - c;
  const int i0 = ((int)c.x) & 255, j0 = ((int)c.y) & 255, k0 = ((int)c.z) & 255;
  const int i1 = (i0 + 1) & 255, j1 = (j0 + 1) & 255, k1 = (k0 + 1) & 255;
  const float u = PerlinNoise_fade(f.x), v = PerlinNoise_fade(f.y), w = PerlinNoise_fade(f.z);
  const float4 g = f - (float4)(1.0f, 1.0f, 1.0f, 0.0f);
  __global const float* t = mtlData;
  const float x00 = mix(PerlinNoise_corner(t, permOffset, gradOffset, i0, j0, k0, (float4)(f.x, f.y, f.z, 0.0f)),
                        PerlinNoise_corner(t, permOffset, gradOffset, i1, j0, k0, (float4)(g.x, f.y, f.z, 0.0f)), u);
  const float x10 = mix(PerlinNoise_corner(t, permOffset, gradOffset, i0, j1, k0, (float4)(f.x, g.y, f.z, 0.0f)),
                        PerlinNoise_corner(t, permOffset, gradOffset, i1, j1, k0, (float4)(g.x, g.y, f.z, 0.0f)), u);
  const float x01 = mix(PerlinNoise_corner(t, permOffset, gradOffset, i0, j0, k1, (float4)(f.x, f.y, g.z, 0.0f)),
                        PerlinNoise_corner(t, permOffset, gradOffset, i1, j0, k1, (float4)(g.x, f.y, g.z, 0.0f)), u);
  const float x11 = mix(PerlinNoise_corner(t, permOffset, gradOffset, i0, j1, k1, (float4)(f.x, g.y, g.z, 0.0f)),
                        PerlinNoise_corner(t, permOffset, gradOffset, i1, j1, k1, (float4)(g.x, g.y, g.z, 0.0f)), u);
  return mix(mix(x00, x10, v), mix(x01, x11, v), w);
}

// Noise in four dimensions: the slices at the whole phases around `phase`,
// each moved by its phase times (9, 17, 51), blended by the fraction.
float noise4(const NoiseParams* np, float4 p, float phase, __global const float* mtlData, int permOffset,
             int gradOffset) {
  const float start = floor(phase);
  const float f = phase - start;
  const float4 step = (float4)(9.0f, 17.0f, 51.0f, 0.0f);
  const float s0 = PerlinNoise_noise(np, p + start * step, mtlData, permOffset, gradOffset);
  const float s1 = PerlinNoise_noise(np, p + (start + 1.0f) * step, mtlData, permOffset, gradOffset);
  return s0 * (1.0f - f) + s1 * f;
}

// The threshold ramp from lo to hi with both corners smoothed over h either
// side (a hard ramp for h not above 0).
float sramp_ramp(float x, float lo, float hi, float h) {
  if (!(h > 0.0f)) {
    if (x < lo) return 0.0f;
    if (x > hi) return 1.0f;
    return (x - lo) / (hi - lo);
  }
  if (x < lo - h) return 0.0f;
  if (x > hi + h) return 1.0f;
  if (x < lo + h) {
    const float a = (x - (lo - h)) / (2.0f * h);
    return (x - lo) * a * a * (3.0f - 2.0f * a) / (hi - lo);
  }
  if (x < hi - h) return (x - lo) / (hi - lo);
  const float a = (x - (hi - h)) / (2.0f * h);
  const float s = a * a * (3.0f - 2.0f * a);
  return (x - lo) * (1.0f - s) / (hi - lo) + s;
}

// x held between the thresholds lo and hi, with smoothed corners: x itself
// between them, lo below and hi above (over the ramp above).
float sramp(float x, float lo, float hi, float h) {
  const float t = sramp_ramp(x, lo, hi, h);
  return lo * (1.0f - t) + hi * t;
}

#endif
