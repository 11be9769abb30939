#version 110
// textured.msltree written by hand: half the texture coordinate's colour and
// half the map, then each light's contribution (pi times the light's answer)
// times its cosine.
uniform sampler2D tex_map;
void main() {
  vec2 uv = gl_TexCoord[0].xy;
  vec4 c = vec4(uv, 0.25, 1.0) * 0.5 + texture2D(tex_map, uv) * 0.5;
  vec3 normal = gl_FrontFacing ? tr_Normal : -tr_Normal;
  for (int i = 0; i < tr_NumLights; ++i) {
    tr_LightIterator light;
    tr_evalLight(i, tr_Position, normal, light);
    c += vec4(light.contribution * 3.141593, 0.0) * light.dot_nl;
  }
  gl_FragColor = c;
}
