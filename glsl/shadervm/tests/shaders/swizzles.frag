#version 120
// Swizzles read and written, swizzles of swizzles, dynamic components.
uniform vec4 q;
uniform int n;

void main() {
  vec4 p = q.wzyx;
  p.xz = q.yx;
  p.w = p.x + q.z;
  vec3 t = q.zzx;
  t.zy = t.xy * 2.0;
  vec2 u = p.ywzx.xz;
  float d = q[n] + p[3 - n];
  vec4 s = q;
  s[n] = 7.0;
  gl_FragColor = vec4(u, t.z + d, s.x + s.y * 2.0 + s.z * 4.0 + s.w * 8.0);
}
