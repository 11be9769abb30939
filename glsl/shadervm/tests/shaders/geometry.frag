#version 120
// Geometric and vector relational built-ins.
uniform vec3 v;
uniform vec3 w;
uniform float eta;

void main() {
  vec3 n = normalize(w);
  float l = length(v) + distance(v, w) * 2.0 + dot(v, w) * 4.0;
  vec3 c = cross(v, w);
  vec3 f = faceforward(n, v, w);
  vec3 r = reflect(v, n);
  vec3 t = refract(normalize(v), n, eta);
  bvec3 lt = lessThan(v, w);
  bvec3 ge = greaterThanEqual(v, w);
  bvec3 eq = equal(lessThanEqual(v, w), not(greaterThan(v, w)));
  bvec3 ne = notEqual(v, w);
  float flags = (any(lt) ? 1.0 : 0.0) + (all(eq) ? 2.0 : 0.0) + (all(ne) ? 4.0 : 0.0) + (lt.y ? 8.0 : 0.0) +
                (ge.z ? 16.0 : 0.0);
  gl_FragColor = vec4(l, dot(c, vec3(1.0, 2.0, 3.0)) + f.x, dot(r, vec3(1.0)) + t.y * 2.0, flags + t.x + t.z);
}
