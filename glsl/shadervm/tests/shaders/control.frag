#version 120
// Loops of the three forms with break and continue, nested conditionals,
// functions with out and inout parameters and early returns.
uniform float a;
uniform int n;

float clampedSquare(float x) {
  if (x > 4.0) return 16.0;
  if (x < -4.0) return 16.0;
  return x * x;
}

void split(float x, out float whole, inout float sum) {
  whole = floor(x);
  sum += x - whole;
}

void main() {
  float total = 0.0;
  for (int i = 0; i < 10; ++i) {
    if (i == n) continue;
    if (i > n + 4) break;
    total += float(i) * a;
  }
  int j = 0;
  while (j < n) {
    total -= 0.5;
    j += 1;
  }
  int k = 3;
  do {
    total += clampedSquare(a - float(k));
    k--;
  } while (k > 0);
  float whole;
  float frac = 0.0;
  split(a * 3.7, whole, frac);
  split(total, whole, frac);
  float sign = 1.0;
  if (total > 20.0) {
    sign = 2.0;
  } else if (total > 5.0) {
    sign = 3.0;
  } else {
    sign = -1.0;
  }
  gl_FragColor = vec4(total, whole, frac, sign);
}
