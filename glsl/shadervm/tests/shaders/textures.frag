// Texture lookups of every form the machine serves (GLSL 1.10).
uniform sampler1D ramp;
uniform sampler2D map;
uniform sampler3D volume;
uniform samplerCube sky;
uniform sampler2DShadow depthMap;
uniform vec3 p;

void main() {
  vec4 a = texture1D(ramp, p.x);
  vec4 b = texture2D(map, p.xy) + texture2D(map, p.yx, 1.5);
  vec4 c = texture3D(volume, p);
  vec4 d = textureCube(sky, p);
  vec4 e = texture2DProj(map, p) + texture2DProj(map, vec4(p, 2.0));
  vec4 f = shadow2D(depthMap, p);
  gl_FragColor = a + b * 2.0 + c * 4.0 + d * 8.0 + e * 16.0 + f * 32.0;
}
