#version 120
// Structs with array members, arrays of structs, dynamic indexing for reads
// and writes, struct copies, equality and a function returning a struct.
struct Ray { vec3 origin; float weights[3]; };
struct Pair { Ray first; Ray second; };

uniform int n;
uniform float a;

const float table[4] = float[4](0.5, 1.5, 2.5, 3.5);

Ray makeRay(float x) {
  Ray r;
  r.origin = vec3(x, x + 1.0, x + 2.0);
  for (int i = 0; i < 3; i++) r.weights[i] = x * float(i);
  return r;
}

void main() {
  Ray r = makeRay(a);
  Ray copy = r;
  copy.weights[n] = 100.0;          // a copy: r keeps its weights
  Pair p = Pair(r, copy);
  p.second.origin.y = -1.0;
  float values[5];
  for (int i = 0; i < 5; ++i) values[i] = float(i * i) + a;
  values[n + 1] = values[n] * 2.0;
  int m = n + 1;
  float picked = values[m] + table[n] + table[3 - n];
  bool same = r == makeRay(a);
  bool differ = r != copy;
  vec3 o = p.second.origin + p.first.origin;
  gl_FragColor = vec4(o.x + o.y, picked, r.weights[2] + copy.weights[n], (same ? 1.0 : 0.0) + (differ ? 2.0 : 0.0));
}
