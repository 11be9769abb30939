#version 120
// (0.3, 0.6, 0.9, 0.5) at the defaults, scaled by the refraction index.
uniform float gain = 0.3;
uniform float refracted_ior = 1.0;
void main() {
  gl_FragColor = vec4(vec3(gain, 2.0 * gain, 3.0 * gain) * refracted_ior, 0.5);
}
