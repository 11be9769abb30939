#version 120
// Uniforms of every tweak type, a colour uniform with its default, and a
// uniform array read with a dynamic index.
uniform bool on;
uniform int count;
uniform float scale = 2.5;
uniform bvec2 b2;
uniform bvec3 b3;
uniform bvec4 b4;
uniform ivec2 i2;
uniform ivec3 i3;
uniform ivec4 i4;
uniform vec2 f2;
uniform vec3 f3;
uniform vec4 baseColor = vec4(0.1, 0.2, 0.3, 1.0);
uniform sampler2D map;
uniform vec4 weights[3];

void main() {
  float bits = (on ? 1.0 : 0.0) + (b2.y ? 2.0 : 0.0) + (b3.z ? 4.0 : 0.0) + (b4.x ? 8.0 : 0.0) + (b4.w ? 16.0 : 0.0);
  float ints = float(count + i2.x * 2 + i3.y * 3 + i4.z * 4 + i4.w);
  vec4 texel = texture2D(map, f2);
  vec4 w = weights[count];
  gl_FragColor = baseColor * scale + vec4(bits, ints, dot(f3, vec3(1.0)), f2.x - f2.y) + texel + w;
}
