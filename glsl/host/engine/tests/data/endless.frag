#version 120
// Never ends: k only grows.
uniform float start = 1.0;
void main() {
  float k = start;
  while (k >= 0.0) k = k + 1.0;
  gl_FragColor = vec4(k);
}
