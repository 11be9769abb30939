#version 120
// The source of shortrecord.pfrag: in the archive the struct's first member
// is a float, not a vec3, so the struct is 20 bytes where the light record
// the host fills is 28.
void main() {
  tr_LightIterator light;
  tr_evalLight(0, tr_Position, tr_Normal, light);
  gl_FragColor = vec4(light.dot_nl, 0.5, 0.5, 1.0);
}
