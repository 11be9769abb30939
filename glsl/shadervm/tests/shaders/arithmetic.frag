#version 120
// Scalar, vector and integer arithmetic, conversions, compound assignment,
// increments, the ternary operator and the logical operators.
uniform float a;
uniform float b;
uniform vec3 v;
uniform int n;

void main() {
  vec3 w = v * a + b;           // vector times scalar, vector plus scalar
  w = b - w / a;                // scalar minus vector, vector over scalar
  w += vec3(1.0, 2.0, 3.0) * v; // component products
  float s = a / b - -a;         // negation
  int k = n * 3 - 7;
  k += n / 2;
  k++;
  --k;
  int post = k++;
  float f = float(k) + float(post) * 0.5;
  bool big = f > 10.0 && s < 100.0 || a == b;
  bool odd = !(n == 2) ^^ (b >= a);
  float t = big ? 1.0 : -1.0;
  t += odd ? 0.25 : 0.0;
  w.y *= 2.0;
  w.xz -= vec2(s, t);
  gl_FragColor = vec4(w, f + t + float(int(s)));
}
