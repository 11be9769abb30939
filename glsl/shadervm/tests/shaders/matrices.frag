#version 120
// Matrix construction, products, component-wise products and column access.
uniform vec4 q;
uniform int n;

void main() {
  mat2 m2 = mat2(q.x, q.y, q.z, q.w);
  mat3 m3 = mat3(vec3(q.x, 1.0, 0.5), vec3(q.yzw), vec3(0.25, q.x, -q.y));
  mat4 m4 = mat4(2.0);
  m4[3] = vec4(q.xyz, 1.0);
  m4[1][2] = q.w;
  vec2 a = m2 * q.zw;
  vec2 b = q.xy * m2;
  vec3 c = m3 * vec3(1.0, -2.0, 0.5) + vec3(1.0, 2.0, 3.0) * m3;
  vec4 d = m4 * q;
  mat3 p = m3 * mat3(m4);
  mat2 e = matrixCompMult(m2, mat2(3.0));
  vec3 column = p[n];
  mat3 scaled = m3 * 0.5;
  gl_FragColor = vec4(a.x + b.y + e[1][0], c.x + c.y * c.z, dot(d, vec4(1.0)) + column.y, scaled[2][1] + p[1][1]);
}
