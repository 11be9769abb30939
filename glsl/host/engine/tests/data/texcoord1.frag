#version 120
// A legal redeclaration: one texture coordinate set where the engine has
// four. The array `after` is the machine heap block behind gl_TexCoord's.
varying vec4 gl_TexCoord[1];
float after[2];
void main() {
  after[1] = 0.25;
  vec4 t = gl_TexCoord[0];
  gl_FragColor = vec4(t.w, after[1], 0.25, 1.0);
}
