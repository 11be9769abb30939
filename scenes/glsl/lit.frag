// A warm diffuse surface lit by every light of the scene, with a faint
// traced reflection on top.
void main() {
  vec3 n = normalize(tr_Normal);
  vec3 c = vec3(0.03);
  for (int i = 0; i < tr_NumLights; i++) {
    tr_LightIterator l;
    tr_evalLight(i, tr_Position, n, l);
    c += l.contribution * max(l.dot_nl, 0.0) * vec3(0.8, 0.5, 0.3);
  }
  vec4 r = tr_trace(13, n);
  gl_FragColor = vec4(c + 0.4 * r.rgb, 1.0);
}
