#version 120
// Tweaks of every row kind the GLSL tweak block holds, and uniforms that are none.
uniform float gain = 0.5;
uniform int steps = 3;
uniform bvec2 flags = bvec2(true, false);
uniform vec3 tint_color = vec3(0.25, 0.5, 0.75);
uniform sampler2D pattern;
uniform mat4 frame;
uniform float refracted_ior = 1.44;
void main() {
  vec4 t = texture2D(pattern, gl_TexCoord[0].xy);
  float f = flags.x ? 1.0 : 0.0;
  gl_FragColor = vec4(tint_color * gain * float(steps) * f, 1.0) * t * frame[0][0] * refracted_ior;
}
