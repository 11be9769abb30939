#version 120
// The four noise built-ins on arguments of one to four components.
uniform vec4 q;

void main() {
  float a = noise1(q.x);
  vec2 b = noise2(q.xy);
  vec3 c = noise3(q.xyz);
  vec4 d = noise4(q);
  gl_FragColor = vec4(a, b.y, c.z, d.w) + vec4(noise1(q), noise1(q.xyz), 0.0, 0.0) * 2.0;
}
