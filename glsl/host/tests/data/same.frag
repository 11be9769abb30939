#version 120
// The shader of xmsl/one.xmsl, written by hand.
uniform float surf_gain = 0.5;
uniform int surf_steps = 3;
uniform vec3 surf_tint = vec3(0.25, 0.5, 0.75);
uniform sampler2D surf_pattern;
void main() {
  vec4 c = vec4(1.0);
  c.rgb *= surf_gain;
  c.rgb *= float(surf_steps);
  c.rgb *= surf_tint;
  c *= texture2D(surf_pattern, gl_TexCoord[0].xy);
  gl_FragColor = c;
}
