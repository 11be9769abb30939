#version 120
// A texture tweak looked up at the point, over a fixed base.
uniform sampler2D pattern;
uniform float gain = 1.0;
void main() {
  gl_FragColor = texture2D(pattern, gl_TexCoord[0].xy) * gain + vec4(0.25, 0.125, 0.0, 0.0);
}
