// gradient.xmsl's MetaSL shader written by hand: red along u, blue along v.
void main() {
  vec2 uv = gl_TexCoord[0].xy;
  gl_FragColor = vec4(uv.x, 0.35, uv.y, 1.0);
}
