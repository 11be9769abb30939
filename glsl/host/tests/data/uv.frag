#version 120
// The point's texture coordinates, a tweak and a fixed alpha.
uniform float gain = 0.5;
void main() {
  gl_FragColor = vec4(gl_TexCoord[0].x, gl_TexCoord[0].y, gain, 0.5);
}
